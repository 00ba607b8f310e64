// The chamber sequence of the install procedure: opening (room temperature, venting, transport to the
// load position), the hardware change, and closing (touchdown or fixed position, oven start, purge).
#include <cmath>

#include "bus/motion_owner.h"
#include "common/clock.h"
#include "common/message_box.h"
#include "common/number_format.h"
#include "common/unset.h"
#include "common/wait.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/status.h"
#include "files/trace.h"
#include "locate/sample_position.h"
#include "measure/run_requests.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "platform/responder.h"
#include "temperature/oven_access.h"
#include "ui/install_wizard.h"
#include "ui/install_wizard_hardware.h"
#include "ui/main_window.h"

namespace {

// Temperatures in kelvin. States 1, 8 and 3 compare the chamber reading with this span. At 300 K
// no setpoint is sent and venting can start. At 4 K the open temperature is requested, and state 3
// waits until the reading rises to at least 290 K.
constexpr double kRoomLow = 290, kRoomHigh = 315;  // K: the chamber may be opened in this span

bool IsCalvon() {
  return gOption.PlatformKind.load() == kPlatformCalvon;
}

// A platform simulated on a controller reports the vent routine where the hardware reports venting.
bool SimulatedController() {
  return gOption.PlatformKind.load() == kPlatformZnta && (gOption.SimulationMask.load() & kSimSystem) != 0;
}

}  // namespace

// Ignored while a motor operation or a tick runs. Otherwise it records the press and runs a tick
// at once rather than waiting up to a second for the timer, so states waiting on buttonpressed (8,
// 9, 12, 13) act immediately.
void TfrmInstallwizard::ChamberClick() {
  if (MotorBusy_ || InTick_) return;
  buttonpressed = true;
  ChamberTick();
}

void TfrmInstallwizard::ChamberTick() {
  if (InTick_) return;
  // A pending SelfClose is served before the visibility and page checks, so the close happens even
  // when no chamber step would run.
  if (SelfClose) {
    SelfClose = false;
    CloseWizard();
    return;
  }
  // The timer can fire while another page or procedure is shown; the chamber state machine only
  // advances on the chamber page of the install procedure.
  if (!Visible || CurrentPage != TWizardPage::Chamber || InstallType != kInstallSample) return;
  // Waits inside the states pump messages, which could deliver another timer tick or a click.
  // InTick_ makes those calls return without running a second state step.
  InTick_ = true;
  TWizardHardware& hw = WizardHardware();
  TFields rec{};
  hw.SystemData(rec);
  int32_t tempStatus = 0, fieldStatus = 0, chamber = 0;
  DecodeStatusBytes(rec[kFieldStatusWord], tempStatus, fieldStatus, chamber);
  const double t = rec[kFieldTemperature];
  SystemStatus.Text = FormatFixed(t, 2) + " K, " + TfrmRzmMain::TemperatureStatusText(tempStatus) +
                      TfrmRzmMain::ChamberStatusText(chamber);
  // A simulated controller reports code 5 where the hardware reports venting (9), so the code is
  // mapped to 9; state 4 waits for exactly 9.
  if (chamber == 5 && SimulatedController()) chamber = 9;
  RunChamberState(chamber, t);
  InTick_ = false;
  // A Cancel during a motor operation only sets CloseAfterBusy_. The close happens here, once the
  // tick has finished and InTick_ is cleared.
  if (CloseAfterBusy_) CloseWizard();
}

