#pragma once
#include <cstdint>

// Stops a running measurement and waits for it (UI thread; pumps window messages while waiting).
// mtype 1 stops the AC run, 2 the DC run, anything else both. Waits up to 301 passes of 100 ms; while a
// re-centring is in progress (measure state 3 or 4) the wait does not time out, unless the option is
// being removed. True when no measurement runs any more; on a time-out it reports "Timeout waiting for
// previous measure to stop" and answers whether the run has stopped by then. With nothing running it
// returns true at once.
bool CancelMeasurement(int32_t mtype);
