#include <cmath>
#include <string>
#include <vector>

#include "dcrun/dcrun_fixture.h"
#include "measure/sweep_commands.h"
#include "measure/sweep_platform.h"
#include "option/holdoff.h"
#include "seqcmd/platform_limits.h"
#include "seqcmd/seqcmd_dispatch.h"
#include "sweep/ramping_platform.h"

namespace {

// Whole sweeps through their sequence steps: the DC run with everything simulated, a host sequence
// running, and a platform that ramps at the rates it is given.
class TSweepRunTest : public TDcRunFixture {
 protected:
  void SetUp() override {
    TDcRunFixture::SetUp();
    ResetPlatformLimits();
    ResetLastFieldMode();
    ResetSweepRunCommands();
    // Scan fields lie 100 Oe or 2 K apart; a point reads the platform about three times.
    Platform.Place(0, 300, 15, 0.25);
    Host.MacroState = 1;
    ReleaseHostObject();
    Table = Platform.Table(Host.Table());
    RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), &Table);
    ASSERT_TRUE(CreateHostObjectFor(kPlatformGlacio));
    Host.ClearCalls();
  }
  void TearDown() override {
    TDcRunFixture::TearDown();
    ResetSweepRunCommands();
  }

  // Runs a step as the option does, the hold set first.
  void Step(int32_t cls, const std::string& params) {
    SetHoldoff(0.1);
    EXPECT_EQ(SeqCmdRun(cls, params), 0);
  }

  TRampingPlatform Platform;
  OrvxHostObject Table{};
};

// 0 -> 500 -> 0 Oe at 50 Oe/s, 11 linear points 100 Oe apart, swept (StepMode 2), 1 s points.
const std::string kFieldSweep = "0 1 0 2 40 1 1 1 1  1 3 -500 0 500 50 1 11 50 0 2 0 0 1 0";
// 300 -> 290 K at 10 K/min, 6 linear points 2 K apart, swept.
const std::string kTemperatureSweep = "0 1 0 2 40 1 1 1 1  300 290 10 1 6 2 0 2 0 1 0";
// The field sweep stepping to every point (StepMode 0).
const std::string kFieldSteps = "0 1 0 2 40 1 1 1 1  1 3 -500 0 500 50 1 11 50 0 0 0 0 1 0";

TEST_F(TSweepRunTest, FieldSweepWritesOneRowPerPlannedFieldInOrderAndReleasesTheHoldOnce) {
  Step(kClassHysField, kFieldSweep);
  ASSERT_TRUE(WaitForRunEnd());
  const auto rows = Rows();
  const std::vector<double> planned = {0, 100, 200, 300, 400, 500, 400, 300, 200, 100, 0};
  ASSERT_EQ(rows.size(), planned.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    // Passed on the way: at most one point's travel beyond the field.
    EXPECT_NEAR(Number(rows[i], kColField), planned[i], 50.0);
  }
  EXPECT_TRUE(StatusShown("Measurement Complete."));
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
  EXPECT_EQ(MeasureState.load(), 0);
  // The end field in its end mode closes the sweep.
  EXPECT_EQ(Platform.FieldCommands().back(), "0 0");
  const auto progress = RunProgressSince(0);
  ASSERT_EQ(progress.size(), planned.size());
  EXPECT_EQ(progress.back().Sweep, "field sweep");
  EXPECT_EQ(progress.back().SweepDone, 11);
  EXPECT_EQ(progress.back().SweepPlanned, 11);
  EXPECT_EQ(progress.back().PlatformRemainingS, 0);
  EXPECT_NEAR(progress[5].PlatformRemainingS, 10.0, 1.5);  // 500 Oe back at 50 Oe/s
}

TEST_F(TSweepRunTest, TemperatureSweepWritesEachPlannedTemperature) {
  Step(kClassHysTempr, kTemperatureSweep);
  ASSERT_TRUE(WaitForRunEnd());
  const auto rows = Rows();
  const std::vector<double> planned = {300, 298, 296, 294, 292, 290};
  ASSERT_EQ(rows.size(), planned.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    EXPECT_NEAR(Number(rows[i], 3), planned[i], 0.8);
  }
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
  EXPECT_EQ(RunProgressSince(0).back().Sweep, "temperature sweep");
}

