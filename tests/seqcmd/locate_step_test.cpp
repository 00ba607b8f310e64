/*
 * Runs the locate sequence step through SeqCmdRun against a fake host object and a real data file
 * in a temporary directory, then checks the status history, the data file's row count, the host's
 * holdoff calls and the shared centre globals. SetUp and TearDown reset every global the step
 * touches, so a table-driven test can call TearDown then SetUp to start each case from the same
 * state. Run sets the hold before dispatching, as the option does. Settle waits for the locate
 * thread and then pumps UI messages, so statuses posted from that thread reach the history before
 * the checks read it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/wait.h"
#include "config/coil_config.h"
#include "config/settings.h"
#include "files/current_datafile.h"
#include "files/datafile.h"
#include "files/log_stamp.h"
#include "files/status.h"
#include "locate/locate_thread.h"
#include "locate/sample_position.h"
#include "measure/recentre.h"
#include "measure/run_commands.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"
#include "option/host_services.h"
#include "option/option_globals.h"
#include "platform/host_object_factory.h"
#include "platform/ui_loop.h"
#include "seqcmd/dc_measure_cmd.h"
#include "seqcmd/locate_run_step.h"
#include "seqcmd/seqcmd_dispatch.h"
#include "support/fake_host_object.h"
#include "support/temp_dir.h"

namespace {

// Equals the local time that SetUp's clock source returns, so status texts ending in a time stamp
// can be compared by appending this text.
const std::string kNow = "2026-03-07 09:05:02";

// A Ready option on a host that runs a sequence, a sealed chamber, a data file, nothing measuring
// and no hardware: the methods that need no motor run for real on the locate thread.
class TLocateStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes the test thread the UI thread, so ui::ProcessMessages in Settle runs what the locate
    // thread posts. DropPending discards anything a previous test left queued.
    ui::MarkUiThread();
    ui::DropPending();
    gOption.Reset();
    gOption.OptionState = 0;
    gOption.OnlineState = 0;
    gOption.PlatformKind = kPlatformCalvon;
    gSettings.Reset(false);
    CoilCal = TCoilCalibration{};
    DefaultDataFlags = 0;
    ResetRunRequests();
    ResetRunCommands();
    ResetRunCentreSettings();
    ResetHoldoff();
    ResetSamplePosition();
    ResetSequenceLocateCmd();
    // A known start value: refusals must leave it at 10.0, and the specifying test moves it to
    // 12.5 so a change is visible.
    CenterPosition = 10.0;
    Host.ClearCalls();
    Host.MacroState = 1;
    Host.Chamber = 2;
    Host.Field = 1000;
    Host.Temperature = 300;
    // The fake's call table is registered under the platform's identifier before
    // CreateHostObjectFor, so the factory builds the host object on this fake. If that fails,
    // ASSERT ends SetUp.
    const auto table = Host.Table();
    RegisterHostObject(HostObjectIdentifier(kPlatformCalvon), &table);
    ASSERT_TRUE(CreateHostObjectFor(kPlatformCalvon));
    // A fixed clock makes time-stamped status texts reproducible; TearDown installs an empty
    // source again.
    SetLocalDateTimeSource([] { return TLocalDateTime{2026, 3, 7, 9, 5, 2}; });
    DataFile = (Dir / "locate.dat").string();
    // The step writes its locate row to the current data file, so the file is created and made
    // current here; Rows counts its lines.
    ASSERT_EQ(CreateDataFile(DataFile, "locate", {}), 0);
    SetCurrentDataFileName(DataFile);
    // Cleared last, so nothing SetUp itself caused is in the history a test inspects.
    ClearStatusHistory();
  }
  void TearDown() override {
    // The locate thread is stopped first, so it cannot touch host or globals while they are
    // released and reset below.
    StopLocateThread();
    ReleaseHostObject();
    RegisterHostObject(HostObjectIdentifier(kPlatformCalvon), nullptr);
    SetLocalDateTimeSource({});
    SetCurrentDataFileName("");
    ResetDataFileState();
    ResetRunRequests();
    ResetRunCommands();
    ResetRunCentreSettings();
    ResetHoldoff();
    ResetSamplePosition();
    ResetSequenceLocateCmd();
    gOption.Reset();
    ui::DropPending();
  }

  // Runs one step as the option does: the hold is set first.
  uint64_t Run(const std::string& params) {
    // SetHoldoff returns the step's number. Tests check that CurrentHoldoffStep falls back to 0,
    // which shows the hold was released.
    const uint64_t step = SetHoldoff(0.1);
    EXPECT_EQ(SeqCmdRun(kClassLocate, params), 0);
    return step;
  }
  // Lets the locate thread finish (bounded far above what a request without hardware takes) and
  // shows what it posted.
  static void Settle() {
    // Polls at most 4000 times with 5 ms waits, so a stuck thread fails the test after about 20 s
    // instead of hanging it.
    for (int i = 0; i < 4000 && LocateBusy(); ++i) WaitMs(5);
    EXPECT_FALSE(LocateBusy());
    // Delivers the statuses the locate thread posted to the UI queue, so Shown and Texts see them.
    ui::ProcessMessages();
  }
  // Matches level and whole text exactly; a text differing only in its time stamp does not count.
  static bool Shown(int32_t level, const std::string& text) {
    for (const auto& s : StatusHistory())
      if (s.LevelNumber == level && s.Text == text) return true;
    return false;
  }
  // Joins every status as "level text" per line, printed when an expectation fails.
  static std::string Texts() {
    std::string out;
    for (const auto& s : StatusHistory()) out += std::to_string(s.LevelNumber) + " " + s.Text + "\n";
    return out;
  }
  // Counts newline characters, so a row without a final newline is not counted. Tests compare
  // counts taken before and after a step rather than absolute numbers.
  size_t Rows() const {
    const std::string text = ReadWholeFile(DataFile);
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
  }

  TTempDir Dir;
  std::string DataFile;
  TFakeHostObject Host;
};

// Type 4 specifies the centre at the given location (12.5); the last two numbers are amplitude and
// frequency. The step must show the location, move CenterPosition from 10.0 to 12.5, release the
// hold once and append one row.
TEST_F(TLocateStepTest, SpecifyingTheCentreRecordsALocateRowAndReleasesTheHoldOnce) {
  const size_t before = Rows();
  Run("4 12.5 5 4000");
  Settle();
  EXPECT_TRUE(Shown(0, "Defining sample location at 12.5 mm")) << Texts();
  EXPECT_EQ(CenterPosition.load(), 12.5);
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
  EXPECT_EQ(CurrentHoldoffStep(), 0u);
  ASSERT_EQ(Rows(), before + 1);
  const std::string text = ReadWholeFile(DataFile);
  // Searches back for a newline starting one character before the end, skipping the file's final
  // newline, so this is the last row.
  const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
  // The location must appear as a comma-delimited field of that row.
  EXPECT_NE(last.find(",12.5,"), std::string::npos) << last;
  EXPECT_EQ(SequenceLocateCmd().Frequency, 4000);
}

struct TRefusal {
  const char* Name;
  std::function<void(TFakeHostObject&)> Arrange;
  const char* Params;
  int32_t Level;
  // The Text member compares statuses exactly; Level is only read when Text is not empty.
  std::string Text;  // empty: no status line at all
};

TEST_F(TLocateStepTest, EveryEarlyExitAndRefusalReleasesTheHoldOnceAndLocatesNothing) {
  const TRefusal cases[] = {
      {"no host sequence", [](TFakeHostObject& h) { h.MacroState = 0; }, "4 12.5 0 0", 0, ""},
      {"empty line", [](TFakeHostObject&) {}, "", 0, ""},
      {"touchdown without sample offset", [](TFakeHostObject&) {}, "1 0 0 0", 0,
       "Touchdowns are disabled" + kNow},
      {"AC scan in HiVac", [](TFakeHostObject& h) { h.Chamber = 6; }, "2 0 5 4000", 102,
       "Cannot start sample centering when the chamber is in HiVac."},
      {"specify during an AC run", [](TFakeHostObject&) { ACRunState = 1; }, "4 12.5 0 0", 1,
       "Cannot locate the sample while a measurement is running"},
      {"scan during a counted DC run", [](TFakeHostObject&) { MeasureState = 1; }, "3 0 0 0", 1,
       "Cannot locate the sample while a measurement is running"},
      {"scan during a continuous AC run",
       [](TFakeHostObject&) {
         ACRunState = 1;
         TDCMeasureCmd c;
         c.MeasureType = 0;
         SetDCRunCommand(c);
       },
       "3 0 0 0", 1, "Cannot locate the sample while a measurement is running"},
  };
  // Each case starts from a fresh fixture, because the Arrange lambdas change globals (ACRunState,
  // MeasureState, the DC run command) that would leak into the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    c.Arrange(Host);
    const size_t before = Rows();
    Run(c.Params);
    Settle();
    if (c.Text.empty())
      EXPECT_TRUE(StatusHistory().empty()) << Texts();
    else
      EXPECT_TRUE(Shown(c.Level, c.Text)) << Texts();
    // (Without a host sequence nothing reaches the host; the step's hold still ends.)
    EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), Host.CountCalls("SetHoldoffState 1"));
    EXPECT_EQ(CurrentHoldoffStep(), 0u);
    // No centre request means nothing was handed to a running measurement.
    EXPECT_FALSE(CentreRequest.load());
    EXPECT_EQ(CenterPosition.load(), 10.0);
    // A refused step writes no locate row.
    EXPECT_EQ(Rows(), before);
  }
}

TEST_F(TLocateStepTest, AScanDuringAContinuousDcRunGoesToTheRunAndTheSequenceGoesOn) {
  // Kinds 2 and 3 are the AC and DC scans. Both must go to the running continuous DC measurement
  // rather than to the locate thread.
  for (const int32_t kind : {2, 3}) {
    SCOPED_TRACE(kind);
    TearDown();
    SetUp();
    TDCMeasureCmd running;
    running.MeasureType = 0;
    SetDCRunCommand(running);
    MeasureState = 1;
    // The run's own settings start with auto-centre off and a field delta of 100, so the test can
    // tell which values the step changes.
    SetRunCentreSettings(TRunKind::DC, {false, 5, 2, 100});
    // No Settle: the request is passed to the run synchronously. The LocateBusy check below
    // confirms the locate thread was never started.
    Run(std::to_string(kind) + " 0 5 4000");
    EXPECT_TRUE(CentreRequest.load());
    EXPECT_EQ(CentreRequestKind.load(), kind);
    // The step's switch (on by default) reaches the run; its deltas stay the run's.
    const TRunCentreSettings s = RunCentreSettings(TRunKind::DC);
    EXPECT_TRUE(s.AutoCenter);
    EXPECT_EQ(s.DeltaField, 100);
    EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
    EXPECT_EQ(CurrentHoldoffStep(), 0u);
    EXPECT_FALSE(LocateBusy());
    // The run does the locating, so the step itself leaves the centre at 10.0.
    EXPECT_EQ(CenterPosition.load(), 10.0);
    EXPECT_TRUE(Shown(
        0, std::string(kind == 2 ? "Locating sample by AC Scan " : "Locating sample by DC Scan ") + kNow))
        << Texts();
  }
}

}  // namespace
