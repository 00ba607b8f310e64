#pragma once

// The option's secondary windows that this build has, registered by name for the menu dispatch and
// the bring-up ("log", "error count", "debug log", "advanced locate"). Install registers them after the main
// window; uninstall drops every registration. UI thread only.
void RegisterOptionWindows();
void UnregisterOptionWindows();

// The log, debug-log and error-count windows become the sinks of status lines and traces. Install
// registers them before anything is reported; uninstall clears them when the logs are closed.
void RegisterReportWindows();
void UnregisterReportWindows();
