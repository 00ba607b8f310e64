#pragma once
#include <string>
#include <vector>

#include "config/coil_config.h"
#include "config/data_map.h"
#include "config/module_config.h"
#include "config/motor_config.h"
#include "config/oven_config.h"
#include "files/log_test_fixture.h"

// An installed option (ORVX II variant, nothing simulated) with an empty calibration folder, fresh
// calibration records and recorded status lines and message boxes.
class TCalibrationFixture : public TLogFixture {
 protected:
  void SetUp() override {
    TLogFixture::SetUp();
    gPaths.CalibrationFolder = gPaths.OptionFolder / "Calibration/";
    std::filesystem::create_directories(gPaths.CalibrationFolder);
    gSettings.CoilSerial = "C100";
    gSettings.MotorSerial = "M200";
    gSettings.OvenSerial = "V300";
    ResetRecords(false);
  }

  void TearDown() override {
    ResetRecords(false);
    TLogFixture::TearDown();
  }

  static void ResetRecords(bool nimb) {
    CoilCal.Reset(nimb);
    ModCal.Reset();
    MotorCal.Reset();
    OvenCal.Reset();
    gInUse.Reset();
    gCoilDefaults = TCoilDefaults{};
    ResetDataMaps();
    SetScanTableBuilder({});
  }

  void UseNimb() {
    gOption.NimbVariant = 1;
    gOption.ProductName = "NIMB";
    gOption.ProductKey = "NIMB";
    ResetRecords(true);
  }

  void WriteCalibrationFile(const std::string& name, const std::string& text) {
    WriteWholeFile(gPaths.CalibrationFolder / name, text);
  }

  // Status lines of level 1 and above (warnings and errors), in order.
  static std::vector<std::string> Warnings() {
    std::vector<std::string> out;
    for (const auto& r : StatusHistory())
      if (r.LevelNumber >= 1) out.push_back(r.Text);
    return out;
  }

  static bool HasStatus(int32_t level, const std::string& text) {
    for (const auto& r : StatusHistory())
      if (r.LevelNumber == level && r.Text == text) return true;
    return false;
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& b : Boxes) out.push_back(b.Text);
    return out;
  }
};
