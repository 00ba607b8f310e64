#pragma once
#include <cstdint>

// How long the magnet has been left in driven mode, on option time (a wall-clock date would make the
// time-out jump with clock changes). A magnet driven longer than the "FIELD HOLD TIMEOUT" is switched
// to persistent by the main window.
class TMagnetPersistence {
 public:
  // The magnet counts as not driven at `nowMs` (window creation, and after it was made persistent).
  void Reset(double nowMs) { LastNotDrivenMs_ = nowMs; }
  // Records the field status read at `nowMs` (4 = driven). True when the magnet has been driven for
  // longer than `timeoutMinutes`; a time-out of 0 or less never comes due.
  bool Observe(int32_t fieldStatus, double timeoutMinutes, double nowMs);
  double LastNotDrivenMs() const { return LastNotDrivenMs_; }

  static constexpr int32_t kFieldDriven = 4;

 private:
  double LastNotDrivenMs_ = 0;
};
