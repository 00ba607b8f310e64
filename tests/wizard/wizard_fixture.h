#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "config/coil_config.h"
#include "config/install_folders.h"
#include "config/module_config.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/current_datafile.h"
#include "files/status.h"
#include "locate/sample_position.h"
#include "measure/run_requests.h"
#include "option/option_globals.h"
#include "platform/responder.h"
#include "platform/ui_loop.h"
#include "support/temp_dir.h"
#include "temperature/oven_access.h"
#include "ui/install_wizard.h"
#include "ui/install_wizard_hardware.h"

// The platform and the motor as the wizard sees them: a chamber whose status the test sets, commands
// recorded, a transport that goes where it is sent (or stops at the bottom stop while the rod is in).
struct TFakeRig {
  double Temperature = 300;
  int32_t TempStatus = 1;
  int32_t ChamberStatus = 2;
  double Pressure = 760;
  double Field = 100;
  bool HiVac = false;
  int32_t ChamberResult = 0;
  std::vector<int32_t> ChamberCommands;
  std::vector<std::string> PlatformCommands;
  std::vector<double> TemperatureSets;
  // Motor.
  double Position = 0;
  double DownStop = -10;  // where a move down ends: below the bottom stop when the rod is out
  int32_t MoveResult = 0;
  std::vector<double> MoveTargets;
  bool MotorOff = false;
  int32_t TouchdownResult = 0;
  double TouchdownCenter = 31.5;
  int32_t CalibrateResult = 0;
  int32_t Touchdowns = 0, Calibrations = 0;
  std::function<void()> DuringMotor;  // runs inside a move, touchdown or scan (a Cancel press)
  // Scan.
  int32_t ScanResult = kScanOk;
  double ScanCenter = 40, ScanOffset = 12;
  bool ScanMarginal = false;
  // Coil set.
  std::vector<std::string> LoadedCoils;
  int32_t LoadResult = 0;
  int32_t ThermometerResult = 0;
  bool CoilResponds = true;

  void Install() {
    TWizardHardware& h = WizardHardware();
    h.SystemData = [this](TFields& rec) {
      rec.fill(0);
      rec[kFieldStatusWord] = TempStatus + ChamberStatus * 65536.0;
      rec[kFieldTemperature] = Temperature;
      return 0;
    };
    h.Chamber = [this](int32_t c) {
      ChamberCommands.push_back(c);
      return ChamberResult;
    };
    h.Pressure = [this] { return Pressure; };
    h.SetTemperature = [this](double k) {
      TemperatureSets.push_back(k);
      return 0;
    };
    h.PlatformCommand = [this](const std::string& c) {
      PlatformCommands.push_back(c);
      return false;
    };
    h.Field = [this] { return Field; };
    h.ChamberHiVac = [this] { return HiVac; };
    h.MotorAmplitudeZero = [] {};
    h.MotorVelocityLimit = [](double) {};
    h.MoveMotor = [this](double, double target) {
      MoveTargets.push_back(target);
      if (DuringMotor) DuringMotor();
      Position = target < 0 ? DownStop : target;
      return LocateAbort.load() ? 1 : MoveResult;
    };
    h.MotorPosition = [this] { return Position; };
    h.MotorOff = [this] { MotorOff = true; };
    h.MotorSimulated = [] { return false; };
    h.Touchdown = [this](double& c) {
      ++Touchdowns;
      if (DuringMotor) DuringMotor();
      c = TouchdownCenter;
      return LocateAbort.load() ? 1 : TouchdownResult;
    };
    h.CalibrateTravel = [this](bool) {
      ++Calibrations;
      return CalibrateResult;
    };
    h.CenterScan = [this](double& c, double& o, const TScanRequest&, TScanOutcome& out) {
      if (DuringMotor) DuringMotor();
      if (LocateAbort.load()) return static_cast<int32_t>(kScanCancelled);
      out.Marginal = ScanMarginal;
      if (ScanResult == kScanOk) c = ScanCenter, o = ScanOffset;
      return ScanResult;
    };
    h.LoadCoil = [this](const std::filesystem::path& f) {
      LoadedCoils.push_back(f.filename().string());
      return LoadResult;
    };
    h.ApplyCoilRatios = [] {};
    h.RestartThermometer = [this] { return ThermometerResult; };
    h.CoilSetResponds = [this] { return CoilResponds; };
  }
};

