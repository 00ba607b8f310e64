/*
 * Maps a requested DC frequency onto the nearest lock-in frequency that a whole-number divider
 * allows, plus a motor divider and prescaler set just off it.
 */
#include "measure/dc_frequency.h"

#include <cmath>

namespace {
constexpr double kLockinClock = 23400.0;  // Hz
constexpr double kMotorClock = 6e6;       // Hz
}  // namespace

TDCFrequencies DCLockinFrequency(double f) {
  TDCFrequencies out;
  out.Lockin = out.Motor = f;
  if (!(f >= 7.81 && f < 93.75)) return out;
  out.k = f < 15.625 ? 256 : (f >= 46.87 ? 64 : 128);
  const double k = out.k;
  out.n = static_cast<int32_t>(std::lround(kLockinClock / f));
  const double fl = kLockinClock / out.n;
  double m = std::trunc(kMotorClock / (k * fl));
  // Take whichever neighbouring divider lands closer to the lock-in frequency.
  if (kMotorClock / (m * k) - fl > fl - kMotorClock / (k * (m + 1))) m += 1;
  out.m = static_cast<int32_t>(m);
  out.Lockin = fl;
  // Example: 20 Hz gives k 128, n 1170, m 2344 and a motor frequency of about 19.997 Hz.
  out.Motor = kMotorClock / ((m + 0.1) * k);
  return out;
}
