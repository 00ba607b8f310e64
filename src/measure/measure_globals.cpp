/*
 * Defines the engine's shared atomics with their load-time defaults, maps a gain to its range
 * index, and puts every value back to its default on reset.
 */
#include "measure/measure_globals.h"

#include "common/unset.h"

std::atomic<bool> SampleOffsetPending{false};
std::atomic<int32_t> MeasureCounter{0};
std::atomic<double> ModuleSignalScale{25.0};
std::atomic<double> MotorHeatsinkTemp{UnsetValue};
std::atomic<double> MotorBoardTemp{UnsetValue};

int32_t GainIndex(double gain) {
  if (gain == 10.0) return 1;
  if (gain == 100.0) return 2;
  return 0;
}

void ResetMeasureGlobals() {
  SampleOffsetPending = false;
  MeasureCounter = 0;
  ModuleSignalScale = 25.0;
  MotorHeatsinkTemp = UnsetValue;
  MotorBoardTemp = UnsetValue;
}
