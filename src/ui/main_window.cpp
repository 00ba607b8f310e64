/*
 * Runs the option's main window, whose one process-wide instance is registered as the target for
 * notices and heartbeat from lower layers. A one-second poll timer drives a small state machine:
 * the first tick after StartPolling initialises the system. Later ticks read platform status,
 * magnet state, motor temperatures and module errors, and every sixth tick the analog output.
 * Messages posted from other threads reach HandleMessage, which fills the advanced-locate window,
 * passes on oven redirects and updates the data-file fields. A keep-alive timer, enabled once
 * polling runs, sends a bus keep-alive every 50 ms while the option state is not -1.
 */
#include "ui/main_window.h"

#include <cmath>
#include <filesystem>

#include "bus/bring_up.h"
#include "bus/can_link.h"
#include "bus/module_errors.h"
#include "bus/motor.h"
#include "bus/motor_table.h"
#include "common/clock.h"
#include "common/number_format.h"
#include "common/unset.h"
#include "config/moment_units.h"
#include "config/settings.h"
#include "files/current_datafile.h"
#include "files/status.h"
#include "locate/locate_thread.h"
#include "locate/sample_position.h"
#include "lockin/lockin_globals.h"
#include "lockin/orvx_module.h"
#include "lockin/orvx_module_table.h"
#include "measure/measure_globals.h"
#include "option/holdoff.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "option/platform_channel.h"
#include "platform/main_window_target.h"
#include "platform/window_messages.h"
#include "temperature/oven_redirect.h"
#include "ui/adv_locate_window.h"
#include "ui/install_wizard.h"
#include "ui/main_window_buttons.h"
#include "ui/main_window_datafile.h"

namespace {
// Owns the one main window; MainWindow returns null before CreateMainWindow and after
// DestroyMainWindow.
std::unique_ptr<TfrmRzmMain> gMain;
constexpr double kStatusColourResetMs = 120000;
constexpr double kMotorTemperatureEveryMs = 1000;
constexpr int32_t kAnalogOutputEveryTicks = 6;
}  // namespace

TfrmRzmMain* MainWindow() {
  return gMain.get();
}

void CreateMainWindow() {
  gMain = std::make_unique<TfrmRzmMain>();
  // The layers below send their notices and run the heartbeat through the registered target.
  SetMainWindowTarget(gMain.get(), &gMain->HeartbeatTimer);
}

void DestroyMainWindow() {
  // The target is cleared first, so lower layers stop reaching the window before its timers stop
  // and it is freed.
  ClearMainWindowTarget();
  if (gMain) gMain->StopTimers();
  gMain.reset();
}

void UpdateCenter() {
  // The notice carries the centre as the 32-bit float it is shown from; the window is reached on the
  // UI thread only, whoever calls.
  const float centre = static_cast<float>(CenterPosition.load());
  // The centre is read once on the calling thread and the lambda carries that value; if the window
  // is gone by the time the lambda runs, no message is sent.
  ui::Post([centre] {
    TMessageData data;
    data.Number = centre;
    if (TfrmRzmMain* w = MainWindow()) w->PostMessage(WM_OPT_CENTER, data);
  });
}

