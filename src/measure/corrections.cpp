// Unset-aware helpers, the elementary factors and the real corrections of the measurement chains.
#include "measure/corrections.h"

#include <algorithm>
#include <cmath>

#include "common/unset.h"
#include "config/coil_config.h"
#include "config/module_config.h"
#include "config/motor_config.h"

namespace {
constexpr double kTwoPi = 2.0 * M_PI;
}  // namespace

double Average2(double a, double b) {
  const bool hasA = !IsUnset(a);
  const bool hasB = !IsUnset(b);
  if (hasA && hasB) return (a + b) / 2.0;
  if (hasA) return a;
  if (hasB) return b;
  return UnsetValue;
}

double Min2(double a, double b) {
  // Both unset gives b, which is unset; equal values give b.
  if (IsUnset(a) || (!IsUnset(b) && a >= b)) return b;
  return a;
}

double Max2(double a, double b) {
  if (!IsUnset(a) && (IsUnset(b) || a > b)) return a;
  return b;
}

void ToPolar(TComplex z, double& Magnitude, double& PhaseDeg) {
  // Callers must preset Magnitude and PhaseDeg, because this early return leaves them unchanged.
  if (IsUnset(z.R) || IsUnset(z.I)) return;
  Magnitude = std::sqrt(z.R * z.R + z.I * z.I);
  PhaseDeg = 0.0;
  if (Magnitude == 0.0) return;
  if (z.R == 0.0) {
    PhaseDeg = z.I <= 0.0 ? -90.0 : 90.0;
  } else {
    PhaseDeg = std::atan2(z.I, z.R) * 180.0 / M_PI;
  }
  // Phases live in [-90, 270]: a signal just below the negative real axis reads near 180, not -180.
  if (PhaseDeg > 270.0) PhaseDeg -= 360.0;
  // Example: atan2 gives -170, which becomes 190.
  if (PhaseDeg < -90.0) PhaseDeg += 360.0;
}

TComplex PoleFactor(int32_t n, double fc, double f, TComplex start) {
  // A positive n divides by the pole term and a negative n multiplies by it; n 0 returns start.
  // The negation is done in 64 bits, so INT32_MIN does not overflow.
  if (fc <= 0.0) fc = 1e8;
  const TComplex z{1.0, f / fc};
  TComplex r = start;
  if (n > 0) {
    for (int32_t k = 0; k < n; ++k) r = CDiv(r, z);
  } else {
    for (int32_t k = 0; k < -static_cast<int64_t>(n); ++k) r = CMul(r, z);
  }
  return r;
}

TComplex DelayFactor(double tau, double f) {
  // The angle is negative, so a delay lags the phase. Example: tau 1e-6 s at 1000 Hz gives
  // -0.00628 rad.
  const double a = -kTwoPi * tau * f;
  return {std::cos(a), std::sin(a)};
}

TComplex CoilDelayFactor(double tau, double f) {
  return CMul(TComplex{1.0, 0.0}, DelayFactor(tau, f));
}

TComplex BoardFactor(const TORVXCalibration& mod, TComplex start, double f) {
  // The fixed 1 ps pole and the phase term are nearly neutral at measuring frequencies. After them
  // come the gain with its roll pole, then the system delay.
  const double a = kTwoPi * f * 1e-12;
  TComplex r = PoleFactor(1, 1e12, f, start);
  r = CMul(r, TComplex{std::cos(a), std::sin(a)});
  r = CMul(r, PoleFactor(1, mod.SystemRoll, f, TComplex{mod.SystemGain, 0.0}));
  return CMul(r, DelayFactor(mod.SystemDelay, f));
}

TComplex BoardFactor(TComplex start, double f) {
  return BoardFactor(ModCal, start, f);
}

double ResonanceCorrection(const TMotorCalibration& motor, double f, double /*a*/) {
  double c = motor.Resonance / f;
  // Right at the resonance the model diverges; the correction is held at its value just below it.
  if (c > 0.929 && c < 1.09) c = 0.929;
  const double k = 1.0 / (1.0 - c * c);
  double e = -k * motor.MassArmature / (motor.MassArmature + motor.MassMagnet);
  if (!std::isfinite(e)) return 1.0;  // no frequency or no masses: no correction
  // The factor always lies between 0.98 and 1.02.
  e = std::clamp(e, -0.02, 0.02);
  return 1.0 + e;
}

double ResonanceCorrection(double f, double a) {
  return ResonanceCorrection(MotorCal, f, a);
}

TComplex SignalCorrection(TCoilCalibration& coil, double a) {
  double y = 0.0;
  // Any nonzero Interpret result counts as a failure. The table is read at |a|, so -a and a give
  // the same factor.
  if (coil.AmplitudeCorrection.Interpret(std::fabs(a), y) != 0 || !std::isfinite(y)) return {1.0, 0.0};
  return {y, 0.0};
}

TComplex SignalCorrection(double a) {
  return SignalCorrection(CoilCal, a);
}

double ShrinkageFactor(const TCoilCalibration& coil, double T) {
  if (!(coil.Shrinkage > 0.0 && T > 0.0 && T < 300.0)) return 1.0;
  // Example: T 100 gives alpha 14.52e-6. With Shrinkage 0.35, the factor is 1/(1 + 14.52e-6 x
  // 200), about 0.99710.
  const double alpha = (0.03933 * T + 11.32 - 7.306e-5 * T * T) * 1e-6;
  return 1.0 / (1.0 + alpha * coil.Shrinkage / 0.35 * (300.0 - T));
}

double ShrinkageFactor(double T) {
  return ShrinkageFactor(CoilCal, T);
}
