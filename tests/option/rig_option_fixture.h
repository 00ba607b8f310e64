#pragma once
// The option installed on Glacio over the real CAN library with its module rig.
//
// The CAN library stays loaded for the whole process and its rig serves one bus and reads its settings
// once, when it starts: every rig test of a programme gives the same ones. The rig's motor runs at the
// option's time scale, so it moves as fast as the option's waits and time-outs pass; the scale is low
// enough that a reading of the module and the position read just before it are micrometres apart on a
// scan even on a loaded machine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/motor_config.h"
#include "locate/locate_thread.h"
#include "locate/sample_position.h"
#include "option/option_fixture.h"

class TOptionOnRig : public TOptionFixture {
 protected:
  static constexpr double kScale = 5;
  static constexpr double kSampleAt =
      28.3;  // mm above the bottom stop, the motor's origin after the bring-up

  void TearDown() override {
    ResetSamplePosition();
    // Steps run inside a host sequence and the measurement thread may still be finishing its pass: the
    // removal asks about both, and a No would leave the option (and its thread) installed.
    Host.MacroState = 0;
    Answers = {ui::kResultYes, ui::kResultYes};
    TOptionFixture::TearDown();
    EXPECT_EQ(gOption.OptionState.load(), -1) << "the option was not removed";
  }

  // Installs over the rig (bus `channel`, option and rig at time scale `scale`) and pumps until the
  // bring-up shows Ready or Not Ready; false when it shows neither in time.
  bool InstallOnRig(const char* channel, double scale = kScale) {
    SetTimeScale(scale);
    const std::filesystem::path lib = std::filesystem::path(ORVX_LIB_DIR) / "libcancomm.so";
    EXPECT_TRUE(std::filesystem::exists(lib)) << "the CAN library is built with the tests: " << lib;
    setenv("ORVX_CAN_LIBRARY", lib.c_str(), 1);
    setenv("ORVX_CAN_RIG", "1", 1);
    setenv("ORVX_CAN_CHANNEL", channel, 1);
    setenv("ORVX_CAN_RIG_TIME_SCALE", std::to_string(scale).c_str(), 1);
    setenv("ORVX_CAN_RIG_SAMPLE_MM", "28.3", 1);
    std::filesystem::create_directories(Dir.Path() / "base" / "VxGlacio" / "ORVXII" / "System");
    UsePlatform("glacio");
    Answers = {ui::kResultOK};
    Install(0);
    const bool settled =
        PumpUntil([&] { return IsReady() || StatusShown(gOption.ProductName + " Not Ready"); });
    for (const char* name : {"ORVX_CAN_LIBRARY", "ORVX_CAN_RIG", "ORVX_CAN_CHANNEL",
                             "ORVX_CAN_RIG_TIME_SCALE", "ORVX_CAN_RIG_SAMPLE_MM"})
      unsetenv(name);
    return settled;
  }

  bool IsReady() const { return StatusShown(gOption.ProductName + " Ready"); }

  // Moves the carriage so that the rig's sample sits at the coil centre; true when the locate succeeded.
  bool CentreSample() {
    TLocateRequest specify;
    specify.Type = kLocateSpecify;
    specify.Location = MotorCal.MinPosition + kSampleAt;
    const uint64_t id = RequestLocate(specify);
    TLocateResult located;
    return id != 0 && PumpUntil([&] { return WaitForLocate(id, 10, located); }) && located.Result == 0;
  }

  // Pumps the UI loop until `done`, bounded in real time far above what a run here takes.
  template <class Done>
  bool PumpUntil(Done done, int seconds = 240) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      ui::ProcessMessages();
      if (done()) return true;
      ui::WaitForWork(50);
    }
    return false;
  }

  std::string Statuses() const {
    std::string s;
    for (const auto& r : StatusHistory()) s += r.Text + "\n";
    return s;
  }
};
