// Measurement steps read from sequence text meet the same value checks as their editors: a value the
// editor would refuse refuses the step with the editor's message, releases its hold once and starts
// nothing; the values at the edges of the ranges still run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/clock.h"
#include "config/module_config.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/status.h"
#include "locate/locate_thread.h"
#include "locate/sample_position.h"
#include "measure/recentre.h"
#include "measure/run_commands.h"
#include "measure/run_requests.h"
#include "measure/sweep_commands.h"
#include "option/holdoff.h"
#include "option/host_services.h"
#include "option/option_globals.h"
#include "platform/host_object_factory.h"
#include "platform/ui_loop.h"
#include "seqcmd/locate_run_step.h"
#include "seqcmd/platform_limits.h"
#include "seqcmd/seqcmd_dispatch.h"
#include "support/fake_host_object.h"

namespace {

// A Ready option on a host that runs a sequence, a centred sample, a settled field, the chamber
// sealed, nothing measuring, default calibrations and platform limits.
class TStepRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::MarkUiThread();
    ui::DropPending();
    gOption.Reset();
    gOption.OptionState = 0;
    gOption.OnlineState = 0;
    gOption.PlatformKind = kPlatformCalvon;
    gSettings.Reset(false);
    ModCal = TORVXCalibration{};
    MotorCal = TMotorCalibration{};
    DefaultDataFlags = 0;
    ResetRunRequests();
    ResetRunCommands();
    ResetRunCentreSettings();
    ResetHoldoff();
    ResetSequenceLocateCmd();
    ResetPlatformLimits();
    CenterPosition = 10.0;
    Host.ClearCalls();
    Host.Holdoff = 0;
    Host.MacroState = 1;
    Host.Chamber = 2;
    Host.FieldResult = 0;
    Host.Field = 1000;
    Host.FieldStatus = 1;
    const auto table = Host.Table();
    RegisterHostObject(HostObjectIdentifier(kPlatformCalvon), &table);
    ASSERT_TRUE(CreateHostObjectFor(kPlatformCalvon));
    SetTimeScale(1000);
    ClearStatusHistory();
  }
  void TearDown() override {
    StopLocateThread();
    ReleaseHostObject();
    RegisterHostObject(HostObjectIdentifier(kPlatformCalvon), nullptr);
    ResetRunRequests();
    ResetRunCommands();
    ResetHoldoff();
    ResetSequenceLocateCmd();
    ResetSamplePosition();
    SetTimeScale(1);
    gOption.Reset();
    ui::DropPending();
  }

  static std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const auto& s : StatusHistory()) out.push_back(s.Text);
    return out;
  }
  static int CountShown(int32_t level, const std::string& text) {
    int n = 0;
    for (const auto& s : StatusHistory())
      if (s.LevelNumber == level && s.Text == text) ++n;
    return n;
  }
  // What a run or a locate would start from; a refused step leaves all of it as it was.
  static std::string Commands() {
    return ACRunCommand().GetFileString() + "|" + DCRunCommand().GetFileString() + "|" +
           HysteresisFieldRunCommand().GetFileString() + "|" + HysteresisTemprRunCommand().GetFileString() +
           "|" + SequenceLocateCmd().GetFileString();
  }

  TFakeHostObject Host;
};

const std::string kSweepTail = "  1 3 -500 0 500 50 1 11 50 0 2 0 0 1 0";  // a field sweep's own fields

struct TRangeCase {
  const char* Name;
  int32_t Cls;
  std::string Params;
  std::string Message;  // the editor's message; "" when the step must start
};

