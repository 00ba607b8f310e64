/*
 * Registers the option's secondary windows by name, both for menu actions and for scripts. It
 * creates the AC and DC measure windows and installs the hooks through which sequence runs show in
 * them. It also routes log, trace and error lines into the log windows. The window lambdas look
 * their window up on every call instead of holding a pointer. Unregistering drops every script
 * name, action and hook before the measure windows and the wizard are destroyed, so none of them
 * is left reaching a destroyed window.
 */
#include "ui/option_windows.h"

#include <string>
#include <utility>

#include "platform/measure_window_hooks.h"
#include "platform/report_sinks.h"
#include "ui/ac_measure_window.h"
#include "ui/adv_locate_window.h"
#include "ui/dc_measure_window.h"
#include "ui/debug_log_window.h"
#include "ui/editor_sessions.h"
#include "ui/error_count_window.h"
#include "ui/install_wizard.h"
#include "ui/log_window.h"
#include "ui/main_window.h"
#include "ui/window_actions.h"
#include "ui/window_script.h"

void RegisterOptionWindows() {
  // Showing a window from a menu brings it back from minimised, as the desktop would.
  RegisterWindowAction("log", [] { frmRzmLog().Restore(); });
  RegisterWindowAction("error count", [] { frmErrorCount().Restore(); });
  RegisterWindowAction("debug log", [] { frmRzmDebugLog().Restore(); });
  RegisterWindowAction("advanced locate", [] { frmAdvLocate().Restore(); });
  // The same windows for scripts that drive them by caption.
  RegisterScriptWindow("main", [] { return static_cast<TWindow*>(MainWindow()); });
  RegisterScriptWindow("log", [] { return static_cast<TWindow*>(&frmRzmLog()); });
  RegisterScriptWindow("error count", [] { return static_cast<TWindow*>(&frmErrorCount()); });
  RegisterScriptWindow("debug log", [] { return static_cast<TWindow*>(&frmRzmDebugLog()); });
  RegisterScriptWindow("advanced locate", [] { return static_cast<TWindow*>(&frmAdvLocate()); });
  RegisterSeqEditorSessions();
  // The sample wizard's three procedures, by name.
  RegisterInstallWizardWindows();
  // The AC measure window exists while the option is installed; its run posts its points to it.
  CreateACMeasureWindow();
  // The window is looked up on each call. When ACMeasureWindow answers null, the action does
  // nothing.
  RegisterWindowAction("AC measure", [] {
    if (TMeasureForm* w = ACMeasureWindow()) w->Restore();
  });
  // A null answer from ACMeasureWindow makes the script registry treat "AC measure" as having no
  // window now.
  RegisterScriptWindow("AC measure", [] { return static_cast<TWindow*>(ACMeasureWindow()); });
  CreateDCMeasureWindow();
  RegisterWindowAction("DC measure", [] {
    if (TfrmRzmMeasure* w = DCMeasureWindow()) w->Restore();
  });
  RegisterScriptWindow("DC measure", [] { return static_cast<TWindow*>(DCMeasureWindow()); });
  // The sequence steps' runs show in the same windows.
  TMeasureWindowHooks hooks;
  hooks.ShowAC = [](const TSequenceCmd& c) {
    if (TMeasureForm* w = ACMeasureWindow()) w->ShowForSequence(static_cast<const TACMeasureCmd&>(c));
  };
  hooks.ShowDC = [](const TSequenceCmd& c) {
    if (TfrmRzmMeasure* w = DCMeasureWindow()) w->ShowForSequence(static_cast<const TDCMeasureCmd&>(c));
  };
  hooks.ReleaseAC = [] {
    if (TMeasureForm* w = ACMeasureWindow()) w->ReleaseStart();
  };
  hooks.ReleaseDC = [] {
    if (TfrmRzmMeasure* w = DCMeasureWindow()) w->ReleaseStart();
  };
  SetMeasureWindowHooks(std::move(hooks));
}

void UnregisterOptionWindows() {
  // Clearing the script windows first cancels any editor a script left open, while its window
  // still exists. The hooks are cleared before the measure windows are destroyed.
  ClearScriptWindows();
  UnregisterSeqEditorSessions();
  ClearWindowActions();
  ClearMeasureWindowHooks();
  DestroyACMeasureWindow();
  DestroyDCMeasureWindow();
  DestroyInstallWizard();
}

void RegisterReportWindows() {
  TReportSinks sinks;
  sinks.LogLine = [](const std::string& line) { frmRzmLog().AddLine(line); };
  sinks.TraceLine = [](const std::string& line) { frmRzmDebugLog().AddLine(line); };
  sinks.ErrorLine = [](const std::string& text) { frmErrorCount().AddError(text); };
  // The captions follow the product name given when the logs start. For example, a name N gives "N
  // Log" and "N debug log".
  sinks.LogsStarted = [](const std::string& productName) {
    frmRzmLog().Caption = productName + " Log";
    frmRzmDebugLog().Caption = productName + " debug log";
  };
  SetReportSinks(std::move(sinks));
}

void UnregisterReportWindows() {
  ClearReportSinks();
}
