#pragma once
#include <cstdint>

// The four callbacks the CAN library runs on its own thread when items wait in its queues. Each
// drains its queue with the matching take-operation. They only write the stores of gBus (the PDO
// stores under PdoStatsLock, the oven PDO under OvenPdoLock, the capture buffers and the fault words
// atomically), trace, and post the oven's report to the UI thread; they never call into windows or
// block on the host.
void CanPdoCallback(uint32_t, uint32_t);
void CanEmergencyCallback(uint32_t, uint32_t);
void CanEventCallback(uint32_t, uint32_t);
void CanSyncCallback(uint32_t, uint32_t);

// At most this many items are taken per callback run, so a library that never reports its queue empty
// cannot hold its own thread forever.
inline constexpr int kMaxItemsPerCallback = 4096;

// UI thread: reports the last oven PDO to the host ("MAPDAT ..." and "$RESTAT 1 ..."), at most every
// 0.5 s of PDO time, and releases the host's scan once a redirected set point has settled. Posted by
// the PDO callback.
void ReportOvenPdo();

// The host's temperature status for an oven status word: 0..8 -> 0, 10, 10, 6, 2, 5, 1, 10, 15; any
// other word has no host status and is sent as that of 0 (and traced by the report).
int32_t OvenStatusToHostStatus(int32_t status);
