/*
 * Shared setup for calibration loading tests. Two helpers return module and motor calibration
 * memories as section:key=value lines. TCalibrationFixture builds on the log fixture: each test
 * gets an existing, empty calibration folder, fixed coil, motor and oven serials, and freshly
 * reset calibration records. SetUp and TearDown both reset every record, so no test sees values
 * left by another. UseNimb switches the option to the Nimb variant and resets again with that
 * variant's defaults. Warnings, HasStatus and BoxTexts read back the status history and recorded
 * message boxes that the loaders write.
 */
#pragma once
#include <string>
#include <vector>

#include "config/coil_config.h"
#include "config/data_map.h"
#include "config/module_config.h"
#include "config/motor_config.h"
#include "config/oven_config.h"
#include "files/log_test_fixture.h"

// Complete calibration memories of a measurement module and a motor, as the modules report them.
inline std::vector<std::string> OrvxMemory() {
  std::vector<std::string> m = {
      "HEADER:DEVICE_NAME=ORVX II Module", "HEADER:PART_NUMBER=4096-100",
      "HEADER:SERIAL_NUMBER=OX1234",       "Calibration:MinAmplitude=0.1",
      "Calibration:MaxAmplitude=17",       "CALIBRATION:SYS_GAIN=1.02",
      "CALIBRATION:SYSTEM_ROLL=2.5E7",     "CALIBRATION:SYS_DELAY=1E-6",
      "CALIBRATION:SYS_GAIN_CH2=0.98",     "CALIBRATION:SYS_ROLL_CH2=3E7",
      "CALIBRATION:SYS_DELAY_CH2=2E-6",    "CALIBRATION:MIN_ADC_SIGNAL=5E-9",
      "CurrentDriveCal:DCGain=1",          "CurrentDriveCal:Freq3dB=50000",
  };
  // Adds nine gain-stage entries, three items for each of the three gains, all set to 1; for
  // example Ch1Gain10Cal:QFact=1.
  for (const char* g : {"1", "10", "100"})
    for (const char* item : {"DCGain", "Freq3dB", "QFact"})
      m.push_back(std::string("Ch1Gain") + g + "Cal:" + item + "=1");
  return m;
}

inline std::vector<std::string> MotorMemory() {
  return {"HEADER:DEVICE_NAME=Motor Module",
          "HEADER:PART_NUMBER=4096-200",
          "HEADER:SERIAL_NUMBER=MT0815",
          "CALIBRATION:CALIB_FREQ=40",
          "LIMITS:CURRENT_MAX=4",
          "LIMITS:CURRENT_AC=3",
          "LIMITS:DZ_MIN=31",
          "LIMITS:DZ_MAX=74",
          "LIMITS:Z_MIN=1",
          "LIMITS:Z_MAX=64",
          "LIMITS:VEL_MIN=0.5",
          "LIMITS:FREQ_MIN=1",
          "LIMITS:FREQ_MAX=90",
          "SCAN:VELOCITY=2.5",
          "SCAN:ACAMPLITUDE=10",
          "SCAN:ACFREQUENCY=100",
          "SCAN:ACDURATION=0.1",
          "SCAN:DCAMPLITUDE=1",
          "SCAN:DCFREQUENCY=40",
          "SCAN:DCCYCLES=4",
          "SCAN:RANGE=45",
          "TOUCHDOWN:VELOCITY=7",
          "TOUCHDOWN:OFFSET=1.5",
          "TOUCHDOWN:SLOW=1.25",
          "TOUCHDOWN:AMPLITUDE=0.1",
          "TOUCHDOWN:FREQUENCY=40",
          "TOUCHDOWN:CURRENT_MAX=0.5",
          "HOME:VELOCITY=30",
          "HOME:AMPLITUDE=0.1",
          "HOME:FREQUENCY=40",
          "HOME:CURRENT_MAX=0.5",
          "DEFAULT:VELOCITY=12",
          "AMPLSERVO:MAXAMPL=4",
          "PID:KP=6",
          "PID:TD=0.1",
          "PID:TI=0.1655",
          "PID:GAMMA=0.03",
          "PID:ILIMIT=0.5",
          "MM_ALARMS:ENCODERALARM=0"};
}

// An installed option (ORVX II variant, nothing simulated) with an empty calibration folder, fresh
// calibration records and recorded status lines and message boxes.
class TCalibrationFixture : public TLogFixture {
 protected:
  void SetUp() override {
    TLogFixture::SetUp();
    // The option folder comes from the log fixture. The calibration folder lies under it and is
    // created here, so later file writes succeed.
    gPaths.CalibrationFolder = gPaths.OptionFolder / "Calibration/";
    std::filesystem::create_directories(gPaths.CalibrationFolder);
    gSettings.CoilSerial = "C100";
    gSettings.MotorSerial = "M200";
    gSettings.OvenSerial = "V300";
    // false asks for the non-Nimb defaults; UseNimb passes true.
    ResetRecords(false);
  }

  void TearDown() override {
    // Records are global, so they are reset before the base TearDown; otherwise values would carry
    // into later tests.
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
    // An empty builder removes any scan table callback a test installed.
    SetScanTableBuilder({});
  }

  void UseNimb() {
    // The variant and product names are set first, then the records are reset with the Nimb
    // defaults. After this, FileName in the coil tests picks the NIMBCOIL- prefix.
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
    // Level 0 lines are progress notes such as the loading message, so only levels 1 and above
    // count.
    for (const auto& r : StatusHistory())
      if (r.LevelNumber >= 1) out.push_back(r.Text);
    return out;
  }

  // Matches level and text exactly; returns false when the history is empty.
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