// A wizard on the Glacio platform (no oven unless a test sets the hooks), the clock 1000 times real
// time, the registry and settings in a temporary folder; every message box recorded and answered by
// `Answer` (OK / Yes unless a test changes it).
class TWizardFixture : public ::testing::Test {
 protected:
  TTempDir Dir;
  TFakeRig Rig;
  std::unique_ptr<TfrmInstallwizard> W;
  std::vector<std::string> Boxes;
  int32_t Answer = ui::kResultOK;

  void SetUp() override {
    ui::MarkUiThread();
    setenv("ORVX_REGISTRY_DIR", (Dir.Path() / "registry").c_str(), 1);
    gOption.Reset();
    gOption.PlatformKind = kPlatformGlacio;
    gOption.OnlineState = 0;
    gOption.OptionState = 0;  // installed: status lines have their effect
    gPaths.Reset();
    gPaths.BaseFolder = Dir.Path();
    gPaths.CalibrationFolder = Dir.Path() / "Calibration" / "";
    std::filesystem::create_directories(gPaths.CalibrationFolder);
    gPaths.SettingsFileName = Dir.Path() / "orvxII.ini";
    WriteWholeFile(gPaths.SettingsFileName, "COIL SERIAL = 11\r\n");
    gSettings.Reset(false);
    gSettings.CoilSerial = "11";
    CoilCal.Reset(false);
    MotorCal.Reset();
    ModCal.Reset();
    gInUse.Reset();
    ResetSamplePosition();
    LocateAbort = false;
    SetCurrentDataFileName("");
    gOvenAccess = {};
    ClearStatusHistory();
    SetTimeScale(1000);
    Rig.Install();
    ui::SetMessageResponder([this](const std::string& text, int32_t, int32_t buttons) -> int32_t {
      Boxes.push_back(text);
      if (buttons == ui::kButtonsYesNo) return Answer == ui::kResultOK ? ui::kResultYes : Answer;
      return buttons == ui::kButtonsOK ? ui::kResultOK : Answer;
    });
    W = std::make_unique<TfrmInstallwizard>();
  }
  void TearDown() override {
    W.reset();
    ResetWizardHardware();
    gOvenAccess = {};
    ui::SetMessageResponder({});
    SetTimeScale(1);
    LocateAbort = false;
    ResetSamplePosition();
    gOption.Reset();
    ui::DropPending();
    unsetenv("ORVX_REGISTRY_DIR");
  }

  void StartInstall() {
    W->WizardSetup_InstallSample();
    W->Show();
  }
  void Press(const std::string& caption) {
    std::string error;
    ASSERT_TRUE(W->PressButton(caption, &error)) << caption << ": " << error;
  }
  void Set(const std::string& caption, const std::string& value) {
    std::string error;
    ASSERT_TRUE(W->SetControlByCaption(caption, value, &error)) << caption << ": " << error;
  }
  bool StatusShown(const std::string& text) const {
    for (const auto& r : StatusHistory())
      if (r.Text == text) return true;
    return false;
  }
  // From the first page to the chamber in its flooding state with the transport up (state 9).
  void OpenChamber() {
    StartInstall();
    Press("Chamber");
    W->ChamberTick();  // 300 K: vent
    Rig.ChamberStatus = 9;
    W->ChamberTick();  // flooding: transport to the load position
    ASSERT_EQ(W->SampleChamberStat, 9);
  }
  // From the flooding chamber through the pages to the close page with an offset entered.
  void GoToClosePage(const std::string& offset = "30") {
    Press("Next");  // data-file page
    ASSERT_EQ(W->PageName(), "SampleInformation");
    Press("Next");  // location page
    Set("Sample Offset", offset);
    Press("Next");
    ASSERT_EQ(W->PageName(), "CloseChamber");
  }
};
