#pragma once
#include <cstdint>

// The frequencies of a DC point. The lock-in divides its sampling clock by whole numbers and the motor
// its drive clock likewise, so neither can take an arbitrary frequency: the lock-in gets the nearest
// frequency it can lock to, and the motor the nearest one to that, set a tenth of a step off so that
// the motor's harmonics never coincide with the lock-in's reference.
struct TDCFrequencies {
  double Lockin = 0;  // Hz
  double Motor = 0;   // Hz
  int32_t n = 0;      // lock-in divider (0 when the request lies outside the divided range)
  int32_t m = 0;      // motor divider
  int32_t k = 0;      // motor prescaler
};

// Pure. Below 7.81 Hz and from 93.75 Hz on, both frequencies are the request itself.
TDCFrequencies DCLockinFrequency(double f);
