/*
 * Holds the host-facing oven state and maps oven status words to host codes.
 */
#include "temperature/oven_host_state.h"

#include <array>

TOvenHostState gOvenHost;

void TOvenHostState::Reset() {
  LastTemperature = 300;
  StatusWord = 0;
  Active = false;
  MaxTemperature = 1000;
  std::lock_guard lk(Lock);
  LastSetTemp = {};
}

int32_t OvenStatusToHost(int32_t statusWord) {
  static constexpr std::array<int32_t, 9> kTable = {0, 10, 10, 6, 2, 5, 1, 10, 15};
  // Words outside the table, negative ones included, fall back to entry 0; e.g. 9 gives 0.
  if (statusWord < 0 || statusWord >= static_cast<int32_t>(kTable.size())) return kTable[0];
  return kTable[static_cast<size_t>(statusWord)];
}
