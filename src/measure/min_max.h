#pragma once
#include <cstdint>

// The coil-temperature minimum/maximum accumulator of a measurement (MinMaxAccumulator). Its state is
// the bus's streamed-reading statistics (gBus.PdoStatsOn, gBus.PdoStats), so the bus callback, the coil
// thermometer thread and the measurement run all go through gBus.PdoStatsLock. Trace lines are built
// under the lock and written after it is released: the trace lock is never taken inside it.

// Starts accumulating: with T0 > 0 as the first reading, else empty. Returns 0.
int32_t MinMaxStart(double T0);

// Adds one coil temperature while accumulating (the coil thermometer's writer); nothing otherwise.
void MinMaxAdd(double reading);

// Stops accumulating: the extremes and the mean of what was added (all 0 when nothing was), and resets
// the accumulator. Returns 1 and leaves the outputs alone when it was not accumulating, else 0.
int32_t MinMaxStop(double& Min, double& Max, double& Average);