TEST_F(TSweepRunTest, SteppedSweepSettlesAtEveryFieldAndKeepsItsRowsWhenThePlatformRefusesMidway) {
  // Each target costs a hold and a FIELD: the 9th command is the 5th target's hold.
  Platform.RefuseFieldFrom(9);
  Step(kClassHysField, kFieldSteps);
  ASSERT_TRUE(WaitForRunEnd());
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_NEAR(Number(rows[i], kColField), 100.0 * i, 1.0) << rows[i];
  EXPECT_TRUE(StatusShown("Unable to Set Field for Hysteresis Measurement"));
  EXPECT_FALSE(StatusShown("Measurement Complete."));
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
  EXPECT_EQ(MeasureState.load(), 0);
}

TEST_F(TSweepRunTest, AbortMidSweepHoldsTheFieldWhereItIsAndReleasesOnce) {
  Step(kClassHysField, kFieldSweep);
  ASSERT_TRUE(PumpUntil([] { return LastRunProgressSerial() >= 3; }));
  EXPECT_EQ(SeqCmdAbort(kClassHysField, 0), 0);
  ASSERT_TRUE(WaitForRunEnd());
  const auto commands = Platform.FieldCommands();
  ASSERT_FALSE(commands.empty());
  // The last word to the magnet is a hold (mode 1) at a field inside the sweep's range.
  const std::string last = commands.back();
  EXPECT_EQ(last.substr(last.find(' ')), " 1");
  const double held = std::stod(last.substr(0, last.find(' ')));
  EXPECT_GT(held, 150);
  EXPECT_LT(held, 500);
  EXPECT_LT(Rows().size(), 11u);
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
}

TEST_F(TSweepRunTest, DataFileFailingMidSweepEndsItKeepingTheRowsBeforeAndHoldingTheField) {
  Step(kClassHysField, kFieldSweep);
  ASSERT_TRUE(PumpUntil([] { return LastRunProgressSerial() >= 3; }));
  SetCurrentDataFileName((Dir / "gone" / "run.dat").string());
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(StatusShown("Unable to write the sweep's data, measurement stopped"));
  const auto rows = Rows();
  EXPECT_GE(rows.size(), 3u);
  EXPECT_LT(rows.size(), 11u);
  const std::string last = Platform.FieldCommands().back();
  EXPECT_EQ(last.substr(last.find(' ')), " 1");
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
}

TEST_F(TSweepRunTest, StepsRefuseSweepsThePlatformCannotRun) {
  struct TCase {
    const char* Name;
    int32_t Cls;
    std::string Params;
    const char* Text;
  } cases[] = {
      // Values the sweep editors refuse are refused with the editor's message.
      {"field beyond the magnet", kClassHysField,
       "0 1 0 2 40 1 1 1 1  1 3 -500 0 500000 50 1 11 50 0 2 0 0 1 0",
       "Incorrect Maximum Field [-160000 to 160000 Oe]"},
      {"no sweep rate", kClassHysField, "0 1 0 2 40 1 1 1 1  1 3 -500 0 500 0 1 11 50 0 2 0 0 1 0",
       "Incorrect Sweep Rate [1 to 1000 Oe/sec]"},
      {"temperature of 0 K", kClassHysTempr, "0 1 0 2 40 1 1 1 1  300 0 10 1 6 2 0 2 0 1 0",
       "Incorrect End Temperature [  2 to 400 K]"},
      // A point duration of 0 passes the editor (which writes 0.1 s in its place) but no sweep can be
      // planned from it.
      {"no point duration", kClassHysField, "0 1 0 2 40 0 1 1 1  1 3 -500 0 500 50 1 11 50 0 2 0 0 1 0",
       "The sweep rate, point duration and field increment must be above 0."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Host.ClearCalls();
    Step(c.Cls, c.Params);
    EXPECT_TRUE(StatusShown(c.Text));
    EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
    EXPECT_FALSE(DCStartRequest.load());
    EXPECT_TRUE(Platform.FieldCommands().empty());
  }
}

}  // namespace