TEST_F(TStepRangeTest, OutOfRangeValuesRefuseWithTheEditorsMessageAndEdgeValuesRun) {
  const TRangeCase cases[] = {
      // AC: list values, repetitions, averaging time, the continuous step's single drive.
      {"AC drive of -5 Oe", kClassAC, "0 1 1 0 1 3 0 1 100 1  1 1 \"Amp -5\" \"Frq 4000\"",
       "The drive amplitude list has a value: -5, out of range [0 to 15 Oe]."},
      {"AC at 0 Hz", kClassAC, "0 1 1 0 1 3 0 1 100 1  1 1 \"Amp 5\" \"Frq 0\"",
       "The drive frequency list has a value: 0, out of range [10 to 10000 Oe]."},
      {"AC at 1e9 Hz", kClassAC, "0 1 1 0 1 3 0 1 100 1  1 1 \"Amp 5\" \"Frq 100,1e9\"",
       "The drive frequency list has a value: 1000000000, out of range [10 to 10000 Oe]."},
      {"AC -3 repetitions", kClassAC, "0 1 -3 0 1 3 0 1 100 1  1 1 \"Amp 5\" \"Frq 4000\"",
       "Incorrect Repetition Count [1 to 604800]"},
      {"AC averaging -1 s", kClassAC, "0 1 1 0 1 3 0 -1 100 1  1 1 \"Amp 5\" \"Frq 4000\"",
       "Incorrect Duration [0.1 to 86400 sec]"},
      {"AC averaging 1e308 s", kClassAC, "0 1 1 0 1 3 0 1e308 100 1  1 1 \"Amp 5\" \"Frq 4000\"",
       "Incorrect Duration [0.1 to 86400 sec]"},
      {"AC cycles averaging with 0 cycles", kClassAC, "0 1 1 0 1 3 1 1 0 1  1 1 \"Amp 5\" \"Frq 4000\"",
       "Incorrect cycle Count [1 to 864000000]"},
      {"AC continuous with two drives", kClassAC, "0 0 1 0 1 3 0 1 100 1  1 1 \"Amp 5,6\" \"Frq 4000\"",
       "The amplitude list contains more than one amplitude.\r\n5,6\r\nThis is not allowed for continuous "
       "measurements."},
      {"AC at the edges", kClassAC, "0 1 604800 0 1 3 0 86400 100 1  1 1 \"Amp 0,15\" \"Frq 10,10000\"", ""},
      // DC: amplitude, frequency, averaging time, repetitions.
      {"DC 100 mm", kClassDC, "0 1 0 100 40 1 3 1 1", "Incorrect Amplitude [0 to 5 mm]"},
      {"DC at 0 Hz", kClassDC, "0 1 0 2 0 1 3 1 1", "Incorrect Frequency [0.976 to 93.749 Hz]"},
      {"DC at 1e9 Hz", kClassDC, "0 1 0 2 1e9 1 3 1 1", "Incorrect Frequency [0.976 to 93.749 Hz]"},
      {"DC averaging -1 s", kClassDC, "0 1 0 2 40 -1 3 1 1", "Incorrect Duration [0 to 750 sec]"},
      {"DC averaging 1e308 s", kClassDC, "0 1 0 2 40 1e308 3 1 1", "Incorrect Duration [0 to 750 sec]"},
      {"DC -3 repetitions", kClassDC, "0 1 0 2 40 1 -3 1 1", "Incorrect Repetition Count [1 to 604800]"},
      {"DC centring every -1 min", kClassDC, "0 1 0 2 40 1 3 1 1 \"A/C,1,-1,0,0\"",
       "Incorrect Time [0 to 86400 min]"},
      {"DC at the edges", kClassDC, "0 1 0 5 93.749 750 1 1 1", ""},
      // Locate: the scan's drive, the position of a move.
      {"Locate scan with a drive of -5 Oe", kClassLocate, "2 0 -5 40", "Invalid Amplitude [0 to 15 Oe]"},
      {"Locate scan at 0 Hz", kClassLocate, "2 0 5 0", "Invalid Frequency [10 to 10000 Hz]"},
      {"Locate move to 100 mm", kClassLocate, "5 100 0 0", "Invalid Location [0 to 65 mm]"},
      {"Locate defined at -1 mm", kClassLocate, "4 -1 0 0", "Invalid Location [0 to 65 mm]"},
      // Field sweep: motor drive, magnet range, rate, count, repetitions.
      {"Field sweep drive of -5 mm", kClassHysField, "0 1 0 -5 40 1 1 1 1" + kSweepTail,
       "Incorrect Motor Amplitude [0 to 5 mm]"},
      {"Field sweep at 0 Hz", kClassHysField, "0 1 0 2 0 1 1 1 1" + kSweepTail,
       "Incorrect Motor Frequency [0.976 to 93.749 Hz]"},
      {"Field sweep beyond the magnet", kClassHysField,
       "0 1 0 2 40 1 1 1 1  1 3 -500 0 500000 50 1 11 50 0 2 0 0 1 0",
       "Incorrect Maximum Field [-160000 to 160000 Oe]"},
      {"Field sweep without a rate", kClassHysField,
       "0 1 0 2 40 1 1 1 1  1 3 -500 0 500 0 1 11 50 0 2 0 0 1 0", "Incorrect Sweep Rate [1 to 1000 Oe/sec]"},
      {"Field sweep of 0 fields", kClassHysField, "0 1 0 2 40 1 1 1 1  1 3 -500 0 500 50 1 0 50 0 2 0 0 1 0",
       "Incorrect Number of Fields [1 to 1000]"},
      {"Field sweep -3 repetitions", kClassHysField,
       "0 1 0 2 40 1 1 1 1  1 3 -500 0 500 50 1 11 50 0 2 0 0 -3 0", "Incorrect Repetitions [0 to 1000000]"},
      // Temperature sweep: range, rate, wait.
      {"Temperature sweep to 0 K", kClassHysTempr, "0 1 0 2 40 1 1 1 1  300 0 10 1 6 2 0 2 0 1 0",
       "Incorrect End Temperature [  2 to 400 K]"},
      {"Temperature sweep at 1e9 K/min", kClassHysTempr, "0 1 0 2 40 1 1 1 1  300 10 1e9 1 6 2 0 2 0 1 0",
       "Incorrect Sweep Rate [0.001 to 20 K/min]"},
      {"Temperature sweep waiting -1 s", kClassHysTempr, "0 1 0 2 40 1 1 1 1  300 10 10 1 6 2 0 2 -1 1 0",
       "Incorrect Wait Time [0 to 86400 sec]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    const std::string before = Commands();
    const uint64_t step = SetHoldoff(0.1);
    EXPECT_EQ(SeqCmdRun(c.Cls, c.Params), 0);
    if (c.Message.empty()) {
      // Nothing refused it: the run was asked to start with these values.
      EXPECT_TRUE(ACStartRequest.load() || DCStartRequest.load()) << ::testing::PrintToString(Texts());
      for (const auto& s : StatusHistory()) EXPECT_NE(s.LevelNumber, 102) << s.Text;
      continue;
    }
    // Shown once as a counted error (status line, log, error count), the hold released once.
    EXPECT_EQ(CountShown(102, c.Message), 1) << ::testing::PrintToString(Texts());
    EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
    EXPECT_NE(step, 0u);
    EXPECT_EQ(CurrentHoldoffStep(), 0u);
    // Nothing measured or moved: no start, no locate, no working command changed.
    EXPECT_FALSE(ACStartRequest.load());
    EXPECT_FALSE(DCStartRequest.load());
    EXPECT_FALSE(LocateBusy());
    EXPECT_EQ(Commands(), before);
    EXPECT_EQ(CenterPosition.load(), 10.0);
  }
}

}  // namespace