// One step of the chamber state machine, keyed on SampleChamberStat. A case either waits (break
// without go) or acts and moves on. go clears buttonpressed and marks the new state fresh, so
// one-time work (retry message, trace, completion text) runs only on that state's first tick.
void TfrmInstallwizard::RunChamberState(int32_t chamber, double t) {
  TWizardHardware& hw = WizardHardware();
  const bool nimb = gOption.IsNimb();
  const bool fresh = StateFresh_;
  StateFresh_ = false;
  auto go = [this](int32_t state) {
    SampleChamberStat = state;
    buttonpressed = false;
    StateFresh_ = true;
  };
  // A motor operation: Cancel raises LocateAbort while it runs and the wizard closes afterwards.
  auto motor = [this](auto&& op) {
    // If another task holds the motor, the refusal is shown and 1 is returned as a failed move.
    // LocateAbort is cleared first so an earlier abort cannot stop this move; MotorBusy_ lets
    // Cancel abort it while it runs.
    const TMotionLease lease(TMotionTask::kMove);
    if (!lease.Held()) {
      ShowStatus(1, MotionRefusal(TMotionTask::kMove));
      return int32_t{1};
    }
    MotorBusy_ = true;
    LocateAbort = false;
    const int32_t r = op();
    MotorBusy_ = false;
    return r;
  };
  switch (SampleChamberStat) {
    // State 1 only prepares the opening prompt and then waits in state 8 for "Open Chamber"; the
    // Skip text belongs to the Next button.
    case 1: {
      hw.MotorAmplitudeZero();
      std::string s =
          "Press \"Open Chamber\" to do the following things:\r\n\r\n  - Bring the sample chamber to room "
          "temperature\r\n  - Vent the sample chamber\r\n";
      if (nimb && t < kRoomLow)
        s += "\r\nWarning! The system is cold, Opening the chamber will warm the dilution "
             "refrigerator.\r\n\r\n";
      if (!nimb) s += "  - Move the transport to load position\r\n\r\n";
      s += "Otherwise, press \"Skip >>\"";
      Instructions.Text = s;
      ChamberButton.Text = "Open Chamber";
      ChamberButton.Visible = ChamberButton.Enabled = true;
      NextButton.Text = "  Skip >>";
      NextButton.Enabled = true;
      go(8);
      break;
    }
    case 8:
      if (!buttonpressed) break;
      // The oven is shut down before the room-temperature step, with a 2 s wait for it to take
      // effect.
      if (OvenIsActive()) {
        Instructions.Text = "Shutting down oven, please wait...\r\n";
        OvenShutDown();
        WaitMs(2000);
        // Cancelled during the wait: nothing more is asked of the platform.
        if (!Visible) break;
      }
      Instructions.Text = "System at room temperature. . .";
      ChamberButton.Enabled = NextButton.Enabled = false;
      // For example, at 320 K (above 315) the open temperature is sent, and state 3 holds until
      // the reading is back inside the span.
      if (t < kRoomLow || t > kRoomHigh) {
        Instructions.Text =
            "Setting temperature to " + FormatG(gSettings.OpenTemperature) + " K, please wait. . .";
        hw.SetTemperature(gSettings.OpenTemperature);
      }
      go(3);
      break;
    case 3:
      if (t < kRoomLow || t > kRoomHigh) break;
      hw.PlatformCommand("$SONG 4");
      if (hw.Chamber(4) != 0) {
        // Nothing was opened: try again at the next tick.
        if (fresh) ShowStatus(2, "Unable to vent the sample chamber, retrying.");
        StateFresh_ = false;
        break;
      }
      Instructions.Text = "Venting chamber, please wait. . .";
      ChamberButton.Enabled = NextButton.Enabled = false;
      go(4);
      break;
    case 4: {
      // State 4 waits for chamber code 9 before offering the rod exchange.
      if (chamber != 9) break;
      Instructions.Text =
          "Chamber in \"Flooding\" state; transport at load position.\r\nPlease insert or remove the sample "
          "rod at "
          "this time\r\nThen press \"Next\" to continue or \"Cancel\" if done.";
      // The move's result only changes the status line; the state goes to 9 whether or not the
      // transport reached the load position.
      if (!nimb) {
        ShowStatus(0, "Moving to Load Position");
        const int32_t r = motor([&] {
          hw.MotorVelocityLimit(MotorCal.HomeVelocity);
          return hw.MoveMotor(1, MotorCal.MaxPosition);
        });
        if (r == 0)
          ShowStatus(0, "Transport at Load Position");
        else
          ShowStatus(2, "Unable to move the transport to load position.");
        ChamberButton.Text = "Shutdown Transport";
        ChamberButton.Enabled = true;
      } else {
        ChamberButton.Visible = false;
      }
      NextButton.Text = "  Next >>";
      NextButton.Enabled = true;
      go(9);
      break;
    }
    case 9: {
      // State 9 acts only on a button press and never on nimb systems, where state 4 hid the
      // button.
      if (!buttonpressed || nimb) break;
      Instructions.Text = "Moving Transport to Shutdown Position. . .";
      ChamberButton.Enabled = NextButton.Enabled = false;
      double position = 0;
      motor([&] {
        hw.MotorAmplitudeZero();
        hw.MotorVelocityLimit(MotorCal.HomeVelocity);
        const int32_t r = hw.MoveMotor(-1, -10);
        position = hw.MotorPosition();
        return r;
      });
      // Without the rod the transport runs past the bottom stop; with it, it stops there.
      if (MotorCal.MinPosition - position > 1 || hw.MotorSimulated()) {
        hw.MotorOff();
        go(10);
      } else {
        WizardWarning("You must remove the sample rod before shutting the transport down");
        go(4);
      }
      break;
    }
    // From state 10, "Open Chamber" returns to state 8, so a new press repeats the whole opening
    // sequence.
    case 10:
      Instructions.Text =
          "The transport is now shutdown.\r\n\r\nPress \"Cancel\" to exit this wizard, or press \"Open "
          "Chamber\" to "
          "move the transport to the load position to insert a new sample.";
      ChamberButton.Text = "Open Chamber";
      ChamberButton.Enabled = true;
      NextButton.Enabled = false;
      go(8);
      break;
    // State 5 only rewrites the instructions; it has no transition and holds until
    // SampleChamberStat is changed elsewhere.
    case 5:
      ChamberButton.Visible = false;
      Instructions.Text =
          OvenSelected ? "The software has detected that the Oven is not installed.\r\n\r\n  - Mount the "
                         "oven access port on top "
                         "of the motor head\r\n  - Connect the oven cable to the access port\r\n  - Insert "
                         "the oven sample rod "
                         "and plug it in\r\n  - Close the access port\r\n\r\nThen press \"Next\"."
                       : "Replace the oven access port on top of the motor head with the standard cap.";
      break;
    // The closing path follows SampleHolderConfiguration: 2 (offset) goes to 12 for a touchdown, 3
    // (fixed centre) goes to 13 for a move, and nimb without a configuration goes to 13 with empty
    // instructions. With no path, Close Chamber stays disabled and state 11 repeats each tick
    // until Back is used.
    case 11: {
      if (fresh)
        Trace(kTraceAcSteps, Format("Start to close: chamber status is %d, %s", chamber,
                                    TfrmRzmMain::ChamberStatusText(chamber)) +
                                 (ExtendedPurgeDone ? " extended purge completed" : ""));
      int32_t next = 11;
      std::string s;
      if (SampleHolderConfiguration == 2) {
        s = "You have entered a sample offset position of " + FormatFixed(EnteredSampleOffset, 2) +
            " mm for touchdown centering.\r\n\r\n";
        s += OvenSelected ? "Close the cap on the transport and press \"Close Chamber\" "
                            "to obtain the initial touchdown position and start HiVac "
                          : "Make sure the cap is on the transport and press \"Close Chamber\" to "
                            "obtain the initial touchdown position and purge the sample chamber. ";
        next = 12;
      } else if (SampleHolderConfiguration == 3) {
        s = "You have entered a static motor position of " + FormatG(EnteredCenterPosition) +
            " mm.  No touchdown operations will be performed.\r\n";
        next = 13;
      } else if (nimb) {
        next = 13;
      } else {
        s = "Centering Position has not been defined.\r\n\r\nPress \"back\" to define the sample position.";
      }
      Instructions.Text = s;
      ChamberButton.Text = "Close Chamber";
      ChamberButton.Visible = true;
      ChamberButton.Enabled = next != 11;
      BackButton.Enabled = true;
      NextButton.Text = "Finish";
      NextButton.Enabled = false;
      UseExtendedPurge.Enabled = true;
      if (next != 11) go(next);
      break;
    }
    case 12: {
      if (!buttonpressed) break;
      UseExtendedPurge.Enabled = false;
      Instructions.Text = "Performing touchdown, please wait. . .";
      ChamberButton.Enabled = BackButton.Enabled = NextButton.Enabled = false;
      // Every failure returns to 11, which enables Close Chamber again. The warning is skipped
      // when a Cancel is waiting to close the wizard.
      if (!RunTouchdown()) {
        if (!CloseAfterBusy_) WizardWarning("The touchdown operation failed.");
        go(11);
        break;
      }
      Instructions.Text = "Performing touchdown, please wait. . .\r\nTouchdown position obtained.";
      if (OvenSelected && !HeaterStickAndOvenStart()) {
        go(11);
        break;
      }
      go(14);
      break;
    }
    case 13: {
      if (!buttonpressed) break;
      UseExtendedPurge.Enabled = false;
      ChamberButton.Enabled = BackButton.Enabled = NextButton.Enabled = false;
      if (!OvenSelected) {
        Instructions.Text = "Moving to run position, please wait. . .";
        // Nimb systems have no transport move, so they go straight on to closing.
        if (!nimb) {
          const int32_t r = motor([&] {
            hw.MotorVelocityLimit(MotorCal.HomeVelocity);
            return hw.MoveMotor(0, EnteredCenterPosition);
          });
          if (r != 0) {
            ShowStatus(2, "Unable to move to run position.");
            go(11);
            break;
          }
        }
      } else {
        Instructions.Text = "Testing heater stick, please wait...";
        if (!HeaterStickAndOvenStart()) {
          go(11);
          break;
        }
      }
      go(14);
      break;
    }
    // CloseChamber always leaves state 14, for 7, 11, 15 or 16.
    case 14:
      ChamberButton.Enabled = false;
      CloseChamber(chamber);
      break;
    case 15:
      // After a purge, a Calvon platform waits for code 6 or 7 and goes to 16. Other platforms
      // wait for code 1 and return to 14, where CloseChamber then takes its code-1 branch and
      // starts high vacuum.
      if (IsCalvon() ? (chamber == 6 || chamber == 7) : chamber == 1) go(IsCalvon() ? 16 : 14);
      break;
    case 16:
      if (chamber != 7) break;
      // The oven is started only if it is not already running. A failed start shuts it down and
      // returns to 11, so the operator can close again.
      if (!OvenIsActive() && OvenStartUp(false) != 0) {
        OvenShutDown();
        ShowStatus(2, "Error starting oven, cannot continue.");
        WizardWarning("There was a problem starting the oven.  The unit has been shut down.");
        go(11);
        break;
      }
      go(7);
      break;
    case 7:
      // Appended only on the first tick, since the text is added to, not replaced.
      if (fresh) Instructions.Text += "\r\nSample Installation complete.\r\n\r\nPress \"Finish\".";
      NextButton.Text = "Finish";
      NextButton.Enabled = true;
      BackButton.Enabled = false;
      break;
    default:
      break;
  }
}