TfrmRzmMain::TfrmRzmMain() : TWindow("main", gOption.ProductName + " Option") {
  // The window starts stopped, because the tag holds the poll state and nothing happens until
  // StartPolling sets it to initialise.
  PollTimer.SetInterval(1000);
  PollTimer.Tag = kPollStopped;
  PollTimer.OnTimer = [this](ui::TTimer&) { PollTick(); };
  HeartbeatTimer.SetInterval(5000);
  KeepAliveTimer.SetInterval(50);
  // No keep-alive is sent while the option state is -1.
  KeepAliveTimer.OnTimer = [](ui::TTimer&) {
    if (gOption.OptionState.load() != -1) SendBusKeepAlive();
  };
  // The magnet counts as not driven from window creation on.
  Magnet_.Reset(ElapsedMilliseconds());
  UnitsChoice.Items = {TMomentUnits::NameOf(0), TMomentUnits::NameOf(1)};
  UnitsChoice.ItemIndex = MomentUnits.index();
  AnalogOutput.Items = {"1", "2"};
  AnalogOutput.ItemIndex = AnalogOutputChoice.load();
  InstallButton.Text = "Install/Remove Sample";
  ConfigureButton.Text = "Configure ORVXII System";
  BrowseButton.Text = "Browse...";
  ViewButton.Text = "View";
  MeasureACButton.Text = "Measure AC";
  MeasureDCButton.Text = "Measure DC";
  AdvLocateButton.Text = "Adv, Locate...";
  FrictionScanButton.Text = "Motor Friction Scan";
  // By caption, for scripts and tests; the handlers are the buttons' own.
  AddControl("Install/Remove Sample", TControlKind::Button, InstallButton,
             [] { InstallRemoveSampleClick(); });
  AddControl("Configure ORVXII System", TControlKind::Button, ConfigureButton,
             [] { ConfigureSystemClick(); });
  AddControl("View", TControlKind::Button, ViewButton, [] { ViewDataFileClick(); });
  AddControl("Measure AC", TControlKind::Button, MeasureACButton, [] { MeasureACClick(); });
  AddControl("Measure DC", TControlKind::Button, MeasureDCButton, [] { MeasureDCClick(); });
  AddControl("Adv, Locate...", TControlKind::Button, AdvLocateButton, [] { AdvLocateClick(); });
  AddControl("Motor Friction Scan", TControlKind::Button, FrictionScanButton,
             [] { MotorFrictionScanClick(); });
  AddControl("Units", TControlKind::Combo, UnitsChoice, [this] { UnitsChoiceChange(UnitsChoice.ItemIndex); });
  AddControl("Analog output", TControlKind::Combo, AnalogOutput,
             [this] { AnalogOutputChange(AnalogOutput.ItemIndex); });
  AddControl("Do waveform recording", TControlKind::Check, WaveformRecording,
             [this] { WaveformControlsChange(WaveformRecording.Checked, WaveformPoints.Text); });
  AddControl("Points", TControlKind::Edit, WaveformPoints,
             [this] { WaveformControlsChange(WaveformRecording.Checked, WaveformPoints.Text); });
  Reprocess.Register(*this);
  RefreshButtons();
  // Where data files are: the folder of the last chosen file, else the base folder's "Data".
  DataFolder.Text = DataFileStartFolder();
  RefreshCaption();
}

TfrmRzmMain::~TfrmRzmMain() {
  StopTimers();
}

// This only arms the timer; the first PollTick does the initialisation.
void TfrmRzmMain::StartPolling() {
  PollTimer.Tag = kPollInitialize;
  PollTimer.SetEnabled(true);
}

// Setting the tag to stopped also makes a PollTick that is inside InitializeRzm return without
// rearming the timer.
void TfrmRzmMain::StopTimers() {
  PollTimer.Tag = kPollStopped;
  PollTimer.SetEnabled(false);
  HeartbeatTimer.SetEnabled(false);
  KeepAliveTimer.SetEnabled(false);
}

void TfrmRzmMain::RefreshCaption() {
  const std::string df = CurrentDataFileName();
  std::string words = BringUpCaptionWords();
  // The bring-up's words end in the data-file bracket; the bracket follows the current file.
  const auto bracket = words.rfind(" [");
  // Cuts everything from the last " [" on, e.g. " Ready [a.dat]" becomes " Ready", then appends
  // the current file's name or "No Datafile".
  if (bracket != std::string::npos) words.resize(bracket);
  Caption = gOption.ProductName + words + " [" +
            (df.empty() ? std::string("No Datafile") : std::filesystem::path(df).filename().string()) + "]";
}

void TfrmRzmMain::RefreshButtons() {
  AdvLocateButton.Visible = gSettings.AdvancedLocateDialog != 0;
  Reprocess.Refresh();
}

