#include "ui/main_window.h"

#include <cmath>
#include <filesystem>

#include "bus/bring_up.h"
#include "bus/can_link.h"
#include "bus/module_errors.h"
#include "common/clock.h"
#include "common/number_format.h"
#include "common/unset.h"
#include "config/settings.h"
#include "files/current_datafile.h"
#include "files/status.h"
#include "option/holdoff.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "option/platform_channel.h"
#include "platform/window_messages.h"
#include "temperature/oven_redirect.h"

namespace {
std::unique_ptr<TfrmRzmMain> gMain;
constexpr double kStatusColourResetMs = 120000;
}  // namespace

TfrmRzmMain* MainWindow() {
  return gMain.get();
}

void CreateMainWindow() {
  gMain = std::make_unique<TfrmRzmMain>();
}

void DestroyMainWindow() {
  if (gMain) gMain->StopTimers();
  gMain.reset();
}

TfrmRzmMain::TfrmRzmMain() : TWindow("main", gOption.ProductName + " Option") {
  PollTimer.SetInterval(1000);
  PollTimer.Tag = kPollStopped;
  PollTimer.OnTimer = [this](ui::TTimer&) { PollTick(); };
  HeartbeatTimer.SetInterval(5000);
  KeepAliveTimer.SetInterval(50);
  KeepAliveTimer.OnTimer = [](ui::TTimer&) {
    if (gOption.OptionState.load() != -1) SendBusKeepAlive();
  };
  LastNotDrivenMs_ = ElapsedMilliseconds();
  RefreshCaption();
}

TfrmRzmMain::~TfrmRzmMain() {
  StopTimers();
}

void TfrmRzmMain::StartPolling() {
  PollTimer.Tag = kPollInitialize;
  PollTimer.SetEnabled(true);
}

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
  if (bracket != std::string::npos) words.resize(bracket);
  Caption = gOption.ProductName + words + " [" +
            (df.empty() ? std::string("No Datafile") : std::filesystem::path(df).filename().string()) + "]";
}

void TfrmRzmMain::PollTick() {
  const int32_t state = PollTimer.Tag;
  if (!PollTimer.Enabled() || state == kPollStopped || state == kPollInitializing) return;
  PollTimer.SetEnabled(false);
  if (state == kPollInitialize) {
    PollTimer.Tag = kPollInitializing;
    InitializeRzm();
    RefreshCaption();
    if (PollTimer.Tag == kPollStopped) return;  // removed while starting
    PollTimer.Tag = kPollRunning;
    KeepAliveTimer.SetEnabled(true);
  }
  UpdateSystemStatus();
  // A coloured status line goes back to normal after two minutes without news.
  const TStatusLine line = CurrentStatusLine();
  if (line.Background != "normal" && ElapsedMilliseconds() - StatusTimer.load() > kStatusColourResetMs) {
    ResetStatusLineColours();
    StatusTimer = ElapsedMilliseconds();
  }
  PollModuleErrors(0);
  ++TickCount_;
  if (PollTimer.Tag != kPollStopped && gOption.OptionState.load() != -1) PollTimer.SetEnabled(true);
}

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
  if (GetSystemData(rec) != 0 && IsUnset(rec[kFieldField])) return;
  int32_t tempStatus = 0, fieldStatus = 0, chamber = 0;
  DecodeStatusBytes(rec[kFieldStatusWord], tempStatus, fieldStatus, chamber);
  const double now = ElapsedMilliseconds();
  if (fieldStatus != 4) LastNotDrivenMs_ = now;
  // A magnet left driven too long on a controller platform is made persistent.
  if (gOption.PlatformKind.load() == kPlatformZnta && !(gOption.SimulationMask.load() & kSimSystem) &&
      fieldStatus == 4 && gSettings.FieldHoldTimeout > 0 &&
      now - LastNotDrivenMs_ > gSettings.FieldHoldTimeout * 60000.0) {
    std::string reply;
    if (!QueryPlatform("FIELD?", reply)) {
      const auto v = ParseReplyNumbers(reply, 1);
      if (!IsUnset(v[0]) && !IsUnset(v[1])) {
        ShowStatus(1, Format("Magnet has been driven for over %g minutes, changing to persistent.",
                             gSettings.FieldHoldTimeout));
        SendPlatformCommand(ForcePrefix() + Format("FIELD %g %g", v[0], v[1]), reply, true);
        LastNotDrivenMs_ = now;
      }
    }
  }
  const double t = rec[kFieldTemperature];
  ChamberSummary.Text = FormatFixed(t, t < 1.8 ? 3 : 2) + "K, " + TemperatureStatusText(tempStatus) +
                        ChamberStatusText(chamber);
}

void TfrmRzmMain::HandleMessage(uint32_t msg, const TMessageData& data) {
  switch (msg) {
    case WM_OPT_STATUS:
      ShowStatus(static_cast<int32_t>(data.WParam), data.Text);
      break;
    case WM_OPT_REDIRECT:
      DeliverOvenRedirect(static_cast<int32_t>(data.WParam), static_cast<int32_t>(data.LParam));
      break;
    case WM_OPT_DATAFILE_CHANGED: {
      const std::filesystem::path p(CurrentDataFileName());
      DataFolder.Text = p.parent_path().string();
      DataFileName.Text = p.filename().string();
      RefreshCaption();
      break;
    }
    default:
      break;
  }
}
