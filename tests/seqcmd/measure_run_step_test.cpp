/*
 * Runs the AC and DC measurement steps through SeqCmdRun against a fake host object and checks the
 * shared run request flags, the hold-off step numbers, the working run commands and the status
 * history. SetUp gives a sequence-running host, a centred sample, a readable field and nothing
 * measuring. It also counts calls to the run wake hook and speeds option time by 1000, so a wait
 * for a previous run to stop times out quickly. Refusal cases reset the fixture between cases with
 * TearDown and SetUp. The other tests cover stop steps, who releases the hold for continuous and
 * counted runs, how the working command keeps fields a short line omits, and adoption of a map
 * file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "config/data_map.h"
#include "config/settings.h"
#include "files/status.h"
#include "locate/sample_position.h"
#include "measure/recentre.h"
#include "measure/run_commands.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"
#include "option/host_services.h"
#include "option/option_globals.h"
#include "platform/host_object_factory.h"
#include "platform/ui_loop.h"
#include "seqcmd/seqcmd_dispatch.h"
#include "support/fake_host_object.h"

namespace {

// Counted and continuous AC and DC lines (the AC defaults with MeasureType 1 or 0).
const std::string kAcCounted = "0 1 1 0 1 3 0 1 100 1  1 1 \"Amp 5\" \"Frq 4000\"";
// The stop lines set the start/stop field to 1: the fourth number for AC and the third for DC, as
// the text tests' parses show.
const std::string kAcContinuous = "0 0 1 0 1 3 0 1 100 1  1 1 \"Amp 5\" \"Frq 4000\"";
const std::string kAcStop = "0 1 1 1 1 3 0 1 100 1  1 1 \"Amp 5\" \"Frq 4000\"";
// The seventh number, 3, is the repetition count that
// CountedStepLeavesTheHoldToTheRunWithItsStepNumber checks.
const std::string kDcCounted = "0 1 0 2 40 1 3 1 1";
const std::string kDcContinuous = "0 0 0 2 40 1 1 1 1";
const std::string kDcStop = "0 1 1 2 40 1 1 1 1";

// A Ready ORVX option on a host that runs a sequence (the holdoff goes to the fake host), a centred
// sample, a settled field, the chamber sealed, nothing measuring, default working commands.
class TMeasureRunStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::MarkUiThread();
    ui::DropPending();
    gOption.Reset();
    gOption.OptionState = 0;
    gOption.OnlineState = 0;
    gOption.PlatformKind = kPlatformCalvon;
    gSettings.Reset(false);
    DefaultDataFlags = 0;
    ResetRunRequests();
    ResetRunCommands();
    ResetRunCentreSettings();
    ResetDataMaps();
    ResetHoldoff();
    CenterPosition = 10.0;
    Host.ClearCalls();
    // The hold starts released on the host; a counted step must leave it at 1.
    Host.Holdoff = 0;
    Host.MacroState = 1;
    Host.Chamber = 2;
    // A call result of 0 with status 1 is a usable field reading. The refusal table breaks it with
    // status 13 or a failing call.
    Host.FieldResult = 0;
    Host.Field = 1000;
    Host.FieldStatus = 1;
    const auto table = Host.Table();
    RegisterHostObject(HostObjectIdentifier(kPlatformCalvon), &table);
    ASSERT_TRUE(CreateHostObjectFor(kPlatformCalvon));
    // Each run start wakes the measurement side once. Refusals must leave the count at 0.
    SetRunWakeHook([this] { ++Wakes; });
    SetTimeScale(1000);  // a previous run that never stops times out quickly
    ClearStatusHistory();
  }
  void TearDown() override {
    ReleaseHostObject();
    RegisterHostObject(HostObjectIdentifier(kPlatformCalvon), nullptr);
    ResetRunRequests();
    ResetRunCommands();
    ResetDataMaps();
    ResetHoldoff();
    ResetSamplePosition();
    // Restores real option time, so later tests do not time out early.
    SetTimeScale(1);
    gOption.Reset();
    ui::DropPending();
  }

  // Runs one step as the option does: the hold is set first. Returns that step's number.
  uint64_t Run(int32_t cls, const std::string& params) {
    // The returned step number is what counted runs must take over as their holdoff step.
    const uint64_t step = SetHoldoff(0.1);
    EXPECT_EQ(SeqCmdRun(cls, params), 0);
    return step;
  }

  static std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const auto& s : StatusHistory()) out.push_back(s.Text);
    return out;
  }
  static bool Shown(int32_t level, const std::string& text) {
    for (const auto& s : StatusHistory())
      if (s.LevelNumber == level && s.Text == text) return true;
    return false;
  }

  TFakeHostObject Host;
  std::atomic<int> Wakes{0};
};

struct TRefusal {
  const char* Name;
  int32_t Cls;
  std::function<void(TFakeHostObject&)> Arrange;
  int32_t Level;
  const char* Text;
};

TEST_F(TMeasureRunStepTest, EveryRefusalSaysWhyReleasesTheHoldOnceAndStartsNothing) {
  const TRefusal cases[] = {
      {"AC not centred", kClassAC, [](TFakeHostObject&) { CenterPosition = UnsetValue; }, 102,
       "The Sample must be centered before measuring."},
      {"AC in HiVac", kClassAC, [](TFakeHostObject& h) { h.Chamber = 6; }, 102,
       "Cannot start a measurement when the chamber is in HiVac."},
      {"AC previous run does not stop", kClassAC, [](TFakeHostObject&) { ACRunState = 1; }, 1,
       "Timeout waiting for previous measure to stop"},
      {"DC field status 13", kClassDC, [](TFakeHostObject& h) { h.FieldStatus = 13; }, 2,
       "No magnet field reading, cannot start the DC measurement."},
      {"DC field call fails", kClassDC, [](TFakeHostObject& h) { h.FieldResult = 1; }, 2,
       "No magnet field reading, cannot start the DC measurement."},
      {"DC not centred", kClassDC, [](TFakeHostObject&) { CenterPosition = UnsetValue; }, 2,
       "The Sample must be centered before measuring."},
      {"DC previous run does not stop", kClassDC, [](TFakeHostObject&) { MeasureState = 1; }, 1,
       "Timeout waiting for previous measure to stop"},
  };
  // Each case starts from a fresh fixture, because the Arrange lambdas set globals such as
  // CenterPosition, ACRunState and MeasureState.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    c.Arrange(Host);
    // Snapshots the working commands as file strings, so any field the refused line wrote would
    // show up as a difference.
    const std::string acBefore = ACRunCommand().GetFileString();
    const std::string dcBefore = DCRunCommand().GetFileString();
    // These lines differ from the defaults in many fields, so a refused step that still copied its
    // text would change the snapshot.
    Run(c.Cls, c.Cls == kClassAC ? "0 1 1 0 2 5 1 3 50 0  0 10 \"Amp 9\" \"Frq 77\"" : "0 1 0 4 33 2 5 0 10");
    EXPECT_TRUE(Shown(c.Level, c.Text)) << ::testing::PrintToString(Texts());
    // Every refusal releases the hold itself, exactly once, and leaves no step outstanding.
    EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
    EXPECT_EQ(CurrentHoldoffStep(), 0u);
    EXPECT_FALSE(ACStartRequest.load());
    EXPECT_FALSE(DCStartRequest.load());
    EXPECT_FALSE(ACHoldoffPending.load());
    EXPECT_EQ(Wakes.load(), 0);
    // The refused text never reaches the command a run may still be reading.
    EXPECT_EQ(ACRunCommand().GetFileString(), acBefore);
    EXPECT_EQ(DCRunCommand().GetFileString(), dcBefore);
  }
}

// With the override set, the field status of 13 that the refusal table turns into a refusal no
// longer blocks a DC start.
TEST_F(TMeasureRunStepTest, OverrideMagnetErrorStartsTheDcRunWithoutAFieldReading) {
  gSettings.OverrideMagnetError = 1;
  Host.FieldStatus = 13;
  Run(kClassDC, kDcCounted);
  EXPECT_TRUE(DCStartRequest.load());
}

TEST_F(TMeasureRunStepTest, StopStepWithNothingRunningSaysStoppingThenIdleAndReleases) {
  // Runs the AC stop line, then the DC stop line, each on a fresh fixture.
  for (const auto& [cls, line] : {std::pair{kClassAC, kAcStop}, std::pair{kClassDC, kDcStop}}) {
    SCOPED_TRACE(line);
    TearDown();
    SetUp();
    // Set beforehand, so the test can see that a stop clears the DC sequence wait.
    DCSequenceWaiting = true;
    Run(cls, line);
    const std::vector<std::string> want = {"Stopping Measurement", "Idle"};
    EXPECT_EQ(Texts(), want);
    // Either class's stop raises both stop requests, and exactly the two statuses above are shown.
    EXPECT_TRUE(ACStopRequest.load() && DCStopRequest.load());
    EXPECT_FALSE(DCSequenceWaiting.load());
    EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
    EXPECT_FALSE(ACStartRequest.load() || DCStartRequest.load());
  }
}

TEST_F(TMeasureRunStepTest, ContinuousStepReleasesAtOnceAndTheRunNeverReleases) {
  // A continuous AC step releases the hold at once. ACHoldoffPending false and ACHoldoffStep 0
  // show the run is given no hold to release later.
  Run(kClassAC, kAcContinuous);
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
  EXPECT_EQ(CurrentHoldoffStep(), 0u);
  EXPECT_TRUE(ACStartRequest.load());
  EXPECT_FALSE(ACHoldoffPending.load());
  EXPECT_FALSE(ACSequenceWaiting.load());
  EXPECT_EQ(ACHoldoffStep.load(), 0u);
  EXPECT_EQ(Wakes.load(), 1);

  // Clears the AC start flags before the DC step. The hook is set again, and Wakes keeps its
  // count, so the DC start brings it to 2.
  ResetRunRequests();
  SetRunWakeHook([this] { ++Wakes; });
  Run(kClassDC, kDcContinuous);
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 2u);
  EXPECT_EQ(CurrentHoldoffStep(), 0u);
  EXPECT_TRUE(DCStartRequest.load());
  EXPECT_FALSE(DCSequenceWaiting.load());
  EXPECT_EQ(DCHoldoffStep.load(), 0u);
  EXPECT_EQ(Wakes.load(), 2);
  EXPECT_TRUE(Shown(0, "Starting Continuous Measuring"));
}

TEST_F(TMeasureRunStepTest, CountedStepLeavesTheHoldToTheRunWithItsStepNumber) {
  // The appended A/C item gives auto-centre 1, time interval 10, temperature interval 20 and field
  // interval 0. The checks below find exactly these in the AC centre settings.
  const uint64_t acStep = Run(kClassAC, kAcCounted + " \"A/C,1,10,20,0\"");
  // The hold is still on at the host; the counted run now owns it under this step's number.
  EXPECT_EQ(Host.Holdoff, 1);
  EXPECT_EQ(CurrentHoldoffStep(), acStep);
  EXPECT_EQ(ACHoldoffStep.load(), acStep);
  EXPECT_TRUE(ACHoldoffPending.load());
  EXPECT_TRUE(ACSequenceWaiting.load());
  EXPECT_TRUE(ACStartRequest.load());
  EXPECT_EQ(Wakes.load(), 1);
  const TRunCentreSettings centre = RunCentreSettings(TRunKind::AC);
  EXPECT_TRUE(centre.AutoCenter);
  EXPECT_EQ(centre.DeltaTime, 10);
  EXPECT_EQ(centre.DeltaTemperature, 20);
  EXPECT_EQ(centre.DeltaField, 0);

  ResetRunRequests();
  // Gives the DC step a fresh hold, so its step number is distinct from the AC one.
  ResetHoldoff();
  // Bit 4 of the default data flags must reach the DC run command's DataFlags.
  DefaultDataFlags = 4;
  const uint64_t dcStep = Run(kClassDC, kDcCounted);
  EXPECT_EQ(CurrentHoldoffStep(), dcStep);
  EXPECT_EQ(DCHoldoffStep.load(), dcStep);
  EXPECT_TRUE(DCSequenceWaiting.load());
  EXPECT_TRUE(DCStartRequest.load());
  EXPECT_TRUE(Shown(0, "Running Multiple Measurements"));
  const TDCMeasureCmd dc = DCRunCommand();
  EXPECT_EQ(dc.DataFlags & 4, 4);
  EXPECT_EQ(dc.runRzmCommand, 1);
  EXPECT_EQ(dc.Repetitions, 3);
  // A DC line without its own A/C item centres with the settings' intervals.
  EXPECT_EQ(RunCentreSettings(TRunKind::DC).AutoCenter, true);
  EXPECT_EQ(RunCentreSettings(TRunKind::DC).DeltaTime, gSettings.DeltaTime);
}

TEST_F(TMeasureRunStepTest, WorkingCommandKeepsWhatTheTextOmits) {
  TACMeasureCmd ac = ACRunCommand();
  ac.ScanFrequencies = {123, 456};
  ac.AutoCenter = 0;
  ac.interactive = 1;
  SetACRunCommand(ac);
  // The line ends before the frequency token. The amplitudes it carries are still taken, while the
  // frequencies, auto-centre and other omitted values stay as they were in the working command.
  Run(kClassAC, "0 1 2 0 1 3 0 1 100 1  1 1 \"Amp 7,8\"");  // no frequency token
  ac = ACRunCommand();
  EXPECT_EQ(ac.ScanAmplitudes, (std::vector<double>{7, 8}));
  EXPECT_EQ(ac.ScanFrequencies, (std::vector<double>{123, 456}));
  EXPECT_EQ(ac.AutoCenter, 0);
  EXPECT_EQ(ac.Repetitions, 2);
  EXPECT_EQ(ac.ac_ScanType, 1);
  // The step clears interactive even though the line says nothing about it.
  EXPECT_EQ(ac.interactive, 0);

  ResetRunRequests();
  TDCMeasureCmd dc = DCRunCommand();
  dc.Frequency = 33;
  dc.Duration = 5;
  SetDCRunCommand(dc);
  // The DC text stops after the amplitude. The run still starts, with frequency 33 and duration 5
  // taken from the working command.
  Run(kClassDC, "0 1 0 3");  // stops after the amplitude
  dc = DCRunCommand();
  EXPECT_EQ(dc.Amplitude, 3);
  EXPECT_EQ(dc.Frequency, 33);
  EXPECT_EQ(dc.Duration, 5);
  EXPECT_TRUE(DCStartRequest.load());
}

TEST_F(TMeasureRunStepTest, AMapFileNamedByTheStepBecomesTheSequenceMap) {
  // The Q/M item's flags (5) and file name become map slot 1.
  Run(kClassDC, kDcCounted + " \"A/C,1,10,10,0\" \"Q/M,5,seq.qmap\"");
  // The map lock is held while DataMaps is read.
  std::lock_guard lk(DataMapLock());
  EXPECT_EQ(DataMaps[1].FileName, "seq.qmap");
  EXPECT_EQ(DataMaps[1].ChannelMask, 5u);
}

}  // namespace
