// The chains of the AC and DC processing, on explicit calibration records. Each step is the one the
// measurement runs take (ProcessDC, ProcessAC), in the same order, so the same calibration gives the
// same numbers.
#include "reprocess/reprocess_chain.h"

#include "measure/corrections.h"

namespace {
// The amplitude phasor the DC chain falls back on when the motor reported (almost) none.
constexpr TComplex kReprocessFallbackAmplitude{0.038636, 0.010352};
}  // namespace

TDCRowResult RecomputeDC(TReprocessCalibration& cal, const TDCRowReadings& in) {
  const double f = in.Frequency;
  const TComplex omega{f, 0.0};
  const TComplex rotated{-in.Signal.I, -in.Signal.R};

  TComplex A = CFromPolarDeg(in.MotorAmplitude, in.MotorLagDeg);
  if (CAbs(A) < 0.04) A = kReprocessFallbackAmplitude;
  A = CMul(TComplex{ResonanceCorrection(cal.Motor, f, CAbs(A)), 0.0}, A);
  A = CMul(A, SignalCorrection(cal.Coil, CAbs(A)));

  const TComplex HW =
      CMul(BoardFactor(cal.Module, TComplex{1.0, 0.0}, f), CoilDelayFactor(cal.Coil.Delay, f));
  TComplex X = CDiv(HW, A);
  X = CDiv(X, omega);
  X = CMul(X, cal.Coil.DCMomentCalFactor);
  const TComplex Y = X;
  X = CMul(X, rotated);

  const double T = in.Temperature;
  const TComplex M = CDiv(CScale(X, ShrinkageFactor(cal.Coil, T)), DCImageFactor(cal.Coil, in.Field, T, f));
  TDCRowResult r;
  r.MomentRaw = {X.I, -X.R};
  r.Moment = M.I;
  r.MomentQ = -M.R;
  r.StdErr = CAbs(Y) * in.SignalStdDev;
  return r;
}

TACRowResult RecomputeAC(TReprocessCalibration& cal, const TACRowReadings& in) {
  TComplex image = ACImageFactor(cal.Coil, in.Field, in.Temperature, in.Frequency, cal.DebugTemperature);
  image.I = -image.I;
  TACRowResult r;
  r.Moment = CDiv(in.MomentRaw, image);
  r.StdDev = CMul(r.Moment, in.RelativeScatter);
  return r;
}
