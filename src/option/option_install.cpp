// Install and Uninstall of the option object: the option's life cycle.
#include <algorithm>
#include <filesystem>

#include "bus/bring_up.h"
#include "bus/module_errors.h"
#include "common/clock.h"
#include "common/message_box.h"
#include "config/calibration_tables.h"
#include "config/install_folders.h"
#include "config/settings.h"
#include "files/current_datafile.h"
#include "files/log_files.h"
#include "files/status.h"
#include "files/trace.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"
#include "option/host_services.h"
#include "option/menus.h"
#include "option/option.h"
#include "option/option_globals.h"
#include "option/platform_channel.h"
#include "platform/process_info.h"
#include "platform/registry.h"
#include "platform/responder.h"
#include "platform/ui_loop.h"
#include "seqcmd/platform_limits.h"
#include "seqcmd/seqcmd_dispatch.h"
#include "temperature/oven_host_state.h"
#include "ui/editors/seq_editors.h"
#include "ui/install_wizard.h"
#include "ui/main_window.h"
#include "ui/option_windows.h"
#include "ui/window_script.h"

namespace {

std::string LowerInstallText(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

void SetProductStrings() {
  if (gOption.IsNimb()) {
    gOption.ProductKey = "NIMB";
    gOption.ProductName = "NIMB";
    gOption.AppHeaderLine = "BYAPP," + gOption.ProductName + ",1.0,1.0";
  } else {
    gOption.ProductKey = "ORVXII";
    gOption.ProductName = "ORVX II";
    gOption.AppHeaderLine = "BYAPP," + gOption.ProductName + ",1.0,1.2";
  }
  gOption.OptionTitle = gOption.ProductName + " Option";
  gOption.AboutMenuCaption = "&Help,About &" + gOption.ProductName;
}

void ReadMachineSwitches() {
  const std::string key = "SOFTWARE\\Veltrane\\" + gOption.ProductKey + "\\Configuration";
  gOption.ShowInstallDialog = reg::ReadInt(reg::THive::Machine, key, "ShowInstallDialog").value_or(0);
  gOption.EnableMhMtDialogs = reg::ReadInt(reg::THive::Machine, key, "EnableMhMtDialogs").value_or(0);
}

// The start dialog: 1 continue, 6 set up the hardware, 2 cancel (also when closed).
int32_t RunStartDialog() {
  const std::string choices =
      "ORVX II - AC Susceptibility and DC Magnetization Option\n"
      "Welcome to the ORVX II Option\n"
      "Please select the appropriate action using the buttons below\n"
      "1 Continue to the ORVX II Option to make measurements\n"
      "6 Setup and Verify the ORVX II hardware\n"
      "2 Cancel and return to Lumivo";
  const int32_t r = ui::AnswerDialog("StartDialog", choices);
  return (r == 1 || r == 6) ? r : 2;
}

void ApplySimulationFlags(int32_t bSimulate) {
  int32_t mask = 0;
  if (bSimulate & 1) {
    mask = kSimAll;
    gOption.OnlineState = 2;
  }
  if (bSimulate & 2) {
    mask |= gOption.PlatformKind.load() == kPlatformZnta ? 0x3E : 0x3F;
    gOption.OnlineState = 2;
  }
  if (gOption.IsNimb()) mask |= kSimMotor;  // there is no motor
  gOption.SimulationMask = mask;
}

// The seven classes in registration order; the two sweeps only when the machine switch enables them.
std::vector<int32_t> ClassesToRegister() {
  std::vector<int32_t> classes;
  if (gOption.IsNimb())
    classes = {kClassAC, kClassDatafile, kClassComment};
  else
    classes = {kClassAC, kClassDC, kClassDatafile, kClassComment, kClassLocate};
  if (gOption.EnableMhMtDialogs != 0) {
    classes.push_back(kClassHysField);
    classes.push_back(kClassHysTempr);
  }
  return classes;
}

std::string ClassGroup(int32_t i) {
  if (i == kClassHysField || i == kClassHysTempr) return "/ORVX";
  return gOption.IsNimb() ? "/NIMB" : "/ORVX";
}

constexpr int32_t kClassKinds[kClassCount + 1] = {0, 1, 3, 5, 7, 9, 11, 13};

bool RegisterClasses() {
  gOption.MeasureHandles.fill(0);
  bool ok = true;
  for (int32_t i : ClassesToRegister()) {
    const std::string keyword = ClassKeyword(i);
    gOption.MeasureHandles[i] = HostRegisterMeasurement(keyword, ClassGroup(i), kClassKinds[i]);
    gOption.CommandKeywords[i] = keyword;
    ok = ok && gOption.MeasureHandles[i] != 0;
  }
  return ok;
}

void HandDefaultObjects(TOption& option) {
  for (int32_t i = 1; i <= kClassCount; ++i) {
    if (gOption.MeasureHandles[i] == 0) continue;
    int32_t h = 0;
    option.GetClassItem(gOption.MeasureHandles[i], 0, 0, h);
    gOption.DefaultSeqCmds[i] = h;
    HostSetSeqCmdItem(gOption.MeasureHandles[i], h);
  }
}

}  // namespace

int32_t DetectPlatformKind(const std::string& executableName) {
  std::string n = LowerInstallText(executableName);
  if (n.size() > 4 && n.compare(n.size() - 4, 4, ".exe") == 0) n.resize(n.size() - 4);
  if (n == "zntalumi") return kPlatformZnta;
  if (n == "calvon") return kPlatformCalvon;
  if (n == "glacio") return kPlatformGlacio;
  return kPlatformUnknown;
}

int32_t TOption::Install(int32_t hOption, int64_t hWnd, int32_t bSimulate, int32_t& Value) {
  // Status lines and traces are shown in the option's windows from the first message on.
  RegisterReportWindows();
  // 1-2: a clean slate.
  gOption.DebuggerPresent = DebuggerAttached();
  Value = 1;
  gOption.OptionState = 2;
  gOption.OnlineState = 1;
  gMenus.Reset();
  ReleaseHostObject();
  gOption.OptionState = 0;
  gOption.ValidationFailed = false;
  gOption.SetTempPending = false;
  gOvenHost.Reset();
  ResetHoldoff();
  // 3-5: who we are and where we run.
  gOption.OptionHandle = hOption;
  gOption.HostWindow = hWnd;
  gOption.NimbVariant = static_cast<int32_t>(static_cast<uint32_t>(bSimulate) >> 16);
  SetProductStrings();
  gOption.PlatformKind =
      DetectPlatformKind(gOption.HostNameOverride.empty() ? HostExecutableName() : gOption.HostNameOverride);
  // 6-7: folders and machine switches.
  ResolveInstallFolders();
  ReadMachineSwitches();
  // 9: the start dialog.
  const int32_t start = gOption.ShowInstallDialog != 0 ? RunStartDialog() : 7;
  if (start == 2) {
    Value = 0;
    return 0;
  }
  // 10-11
  gOption.OptionState = 1;
  if (start == 6) {
    OpenDocument(std::filesystem::path(gPaths.SystemFolder) / "OrvxHelper.pdf");
    OptionMessageBox("Setup the hardware using diagram", kMsgInformation, ui::kButtonsOK);
  }
  CreateCalibrationTables();
  ElapsedMilliseconds();
  // 13: what the main window sets up when it is created.
  gOption.OnlineStateMessages[1] = "Software is initializing, please wait";
  gOption.OnlineStateMessages[2] =
      gOption.ProductName + " is not operational. Please correct the problem and re-start the Option";
  ResetPlatformLimits();
  SetFieldLimitsForPlatform(gOption.PlatformKind.load());
  CreateMainWindow();
  RegisterOptionWindows();
  SetPlatformLimitQuery([](const std::string& command, std::vector<double>& numbers) {
    std::string reply;
    if (QueryPlatform(command, reply)) return false;
    numbers = ParseReplyNumbers(reply, 3);
    return true;
  });
  // 14, 16
  {
    std::error_code ec;
    if (!std::filesystem::is_directory(gPaths.OptionFolder, ec)) gOption.OnlineState = 2;
  }
  ApplySimulationFlags(bSimulate);
  // 12: on ZNTA the controller's communication library (not when the platform is simulated).
  if (gOption.PlatformKind.load() == kPlatformZnta) LoadPlatformLibrary();
  // 17: the host's automation object.
  CreateHostObjectFor(gOption.PlatformKind.load());
  // 18-19: logs and their header lines; no current data file yet.
  SetCurrentDataFileName("");
  StartLogs();
  // 20: defaults that the settings and the coil file may replace.
  gSettings.Reset(gOption.IsNimb());
  gCoilDefaults = TCoilDefaults{};
  TraceFlags = 0;
  DebugMode = 0;
  // 24: the editor dialogs' own command objects.
  CreateDialogSeqCmds();
  CreateSeqEditors();
  // 25-27: menus, command classes and the default objects handed to the host. These need the host
  // object; without it the host gets a failure.
  if (!HostObjectReady()) {
    gOption.OptionState = 0;  // the install is over, even though it failed: Uninstall may run
    return 1;
  }
  AddOptionMenus();
  RegisterClasses();
  HandDefaultObjects(*this);
  // 28: the first poll tick brings the hardware up; Install itself touches no hardware.
  gOption.OptionState = 0;
  if (MainWindow()) MainWindow()->StartPolling();
  // 30: on Glacio the option becomes the host's temperature source.
  if (gOption.PlatformKind.load() == kPlatformGlacio) HostSetOptionTempSource(1, gOption.OptionHandle);
  Value = 0;
  return 0;
}

int32_t TOption::Uninstall(int32_t& Value) {
  if (gOption.OptionState.load() == -1) {
    Value = 0;
    return 0;
  }
  ShowStatus(0, gOption.ProductName + " deactivation started");
  Value = 0;
  if (gOption.OptionState.load() == 2) {
    gOption.OptionState = -1;
    Value = 1;
    return 0;
  }
  bool force = false;
  if (gOption.OptionState.load() == 1) {
    if (OptionMessageBox(gOption.ProductName + " is currently initializing. Force deactivation?", kMsgConfirm,
                         ui::kButtonsYesNo) != ui::kResultYes)
      return 0;
    force = true;
  }
  if (!force && GetSequenceStatus() != 0) {
    if (OptionMessageBox("A Sequence or Macro is running. It is recommended that you stop the Sequence/Macro "
                         "before deactivating " +
                             gOption.ProductName + ". Force deactivation anyway?",
                         kMsgConfirm, ui::kButtonsYesNo) != ui::kResultYes)
      return 0;
    force = true;
  }
  if (!force && IsMeasurementRunning()) {
    if (OptionMessageBox(
            gOption.ProductName +
                " is currently completing a measurement. It is recommended that you stop measuring "
                "before deactivating " +
                gOption.ProductName + ". Force deactivation anyway?",
            kMsgConfirm, ui::kButtonsYesNo) != ui::kResultYes)
      return 0;
    force = true;
  }
  if (force)
    OptionMessageBox(
        "Forcing deactivation will cause software instability. Is is recommended that you exit Lumivo "
        "immediately "
        "after deactivation",
        kMsgWarning, ui::kButtonsOK);
  // 8: from here on every wait ends early; stop what runs.
  PollModuleErrors(2);
  gOption.OptionState = -1;
  ACStopRequest = true;
  DCStopRequest = true;
  LocateAbort = true;
  SignalRunWakeEvent();
  // An extended purge under way is sealed while the host can still carry the chamber command.
  CancelExtendedPurgeClick();
  ui::ProcessMessages();
  if (MainWindow()) MainWindow()->StopTimers();
  // 9: the command classes and their default objects.
  for (int32_t i = 1; i <= kClassCount; ++i)
    if (gOption.MeasureHandles[i] != 0)
      HostClrSeqCmdItem(gOption.MeasureHandles[i], gOption.DefaultSeqCmds[i]);
  for (int32_t i = 1; i <= kClassCount; ++i)
    if (gOption.MeasureHandles[i] != 0) HostUnRegisterMeasurement(gOption.MeasureHandles[i]);
  // 10: menus.
  DeleteOptionMenus();
  // 11: the hardware, then on ZNTA the controller's library.
  DisconnectRzm(false);
  if (gOption.PlatformKind.load() == kPlatformZnta) UnloadPlatformLibrary();
  SetPlatformLimitQuery(nullptr);
  // 12: the host object and everything the option owns.
  ReleaseHostObject();
  CloseScriptEditor();
  DestroySeqEditors();
  FreeAllSeqCmds();
  UnregisterOptionWindows();
  DestroyMainWindow();
  FreeCalibrationTables();
  gOption.MeasureHandles.fill(0);
  gOption.DefaultSeqCmds.fill(0);
  // 13: logs; posted notifications can no longer be delivered to anything.
  CloseLogs();
  ui::DropPending();
  UnregisterReportWindows();
  ResetHoldoff();
  Value = 1;
  return 0;
}

int32_t TOption::CommandMessage(int32_t lMsgId, int32_t, int32_t, int32_t& Value) {
  const TMenuDispatch d = DispatchMenuCommand(lMsgId);
  if (d == kMenuRefused) return 0;
  // 1 tells the host the entry did nothing: its window is not part of this build.
  Value = d == kMenuNotAvailable ? 1 : 0;
  return 0;
}
