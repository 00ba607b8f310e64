// The AC chain: pick-up signal over the calibration-coil reference to a calibrated AC moment.
#include "config/coil_config.h"
#include "measure/corrections.h"
#include "measure/measurement_record.h"
#include "measure/phasor_trace.h"

namespace {
void TraceAcStep(const char* label, TComplex z) {
  TracePhasor(kPhasorChain, label, z);
}
}  // namespace

int32_t TRzmMeasurement::ProcessAC() {
  TMeasurementData& d = fMeasureData;
  TMeasurementResults& r = fMeasureResults;

  const TComplex S = d.fACSignal;
  TraceAcStep("Raw AC Signal", S);
  const TComplex Sd = d.fACSignalStdDev;
  TraceAcStep("Raw Std Dev", Sd);
  const TComplex Cb = d.fACcalBB;
  TraceAcStep("Raw Cal Signal", Cb);

  // The ratio to the calibration-coil reference is what gets calibrated; negating its imaginary
  // part flips the sign of its phase before the polar trace.
  TComplex U = CDiv(S, Cb);
  TraceAcStep("uncal susceptibliy raw)", U);
  U.I = -U.I;
  TraceAcStep("uncal susceptibliy corrected", U);
  double magnitude = 0.0, phase = 0.0;
  ToPolar(U, magnitude, phase);
  TraceAcStep("uncal susceptibliy/phase", TComplex{magnitude, phase});

  const double f = d.fACActualFrequency;
  TraceAcStep("Frequency", TComplex{f, 0.0});
  const TComplex D{d.fACActualAmplitude, 0.0};
  TraceAcStep("Drive Amplitude", D);

  const TComplex C = CoilDelayFactor(CoilCal.AcDelay, f);
  TraceAcStep("Coil", C);
  // The module's own transfer cancels in the ratio to the calibration coil.
  const TComplex board{1.0, 0.0};
  TraceAcStep("Board", board);
  const TComplex HW = CMul(board, C);
  TraceAcStep("Hardware", HW);
  const TComplex K = CoilCal.ACMomentCalFactor;
  TraceAcStep("Moment Calibration", K);

  // The moment is board times coil delay times calibration factor times drive amplitude times
  // susceptibility, so it scales linearly with the actual drive amplitude in Oe.
  const TComplex G = CMul(CMul(HW, K), D);
  const TComplex X = CMul(G, U);
  TraceAcStep("Moment raw ", X);
  r.fMomentRawRI = X;

  TComplex image = ACImageFactor(d.fField, d.fTemperature, f);
  TraceAcStep("Image", image);
  // The image factor's imaginary part is negated like the signal ratio's, keeping both in the same
  // phase convention before the division.
  image.I = -image.I;
  TraceAcStep("Image corrected", image);

  const TComplex F = CDiv(X, image);
  TraceAcStep("Final moment moment ", X);
  TraceAcStep("Final moment", F);

  // The standard deviation is scaled by the same complex ratio F/S that turns the raw signal into
  // the final moment.
  r.fACMStdDev = CDiv(CMul(F, Sd), S);
  TraceAcStep("Std Dev", r.fACMStdDev);
  TraceAcStep("Std V/V Std cV", F);
  r.fACMomentRI = F;
  ToPolar(F, r.fACMoment, r.fACPhase);
  d.fValid = true;

  AnnotateComment();
  TracePhasor(kPhasorMinMax, "MinMax sample final AC", TComplex{d.fMinTemperature, d.fMaxTemperature});
  // Field extremes come from the platform status fields read before and after the point, not from
  // continuous sampling.
  d.fMinField = Min2(d.fZntaFields2[kFieldField], d.fZntaFields1[kFieldField]);
  d.fMaxField = Max2(d.fZntaFields2[kFieldField], d.fZntaFields1[kFieldField]);
  return 0;
}
