/*
 * Keeps one "last time in range" stamp per limit; Check moves a stamp forward while its reading is
 * in range and flags the limit once the stamp lags by more than the delay.
 */
#include "measure/motor_guard.h"

#include "common/number_format.h"
#include "common/unset.h"

void TMotorGuard::Restart(double now) {
  HeatsinkSince = now;
  BoardSince = now;
}

int32_t TMotorGuard::Check(double now, double heatsinkC, double boardC, double maxSinkC, double maxBoardC,
                           double delayMs, std::vector<std::string>& texts) {
  int32_t error = 0;
  auto check = [&](double reading, double limit, double& since, int32_t bit, const char* what) {
    if (!(limit > 0)) return;
    if (IsUnset(reading) || !(reading > limit)) {
      since = now;
      return;
    }
    // Example: limit 70, delay 2000 ms, since 1000; a reading of 75 at now 3500 gives 2500 > 2000,
    // so the bit is set and the message is added on every such call.
    if (now - since > delayMs) {
      error |= bit;
      texts.push_back(std::string("Motor module ") + what + " temperature exceeds maximum " + FormatG(limit) +
                      "\u00B0C, measurement stopped");
    }
  };
  check(heatsinkC, maxSinkC, HeatsinkSince, kHeatsink, "heatsink");
  check(boardC, maxBoardC, BoardSince, kBoard, "board");
  return error;
}