void TfrmRzmMain::RefreshMotorTemperatures() {
  const double now = ElapsedMilliseconds();
  // When LastMotorTempMs_ is negative the read happens at once; after that it happens at most once
  // per second.
  if (LastMotorTempMs_ >= 0 && now - LastMotorTempMs_ < kMotorTemperatureEveryMs) return;
  LastMotorTempMs_ = now;
  TMotor* m = Motor();
  if (m == nullptr) return;
  double v = 0;
  // A sensor that reads 0 or less has nothing to say; the last good value stays.
  if (m->ReadSDO(motor_param::kSinkTemperature, v) == 0 && v > 0) MotorHeatsinkTemp = v;
  if (m->ReadSDO(motor_param::kBoardTemperature, v) == 0 && v > 0) MotorBoardTemp = v;
}

void TfrmRzmMain::RefreshAnalogOutput() {
  TORVXModule* m = OrvxModule();
  if (m == nullptr) return;
  int32_t out = 0;
  // Only the values 1 and 2 are taken, mapping to choice indexes 0 and 1; anything else leaves the
  // choice unchanged.
  if (m->ReadSDO(orvx_param::kAnalogOutput, out) == 0 && (out == 1 || out == 2)) {
    AnalogOutputChoice = out - 1;
    AnalogOutput.ItemIndex = out - 1;
  }
}

void TfrmRzmMain::PollTick() {
  const int32_t state = PollTimer.Tag;
  // Ticks while stopped or while initialisation is still running are ignored, so InitializeRzm is
  // not started a second time from a nested tick.
  if (!PollTimer.Enabled() || state == kPollStopped || state == kPollInitializing) return;
  // The timer is off while this tick works and is rearmed at the end, so a slow tick never
  // overlaps the next one.
  PollTimer.SetEnabled(false);
  if (state == kPollInitialize) {
    PollTimer.Tag = kPollInitializing;
    InitializeRzm();
    RefreshCaption();
    if (PollTimer.Tag == kPollStopped) return;  // removed while starting
    RefreshButtons();
    AnalogOutput.ItemIndex = AnalogOutputChoice.load();
    PollTimer.Tag = kPollRunning;
    KeepAliveTimer.SetEnabled(true);
  }
  UpdateSystemStatus();
  // A coloured status line goes back to normal after two minutes without news.
  const TStatusLine line = CurrentStatusLine();
  // e.g. a status line still coloured 130 s after StatusTimer goes back to normal on this tick,
  // and StatusTimer restarts from now.
  if (line.Background != "normal" && ElapsedMilliseconds() - StatusTimer.load() > kStatusColourResetMs) {
    ResetStatusLineColours();
    StatusTimer = ElapsedMilliseconds();
  }
  RefreshMotorTemperatures();
  PollModuleErrors(0);
  // With the one-second interval, the analog output is read on every sixth tick, and only while
  // the online state is 0.
  ++TickCount_;
  if (gOption.OptionState.load() != -1 && gOption.OnlineState.load() == 0 &&
      TickCount_ % kAnalogOutputEveryTicks == 0)
    RefreshAnalogOutput();
  // Rearmed only if polling was not stopped meanwhile and the option state is not -1; otherwise
  // polling ends here.
  if (PollTimer.Tag != kPollStopped && gOption.OptionState.load() != -1) PollTimer.SetEnabled(true);
}

// Maps the platform's temperature status code to the text shown before the chamber state; unlisted
// codes give the invalid text, and every text ends in a comma and space.
std::string TfrmRzmMain::TemperatureStatusText(int32_t code) {
  switch (code) {
    case 0:
      return "Status Unknown, ";
    case 1:
      return "Stable, ";
    case 2:
      return "Tracking, ";
    case 5:
      return "Near, ";
    case 6:
      return "Chasing, ";
    case 7:
      return "PotOpp, ";
    case 10:
      return "Standby, ";
    case 13:
      return "Asleep, ";
    case 14:
      return "ImpCooling, ";
    default:
      return "Status code invalid, ";
  }
}

// Maps the chamber state code to the text that ends the chamber summary; unlisted codes give the
// invalid text.
std::string TfrmRzmMain::ChamberStatusText(int32_t code) {
  switch (code) {
    case 0:
      return "Status Unknown";
    case 1:
      return "Purged and sealed";
    case 2:
      return "Vented and sealed";
    case 3:
      return "Sealed";
    case 4:
      return "Performing purge/seal routine";
    case 5:
      return "Performing vent/seal routine";
    case 6:
      return "Pre-HiVac";
    case 7:
      return "High Vacuum";
    case 8:
      return "Pumping continuously";
    case 9:
      return "Venting continuously";
    case 14:
      return "HiVac Error";
    case 15:
      return "General failure in gas control system";
    default:
      return "Status code invalid";
  }
}

