// Faults on the module rig while a counted DC or AC run is under way: the reaction the
// option defines for each, one release of the sequence hold, and whole rows up to the fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bus/can_link.h"
#include "config/motor_config.h"
#include "files/current_datafile.h"
#include "locate/locate_thread.h"
#include "locate/sample_position.h"
#include "measure/offline_reset.h"
#include "measure/run_progress.h"
#include "option/option_fixture.h"
#include "option/rig_control_client.h"

namespace {

constexpr int32_t kModuleNode = 22;

// The bus, time scale and sample place of the CAN library's one rig in this programme.
constexpr double kScale = 5;
constexpr double kSampleAt = 28.3;

class TFaultsOnRig : public TOptionFixture {
 protected:
  void TearDown() override {
    RigControl("22 clear;10 clear");  // the rig outlives the test
    ResetSamplePosition();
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
    setenv("ORVX_CAN_CHANNEL", "virtual:faults-rig", 1);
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
    if (!settled || !StatusShown(gOption.ProductName + " Ready")) return false;
    // The sample sits at the coil centre when the carriage stands at its height.
    TLocateRequest specify;
    specify.Type = kLocateSpecify;
    specify.Location = MotorCal.MinPosition + kSampleAt;
    const uint64_t id = RequestLocate(specify);
    TLocateResult located;
    if (id == 0 || !PumpUntil([&] { return WaitForLocate(id, 10, located); }) || located.Result != 0)
      return false;
    // The rig's module averages in real time: the runs go at the hardware's pace, so that a point is
    // not late by the clock's scale.
    SetTimeScale(1);
    return true;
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

// A restart as the module's own reset command does it: confirmation, then boot-up with power-on values.
void RestartModule() {
  const uint32_t key = kModuleResetKey;
  const uint8_t bytes[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                            static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)};
  TCAN::WriteSDO(kModuleNode, 0x5FFF, 1, 4, bytes, 4);
}

struct TFaultCase {
  const char* Name;
  const char* Keyword;                // the run's step: "ORV2AD" (DC) or "ORV2AC" (AC)
  const char* Fault;                  // rig command, or "restart"
  std::vector<std::string> Reaction;  // status lines that must be shown
  bool Completes;                     // a DC run goes on to its end and reports it complete
};

// Four counted DC points of 1 s (the library's SDO time-out is 1 s, so "delay 1500" is beyond it).
const char* const kDc = "0 1 0 2 40 1 4 1 1 \"A/C,0,0,0,0\"";
// Forty AC points of 1000 cycles at 1 kHz.
const char* const kAc = "0 1 40 0 1 1 0 1 1000 1  1 1 \"Amp 5\" \"Frq 1000\" \"A/C,0,0,0,0\"";
const std::string kDspFault =
    "ORVX module DSP card missing fault detected! Measuring stopped!. Option must be restarted.";
const std::string kMotorFault =
    "Motor following error fault detected! Measuring stopped!. Option must be restarted.";
const std::string kNoResults = "Unable to read results from module, measure cancelled";

class TRunFault : public TFaultsOnRig, public ::testing::WithParamInterface<TFaultCase> {};

TEST_P(TRunFault, ReactsReleasesTheHoldOnceAndKeepsWholeRows) {
  const TFaultCase& c = GetParam();
  ASSERT_TRUE(BringUp()) << Statuses();
  Host.MacroState = 1;
  Host.Chamber = 1;
  ResetRunProgress();
  const std::string file = CurrentDataFileName();
  const size_t rowsBefore = DataFileRows(file).size();
  const size_t releasesBefore = Host.CountCalls("SetHoldoffState 0");

  int32_t v = 1;
  const bool dc = std::string(c.Keyword) == "ORV2AD";
  Option.RunSequenceMeasurement(Host.HMeasureOf(c.Keyword), dc ? kDc : kAc, v);
  // The fault comes once the first point is in the file.
  ASSERT_TRUE(PumpUntil([&] { return !RunProgressSince(0).empty() || Host.Holdoff == 0; })) << Statuses();
  ASSERT_NE(Host.Holdoff, 0) << "the run ended before the fault\n" << Statuses();
  if (std::string(c.Fault) == "restart")
    RestartModule();
  else
    ASSERT_EQ(RigControl(c.Fault), 0);

  ASSERT_TRUE(PumpUntil([&] { return Host.Holdoff == 0; })) << "the run still holds the sequence\n"
                                                            << Statuses();
  // Let whatever the run still posts arrive: a second release would show here.
  PumpUntil([] { return false; }, 3);
  RigControl("22 clear;10 clear");
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0") - releasesBefore, 1u) << Statuses();
  for (const auto& line : c.Reaction) EXPECT_TRUE(StatusShown(line)) << line << "\n" << Statuses();
  // The AC run ends with "Measuring completed" however it ends; the DC run reports only a whole run.
  if (dc) {
    EXPECT_EQ(StatusShown("Measurement Complete."), c.Completes) << Statuses();
  }

  // Every row in the file is whole: as many cells as the column titles, and the first row written.
  const auto rows = DataFileRows(file);
  ASSERT_GT(rows.size(), rowsBefore) << Statuses();
  const auto cells = [](const std::string& r) { return std::count(r.begin(), r.end(), ','); };
  for (size_t i = rowsBefore; i < rows.size(); ++i)
    EXPECT_EQ(cells(rows[i]), cells(rows[rowsBefore])) << "row " << i << ": " << rows[i];
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TRunFault,
    ::testing::Values(
        TFaultCase{"DcNoFault", "ORV2AD", "22 clear", {}, true},
        // Every later point fails and is written with its status; the run ends after its count.
        TFaultCase{"DcModuleSilent", "ORV2AD", "22 silent", {kNoResults}, false},
        TFaultCase{"DcModuleAbortsEverything", "ORV2AD", "22 abort -1 -1 0x08000000", {kNoResults}, false},
        TFaultCase{"DcModuleAnswersLate", "ORV2AD", "22 delay 1500", {kNoResults}, false},
        TFaultCase{"DcDspFault", "ORV2AD", "22 emergency {14,0}", {kDspFault}, false},
        TFaultCase{"DcMotorFault", "ORV2AD", "10 emergency {8,1}", {kMotorFault}, false},
        // The restarted module no longer measures: one point times out, the run starts it again.
        TFaultCase{"DcModuleRestarts",
                   "ORV2AD",
                   "restart",
                   {"Timeout on waiting for measure completion, measure cancelled"},
                   true},
        TFaultCase{"AcDspFault", "ORV2AC", "22 emergency {14,0}", {kDspFault}, false},
        TFaultCase{"AcMotorFault", "ORV2AC", "10 emergency {8,1}", {kMotorFault}, false}),
    [](const ::testing::TestParamInfo<TFaultCase>& i) { return std::string(i.param.Name); });

}  // namespace
