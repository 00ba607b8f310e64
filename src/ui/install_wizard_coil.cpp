// The configure procedure: the coil set's serial, its calibration load and the system test.
#include <filesystem>

#include "bus/motion_owner.h"
#include "common/message_box.h"
#include "config/install_folders.h"
#include "config/key_file.h"
#include "config/module_config.h"
#include "config/settings.h"
#include "files/log_stamp.h"
#include "files/status.h"
#include "locate/motor_positioning.h"
#include "measure/run_requests.h"
#include "option/option_globals.h"
#include "platform/responder.h"
#include "ui/install_wizard.h"
#include "ui/install_wizard_hardware.h"

namespace {

// A failed restart always shows a status warning. The message box is added only when warnOnly is
// false, as for a newly loaded coil; a reload of the same serial only warns in the status line.
void RestartThermometer(bool warnOnly) {
  if (WizardHardware().RestartThermometer() == 0) return;
  ShowStatus(1, "Unable to initialize ORVX thermometer.  Using system thermometer.");
  if (!warnOnly) WizardWarning("Unable to initialize ORVX thermometer.\n\rUsing system thermometer.");
}

}  // namespace

// The trimmed field is compared with the stored serial. A new serial needs an existing calibration
// file; on success it becomes the setting, the in-use coil and the settings-file entry. If loading
// fails, the old serial is restored and reloaded, but false is still returned so the page stays.
// An unchanged serial is just reloaded.
bool TfrmInstallwizard::NextCoilset() {
  TWizardHardware& hw = WizardHardware();
  const std::string serial = WizardTrimmed(CoilSerial.Text);
  const std::string old = gSettings.CoilSerial;
  bool loaded = false;
  if (serial != old) {
    // One spelling of the coil file's name, found case-blind, for the new serial and the reload.
    const std::filesystem::path file = FindFileCaseBlind(CoilFileName(serial));
    std::error_code ec;
    // An empty serial is refused before any file check can matter.
    if (serial.empty() || !std::filesystem::is_regular_file(file, ec)) {
      ShowStatus(1, "Unable to find coilset calibration file: " + file.string());
      WizardWarning("Unable to find coilset calibration file:\r\n" + file.string());
      return false;
    }
    ShowStatus(0, "Loading new coilset calibration, Serial No. " + serial);
    if (hw.LoadCoil(file) == 0) {
      hw.ApplyCoilRatios();
      ShowStatus(0, "Initializing coil thermometer, please wait...");
      RestartThermometer(false);
      gSettings.CoilSerial = serial;
      gInUse.InUseCoil = serial;
      ShowStatus(0, "Setting new coil as default in the OrvxII.ini file.");
      // The time of the change is stored after the ';' in the same entry.
      WriteSettingsKey("COIL SERIAL", serial + " ; modified " + NowDateTimeText());
      loaded = true;
    } else {
      CoilSerial.Text = old;
      ShowStatus(2, "Could not load new coilset calibration, reloading previous calibration.");
      WizardWarning("Could not load new coilset calibration, reloading previous calibration.");
      if (hw.LoadCoil(FindFileCaseBlind(CoilFileName(old))) == 0) hw.ApplyCoilRatios();
    }
  } else {
    ShowStatus(0, "Loading coilset calibration, Serial No. " + serial);
    if (hw.LoadCoil(FindFileCaseBlind(CoilFileName(serial))) == 0) {
      hw.ApplyCoilRatios();
      RestartThermometer(true);
      loaded = true;
    }
  }
  if (!loaded) {
    // The coil page stays: nothing new was loaded, so there is nothing to test.
    ShowStatus(1, "Invalid coilset calibration file, no testing was done.");
    TestResults.Text = "Invalid coilset calibration file, no testing was done.";
    TestAgainButton.Enabled = false;
    return false;
  }
  TestAgainButton.Enabled = true;
  return true;
}

// On nimb systems no hardware is tested and the configuration counts as successful. Otherwise each
// result line is appended to TestResults and mirrored to the status line.
void TfrmInstallwizard::TestRZMSystem() {
  if (gOption.IsNimb()) {
    TestResults.Text = "Coil Configuration Updated.";
    ShowStatus(0, "Coil Confituration Updated.");
    SystemTestOK = true;
    return;
  }
  TWizardHardware& hw = WizardHardware();
  TestResults.Text.clear();
  auto line = [this](const std::string& s, int32_t level) {
    TestResults.Text += (TestResults.Text.empty() ? "" : "\r\n") + s;
    ShowStatus(level, s);
  };
  line("Testing...", 0);
  const bool coilOk = hw.CoilSetResponds();
  line(coilOk ? "Coilset OK" : "Coilset Test Failed", coilOk ? 0 : 2);
  line("Testing Motor", 0);
  // travel starts at 1, so a refused lease is reported as "Motor Test Failed" after the refusal
  // line.
  int32_t travel = 1;
  {
    const TMotionLease lease(TMotionTask::kTravelCheck);
    if (lease.Held()) {
      MotorBusy_ = true;
      LocateAbort = false;
      travel = hw.CalibrateTravel(false);
      MotorBusy_ = false;
    } else {
      line(MotionRefusal(TMotionTask::kTravelCheck), 1);
    }
  }
  const bool motorOk = travel == 0;
  if (travel == kTravelCancelled)
    line("Motor test was cancelled", 1);
  else
    line(motorOk ? "Motor Limits Found OK" : "Motor Test Failed", motorOk ? 0 : 2);
  // The system test passes only when both the coil set and the motor passed; a cancelled motor
  // test counts as failed.
  SystemTestOK = coilOk && motorOk;
  line("Testing completed", 0);
  // A Cancel during the travel calibration is deferred until here, after MotorBusy_ has been
  // cleared.
  if (CloseAfterBusy_) CloseWizard();
}
