// The DC chain: lock-in signal at the motor frequency and the motor amplitude phasor to a calibrated
// moment.
#include <cmath>

#include "config/coil_config.h"
#include "measure/corrections.h"
#include "measure/measurement_record.h"
#include "measure/phasor_trace.h"

namespace {
// The amplitude phasor used when the motor reports (almost) none: 0.04 mm at 15 degrees, so the
// division below never blows up.
constexpr TComplex kFallbackAmplitude{0.038636, 0.010352};

void TraceDcStep(const char* label, TComplex z) {
  TracePhasor(kPhasorChain, label, z);
}
}  // namespace

int32_t TRzmMeasurement::ProcessDC() {
  TMeasurementData& d = fMeasureData;
  TMeasurementResults& r = fMeasureResults;
  // An invalid record leaves the results, the comment and the pending offset and touchdown notes
  // untouched.
  if (!d.fValid) return 1;

  const double f = d.fFrequency;
  // Only oscillating measurements divide by the motor frequency; other types use 1, so the omega
  // division leaves the result unchanged.
  const bool oscillating = fMeasureSetup.fMeasureType == kMeasureDC ||
                           (fMeasureSetup.fMeasureType == kMeasureLocate && fMeasureSetup.fLocateType == 3);
  const TComplex omega = oscillating ? TComplex{f, 0.0} : TComplex{1.0, 0.0};
  const double T = Average2(d.fZntaFields2[kFieldTemperature], d.fZntaFields1[kFieldTemperature]);
  const double H = d.fField;

  const TComplex S = d.fSignal;
  TraceDcStep("Raw Signal", S);
  // (-I, -R) equals -i times the conjugate of S; for example, S = 1 + 0i becomes 0 - 1i.
  const TComplex rotated{-S.I, -S.R};
  TraceDcStep("Rotated signal", rotated);
  TraceDcStep("Raw Std Dev", d.fSignalStd);

  TComplex A = d.fAmplitude;
  TraceDcStep("Raw Amplitude", A);
  if (CAbs(A) < 0.04) A = kFallbackAmplitude;

  // The amplitude is first scaled by a real resonance correction, then by a complex signal
  // correction evaluated at the corrected magnitude.
  const TComplex Ka{ResonanceCorrection(f, CAbs(A)), 0.0};
  TraceDcStep("Amplitude correction", Ka);
  A = CMul(Ka, A);
  TraceDcStep("A x Amplitude", A);
  const TComplex Ks = SignalCorrection(CAbs(A));
  TraceDcStep("Signal Correction", Ks);
  A = CMul(A, Ks);
  TraceDcStep("S x Amplitude", A);
  TraceDcStep("Omega", omega);

  const TComplex C = CoilDelayFactor(CoilCal.Delay, f);
  TraceDcStep("Coil", C);
  const TComplex B = BoardFactor(TComplex{1.0, 0.0}, f);
  TraceDcStep("Board", B);
  const TComplex HW = CMul(B, C);
  TraceDcStep("Hardware", HW);
  const TComplex K = CoilCal.DCMomentCalFactor;
  TraceDcStep("Moment Calibration", K);

  TComplex X = CDiv(HW, A);
  TraceDcStep("HW / Amplitude", X);
  X = CDiv(X, omega);
  TraceDcStep("result / omega", X);
  X = CMul(X, K);
  TraceDcStep("result x calib", X);
  // Y = HW times K over (A times omega) is the factor from signal volts to moment; it is kept
  // before multiplying by the signal so the standard error can reuse it.
  const TComplex Y = X;

  X = CMul(X, rotated);
  TraceDcStep("result x signal", X);
  TraceDcStep("Moment raw ", X);
  // The raw moment is stored as (X.I, -X.R), which is X multiplied by -i, the same mapping used to
  // read the moment and quadrature from M below.
  r.fMomentRawRI = {X.I, -X.R};
  TraceDcStep("Moment raw trans", r.fMomentRawRI);

  const double shrinkage = ShrinkageFactor(T);
  TraceDcStep("Shrinkage", TComplex{shrinkage, 0.0});
  const TComplex image = DCImageFactor(H, T, f);
  TraceDcStep("Image", image);
  const TComplex M = CDiv(CScale(X, shrinkage), image);
  TraceDcStep("Moment ", M);
  r.fMomentRI = M;
  d.fValid = true;

  AnnotateComment();

  // Example: M = (-2e-5, 3e-4) gives a moment of 3e-4 emu and a quadrature of 2e-5 emu.
  r.fMoment = M.I;
  r.fMomentQ = -M.R;
  // The error uses magnitudes only: |Y| times |signal std|, taken before shrinkage and image are
  // applied.
  r.fMStdDev = CAbs(Y) * CAbs(d.fSignalStd);

  TracePhasor(kPhasorMinMax, "MinMax sample final DC", TComplex{d.fMinTemperature, d.fMaxTemperature});
  d.fMinField = Min2(d.fZntaFields2[kFieldField], d.fZntaFields1[kFieldField]);
  d.fMaxField = Max2(d.fZntaFields2[kFieldField], d.fZntaFields1[kFieldField]);
  return 0;
}
