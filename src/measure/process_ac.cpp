// The AC chain: pick-up signal over the calibration-coil reference to a calibrated AC moment.
#include "config/coil_config.h"
#include "measure/corrections.h"
#include "measure/measurement_record.h"
#include "measure/phasor_trace.h"

namespace {
void Step(const char* label, TComplex z) {
  TracePhasor(kPhasorChain, label, z);
}
}  // namespace

int32_t TRzmMeasurement::ProcessAC() {
  TMeasurementData& d = fMeasureData;
  TMeasurementResults& r = fMeasureResults;

  const TComplex S = d.fACSignal;
  Step("Raw AC Signal", S);
  const TComplex Sd = d.fACSignalStdDev;
  Step("Raw Std Dev", Sd);
  const TComplex Cb = d.fACcalBB;
  Step("Raw Cal Signal", Cb);

  TComplex U = CDiv(S, Cb);
  Step("uncal susceptibliy raw)", U);
  U.I = -U.I;
  Step("uncal susceptibliy corrected", U);
  double magnitude = 0.0, phase = 0.0;
  ToPolar(U, magnitude, phase);
  Step("uncal susceptibliy/phase", TComplex{magnitude, phase});

  const double f = d.fACActualFrequency;
  Step("Frequency", TComplex{f, 0.0});
  const TComplex D{d.fACActualAmplitude, 0.0};
  Step("Drive Amplitude", D);

  const TComplex C = CoilDelayFactor(CoilCal.AcDelay, f);
  Step("Coil", C);
  // The module's own transfer cancels in the ratio to the calibration coil.
  const TComplex board{1.0, 0.0};
  Step("Board", board);
  const TComplex HW = CMul(board, C);
  Step("Hardware", HW);
  const TComplex K = CoilCal.ACMomentCalFactor;
  Step("Moment Calibration", K);

  const TComplex G = CMul(CMul(HW, K), D);
  const TComplex X = CMul(G, U);
  Step("Moment raw ", X);
  r.fMomentRawRI = X;

  TComplex image = ACImageFactor(d.fField, d.fTemperature, f);
  Step("Image", image);
  image.I = -image.I;
  Step("Image corrected", image);

  const TComplex F = CDiv(X, image);
  Step("Final moment moment ", X);
  Step("Final moment", F);

  r.fACMStdDev = CDiv(CMul(F, Sd), S);
  Step("Std Dev", r.fACMStdDev);
  Step("Std V/V Std cV", F);
  r.fACMomentRI = F;
  ToPolar(F, r.fACMoment, r.fACPhase);
  d.fValid = true;

  AnnotateComment();
  TracePhasor(kPhasorMinMax, "MinMax sample final AC", TComplex{d.fMinTemperature, d.fMaxTemperature});
  d.fMinField = Min2(d.fZntaFields2[kFieldField], d.fZntaFields1[kFieldField]);
  d.fMaxField = Max2(d.fZntaFields2[kFieldField], d.fZntaFields1[kFieldField]);
  return 0;
}
