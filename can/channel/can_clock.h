#pragma once
#include <chrono>

// The CAN stack's own time. A CAN channel is "hardware": its time-outs and time stamps run on the
// wall clock (real milliseconds), never on the option's scaled time, so the stack stays free of the
// option's libraries. This is the one place in can/ that reads a clock.

// Seconds on a monotonic clock shared by every part of the CAN stack in this process (virtual bus
// ports, the master, simulated nodes). Starts near zero at the first call.
double CanClockSeconds();

// Starts the clock again near zero, as at the library's first use. Only while nothing holds a time
// stamp of the old count (no board open, no simulated node running): for a process that runs one
// test after another and gives each the library as it comes up.
void RestartCanClock();

// The wall-clock duration of `ms` real milliseconds (0 for anything not positive).
std::chrono::nanoseconds CanRealDuration(double ms);

// Sleeps `ms` real milliseconds (used by simulated nodes and tests of the stack, never by the option).
void CanSleepMs(double ms);

// Converts a wall-clock (CLOCK_REALTIME) instant, as the kernel stamps received frames, to the
// stack's monotonic clock by its age: robust against the wall clock being set while we run.
double CanClockFromRealtime(double realtimeSeconds);
