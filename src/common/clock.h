#pragma once
#include <chrono>
#include <functional>

// All time of the option goes through here. One time scale (default 1, set by the host) makes a
// simulated run faster than real time: the option's clock advances `scale` times faster than the
// wall clock and every sleep, wait and time-out shrinks by the same factor. Nothing else in the
// code reads a clock or sleeps directly.

// Milliseconds of option time since the first call (which returns 0 and starts the clock).
// Monotonic, any thread.
double ElapsedMilliseconds();

// The time scale (> 0). Setting it keeps ElapsedMilliseconds continuous.
void SetTimeScale(double scale);
double GetTimeScale();

// The wall-clock duration of `ms` milliseconds of option time.
std::chrono::nanoseconds RealDuration(double ms);

// Sleeps for `ms` of option time without pumping messages and without looking at OptionState.
void SleepMs(double ms);

// Seconds on the CAN library's clock when a library is open, else a monotonic clock of option time
// in seconds since the process's first clock read.
double CanTimeStamp();
// The bus installs its library's clock while it is open; an empty function restores the default.
void SetCanTimeSource(std::function<double()> source);
