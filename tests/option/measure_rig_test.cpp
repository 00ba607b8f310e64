// AC and DC runs over the real CAN library with its module rig, started by sequence steps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/motor_config.h"
#include "locate/locate_thread.h"
#include "locate/sample_position.h"
#include "measure/run_progress.h"
#include "option_fixture.h"

namespace {

// The CAN library's rig serves one bus per process and reads its settings once: these are the ones
// every rig test of this programme gives (bus, time scale, the sample 28.3 mm above the bottom stop).
constexpr double kScale = 5;
constexpr double kSampleAt = 28.3;

class TRunsOnRig : public TOptionFixture {
 protected:
  void TearDown() override {
    ResetSamplePosition();
    // The steps ran inside a host sequence and the measurement thread may still be finishing its pass:
    // the removal asks about both, and a No would leave the option (and its thread) installed.
    Host.MacroState = 0;
    Answers = {ui::kResultYes, ui::kResultYes};
    TOptionFixture::TearDown();
    EXPECT_EQ(gOption.OptionState.load(), -1) << "the option was not removed";
  }

  bool BringUp() {
    SetTimeScale(kScale);
    const std::filesystem::path lib = std::filesystem::path(ORVX_LIB_DIR) / "libcancomm.so";
    setenv("ORVX_CAN_LIBRARY", lib.c_str(), 1);
    setenv("ORVX_CAN_RIG", "1", 1);
    setenv("ORVX_CAN_CHANNEL", "virtual:bring-up-rig", 1);
    setenv("ORVX_CAN_RIG_TIME_SCALE", "5", 1);
    setenv("ORVX_CAN_RIG_SAMPLE_MM", "28.3", 1);
    std::filesystem::create_directories(Dir.Path() / "base" / "VxGlacio" / "ORVXII" / "System");
    UsePlatform("glacio");
    Answers = {ui::kResultOK};
    Install(0);
    const bool settled = PumpUntil([&] {
      return StatusShown(gOption.ProductName + " Ready") || StatusShown(gOption.ProductName + " Not Ready");
    });
    for (const char* name : {"ORVX_CAN_LIBRARY", "ORVX_CAN_RIG", "ORVX_CAN_CHANNEL",
                             "ORVX_CAN_RIG_TIME_SCALE", "ORVX_CAN_RIG_SAMPLE_MM"})
      unsetenv(name);
    return settled && StatusShown(gOption.ProductName + " Ready");
  }

  // Pumps the UI loop until `done`, bounded in real time far above what a run here takes.
  template <class Done>
  bool PumpUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (std::chrono::steady_clock::now() < end) {
      ui::ProcessMessages();
      if (done()) return true;
      ui::WaitForWork(50);
    }
    return false;
  }

  // Runs one step as the host does, within a running sequence, and waits until it lets the sequence go.
  int32_t Step(const std::string& keyword, const std::string& params) {
    int32_t v = 1;
    Option.RunSequenceMeasurement(Host.HMeasureOf(keyword), params, v);
    EXPECT_TRUE(PumpUntil([&] { return Host.Holdoff == 0; })) << keyword << " still holds the sequence";
    return v;
  }
};

TEST_F(TRunsOnRig, AcAndDcRunsGivePositiveMomentsForTheRigSample) {
  ASSERT_TRUE(BringUp());
  // The sample sits at the coil centre when the carriage stands at its height.
  TLocateRequest specify;
  specify.Type = kLocateSpecify;
  specify.Location = MotorCal.MinPosition + kSampleAt;
  const uint64_t id = RequestLocate(specify);
  ASSERT_NE(id, 0u);
  TLocateResult located;
  ASSERT_TRUE(PumpUntil([&] { return WaitForLocate(id, 10, located); }));
  ASSERT_EQ(located.Result, 0);

  Host.MacroState = 1;
  Host.Chamber = 1;  // purged and sealed: measurements are allowed
  ResetRunProgress();
  EXPECT_EQ(Step("ORV2AC", "0 1 2 0 1 1 0 1 100 1  1 1 \"Amp 5\" \"Frq 1000\" \"A/C,0,0,0,0\""), 0);
  EXPECT_EQ(Step("ORV2AD", "0 1 0 2 40 1 2 1 1 \"A/C,0,0,0,0\""), 0);

  // The rig's sample follows the field with a floor: at the rig's 0 Oe its moment is positive.
  std::vector<TRunProgress> ac, dc;
  for (const auto& p : RunProgressSince(0)) (p.Kind == "AC" ? ac : dc).push_back(p);
  std::string statuses;
  for (const auto& r : StatusHistory()) statuses += r.Text + "\n";
  ASSERT_EQ(ac.size(), 2u) << statuses;
  ASSERT_EQ(dc.size(), 2u) << statuses;
  for (const auto& p : ac) {
    EXPECT_TRUE(p.Valid) << FormatRunProgress(p);
    EXPECT_GT(p.Moment, 0) << FormatRunProgress(p);
  }
  for (const auto& p : dc) {
    EXPECT_TRUE(p.Valid) << FormatRunProgress(p);
    EXPECT_GT(p.Moment, 0) << FormatRunProgress(p);
  }
}

}  // namespace