void TfrmRzmMain::UpdateSystemStatus() {
  TFields rec{};
  // Returns early only when the read fails and the field is unset; a failed read that still has a
  // field value updates the summary.
  if (GetSystemData(rec) != 0 && IsUnset(rec[kFieldField])) return;
  int32_t tempStatus = 0, fieldStatus = 0, chamber = 0;
  // The status word splits into temperature, magnet and chamber codes.
  DecodeStatusBytes(rec[kFieldStatusWord], tempStatus, fieldStatus, chamber);
  const double now = ElapsedMilliseconds();
  // A magnet left driven too long on a controller platform is made persistent.
  if (Magnet_.Observe(fieldStatus, gSettings.FieldHoldTimeout, now) &&
      gOption.PlatformKind.load() == kPlatformZnta && !(gOption.SimulationMask.load() & kSimSystem)) {
    std::string reply;
    if (!QueryPlatform("FIELD?", reply)) {
      // The reply is used only when QueryPlatform returns false, and both v[0] and v[1] must be
      // set before they are sent back with the force prefix.
      const auto v = ParseReplyNumbers(reply, 1);
      if (!IsUnset(v[0]) && !IsUnset(v[1])) {
        ShowStatus(1, Format("Magnet has been driven for over %g minutes, changing to persistent.",
                             gSettings.FieldHoldTimeout));
        SendPlatformCommand(ForcePrefix() + Format("FIELD %g %g", v[0], v[1]), reply, true);
        // Restarting the count keeps the command from repeating on the next poll while the status
        // still reads driven.
        Magnet_.Reset(now);
      }
    }
  }
  const double t = rec[kFieldTemperature];
  // Below 1.8 K the temperature shows three decimals, else two; e.g. 1.75 gives "1.750K" and 300
  // gives "300.00K".
  ChamberSummary.Text =
      std::string(ExtendedPurgeRunning() ? "Performing extended purge operation...\r\n\r\n" : "") +
      FormatFixed(t, t < 1.8 ? 3 : 2) + "K, " + TemperatureStatusText(tempStatus) +
      ChamberStatusText(chamber);
}

void TfrmRzmMain::HandleMessage(uint32_t msg, const TMessageData& data) {
  switch (msg) {
    case WM_OPT_STATUS:
      // WParam carries the status level and Text carries the message.
      ShowStatus(static_cast<int32_t>(data.WParam), data.Text);
      break;
    case WM_OPT_CENTER:
      // Shown to three decimals from the float that UpdateCenter posted.
      frmAdvLocate().Location.Text = FormatFixed(static_cast<float>(data.Number), 3);
      break;
    case WM_OPT_LOCATE_DELTAS: {
      const TCentreSettings c = LastCentreSettings();
      TfrmAdvLocate& w = frmAdvLocate();
      w.DeltaTime.Text = FormatFixed(c.DeltaTime, 2);
      w.DeltaTemperature.Text = FormatFixed(c.DeltaTemperature, 0);
      w.DeltaField.Text = FormatFixed(c.DeltaField, 0);
      // Arriving deltas also switch the advanced window's auto touchdown to Disable, setting index
      // and text together.
      w.AutoTouchdown.ItemIndex = 1;
      w.AutoTouchdown.Text = "Disable";
      break;
    }
    case WM_OPT_REDIRECT:
      DeliverOvenRedirect(static_cast<int32_t>(data.WParam), static_cast<int32_t>(data.LParam));
      break;
    case WM_OPT_DATAFILE_CHANGED: {
      // The folder and name fields follow the current file; an empty name leaves both blank.
      const std::filesystem::path p(CurrentDataFileName());
      DataFolder.Text = p.parent_path().string();
      DataFileName.Text = p.filename().string();
      RefreshCaption();
      break;
    }
    case WM_OPT_CAPTION_CHANGED:
      RefreshCaption();
      break;
    default:
      break;
  }
}
