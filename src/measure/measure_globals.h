#pragma once
#include <atomic>
#include <cstdint>

// Process-wide values of the measurement engine that the records and rows read or set.

// When set, the next processed measurement notes the coil's sample offset in its comment and clears
// it. The DC run thread raises it on every idle pass.
extern std::atomic<bool> SampleOffsetPending;

// Running number of AC points, written as "Measure No." into every raw row of the point. The AC run
// counts it up once per point; a new data file starts it again at 0.
extern std::atomic<int32_t> MeasureCounter;

// The measurement module's signal scale (module parameter 0x32, read at its initialisation; 25 when
// it cannot be read): the full-scale input in the "Max. Signal (mV)" column.
extern std::atomic<double> ModuleSignalScale;

// The motor's heatsink and board temperatures (degrees C, motor parameters 0x84 and 0x85), refreshed by
// the motor while they read positive; unset until the motor reports them.
extern std::atomic<double> MotorHeatsinkTemp;
extern std::atomic<double> MotorBoardTemp;

// The input ranges in mV at gains 1, 10 and 100, as the windows list them.
inline constexpr const char* RangeList[3] = {"100", "10", "1"};

// The index into RangeList of a gain: 1 -> 0, 10 -> 1, 100 -> 2, any other gain -> 0.
int32_t GainIndex(double gain);

// Back to the values at load (tests, install).
void ResetMeasureGlobals();
