#pragma once
#include <functional>

// Waits of the measurement module's operations: option time, in steps of `periodMs`, until `done`
// answers true or `boundMs` has passed. A wait gives up at once while the option is being removed or
// when the worker running it is told to terminate. True when `done` answered true.
bool PollUntil(const std::function<bool()>& done, double periodMs, double boundMs);

// The option is being removed, or the calling worker was told to stop: long waits give up.
bool WaitsAbandoned();
