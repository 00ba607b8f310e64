#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The motor temperature guard of a DC run: the motor's heatsink and board must not stay above their
// limits (MAX SINK TEMPERATURE, MAX BOARD TEMPERATURE, degrees C; 0 switches a check off) for longer
// than SHUTDOWN TEMPERATURE DELAY. A short excursion is tolerated; a reading back below its limit
// starts that limit's timer again. An unset reading counts as below.
class TMotorGuard {
 public:
  enum : int32_t { kHeatsink = 1, kBoard = 2 };

  // Both timers start at `now` (ms, option time).
  void Restart(double now);

  // The limits exceeded for too long, as kHeatsink | kBoard (0 when none), with the operator's
  // message of each in `texts`.
  int32_t Check(double now, double heatsinkC, double boardC, double maxSinkC, double maxBoardC,
                double delayMs, std::vector<std::string>& texts);

  double HeatsinkSince = 0;
  double BoardSince = 0;
};
