#include "ui/option_windows.h"

#include "ui/adv_locate_window.h"
#include "ui/debug_log_window.h"
#include "ui/error_count_window.h"
#include "ui/log_window.h"
#include "ui/window_actions.h"

void RegisterOptionWindows() {
  // Showing a window from a menu brings it back from minimised, as the desktop would.
  RegisterWindowAction("log", [] { frmRzmLog().Restore(); });
  RegisterWindowAction("error count", [] { frmErrorCount().Restore(); });
  RegisterWindowAction("debug log", [] { frmRzmDebugLog().Restore(); });
  RegisterWindowAction("advanced locate", [] { frmAdvLocate().Restore(); });
}

void UnregisterOptionWindows() {
  ClearWindowActions();
}
