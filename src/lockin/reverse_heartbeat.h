#pragma once

// The main window's heartbeat timer: every 5 s it tells the measurement module how long to wait for
// the next one ("HEARTBEAT TIME"), so that a module whose option has gone stops driving the coils.
// UI thread only; elsewhere (and without the main window) nothing happens.
void StartReverseHeartbeat();
void StopReverseHeartbeat();