// The touchdown lease is held only for the hardware call. The block releases it before the result
// is checked and the centre is published.
bool TfrmInstallwizard::RunTouchdown() {
  TWizardHardware& hw = WizardHardware();
  double center = 0;
  int32_t r = 1;
  {
    const TMotionLease lease(TMotionTask::kTouchdown);
    if (!lease.Held()) {
      ShowStatus(1, MotionRefusal(TMotionTask::kTouchdown));
      return false;
    }
    MotorBusy_ = true;
    LocateAbort = false;
    r = hw.Touchdown(center);
    MotorBusy_ = false;
  }
  // A result counts only when the call returned 0 and the centre is finite and no more than 0.05
  // below MinPosition. With MinPosition 0, -0.1 is rejected and -0.04 is accepted.
  if (r != 0 || !std::isfinite(center) || center <= MotorCal.MinPosition - 0.05) return false;
  TouchdownPositionInstalled = center;
  TouchdownPositionInstalledValid = true;
  // The accepted touchdown becomes the global centre position, and UpdateCenter passes it on.
  CenterPosition = center;
  UpdateCenter();
  return true;
}

// Without the oven, closing always ends in state 7 unless the platform refuses a purge. With the
// oven, closing needs high vacuum, reached directly or after a purge and state 15.
void TfrmInstallwizard::CloseChamber(int32_t chamber) {
  TWizardHardware& hw = WizardHardware();
  auto go = [this](int32_t state) {
    SampleChamberStat = state;
    buttonpressed = false;
    StateFresh_ = true;
  };
  auto hiVac = [&] {
    Instructions.Text += "\r\nStarting Hi Vac, please wait. . .";
    if (hw.Chamber(5) != 0) ShowStatus(2, "Unable to start High Vacuum.");
  };
  // A purge the platform refused leaves the chamber as it is: the operator closes again.
  auto purge = [&](int32_t command) {
    if (hw.Chamber(command) == 0) return true;
    ShowStatus(2, "Unable to purge the sample chamber.");
    go(11);
    return false;
  };
  const bool calvon = IsCalvon();
  if (!OvenSelected) {
    if (UseExtendedPurge.Checked) {
      // On Calvon the platform runs the purge and seal itself (command 11), unless the chamber
      // already reports 1, 6 or 7. Elsewhere the wizard runs its own timed purge.
      if (calvon) {
        if (chamber != 1 && chamber != 6 && chamber != 7) {
          Instructions.Text += "\r\nExtended Purge and Seal. . .";
          if (!purge(11)) return;
        }
      } else if (chamber == 6 || chamber == 7 || (chamber == 3 && ExtendedPurgeDone)) {
        Instructions.Text += "\r\nChamber status indicates no need for an Extended Purge and Seal. . .";
      } else {
        StartExtendedPurge();
      }
    } else {
      // An unusable reading is treated as 760 so that it never counts as sealed. For code 3, p =
      // 15 needs no purge, while p = 760 is purged unless an extended purge has completed.
      double p = hw.Pressure();
      if (IsUnset(p) || !std::isfinite(p) || p <= 0) p = 760;
      const bool sealed = chamber == 1 || chamber == 4 || chamber == 6 || chamber == 7 ||
                          (chamber == 3 && (p <= 20 || ExtendedPurgeDone));
      if (!sealed) {
        Instructions.Text += "\r\nPurging sample chamber. . .";
        if (!purge(1)) return;
      }
    }
    go(7);
    return;
  }
  // The oven needs high vacuum.
  if (chamber == 6 || chamber == 7) {
    go(calvon ? 16 : 7);
  } else if (chamber == 1) {
    hiVac();
    go(calvon ? 16 : 7);
  } else {
    Instructions.Text += "\r\nPurging sample chamber, please wait. . .";
    // On a non-Calvon platform with code 4, no purge command is sent; state 15 then waits for the
    // chamber code either way.
    if (calvon || chamber != 4) {
      if (!purge(1)) return;
    }
    go(15);
  }
}

// OvenCheckHeaterStick returns 0 for success, 1 for a likely unplugged stick and anything else for
// an oven error. The 1 s wait shows the result, and a Cancel during it (Visible false) ends with
// false. On Calvon the oven start is left to state 16, after the chamber reports code 7.
bool TfrmInstallwizard::HeaterStickAndOvenStart() {
  const int32_t r = OvenCheckHeaterStick();
  std::string result = "Success";
  if (r == 1) {
    result = "Heater stick unplugged";
    ShowStatus(1, result);
    WizardWarning("The heater stick may be unplugged.  Please check connections.");
  } else if (r != 0) {
    result = "Failure - Oven error";
    ShowStatus(2, result);
    WizardWarning("An error has occurred, or the stick may be unplugged.");
  }
  Instructions.Text += "\r\nHeater test: " + result;
  WaitMs(1000);
  if (r != 0 || !Visible) return false;
  if (!IsCalvon()) {
    if (OvenStartUp(false) != 0) {
      OvenShutDown();
      ShowStatus(2, "Error starting oven, cannot continue.");
      WizardWarning("There was a problem starting the oven.  The unit has been shut down.");
      return false;
    }
  }
  WaitMs(2000);
  return true;
}
