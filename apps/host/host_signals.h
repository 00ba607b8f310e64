#pragma once

// Ctrl-C and SIGTERM. The first only raises a flag, which the host's message pump checks: the host
// then stops the running measurement as the Stop button would, lets go of the hold, uninstalls the
// option (its own shutdown: motor parked, files closed) and exits with 130. A second signal ends the
// process at once with 130. Nothing but the flag and that exit happens inside the handler.
void InstallStopSignals();
// True once a stop signal came.
bool StopSignalled();
// The exit status after a stop signal.
inline constexpr int kStopSignalExitStatus = 130;
