// Coil nulling: the module's standard nulling and the trim-table nulling of the NIMB probe.
#include "common/clock.h"
#include "config/coil_config.h"
#include "lockin_fixture.h"

namespace {

class TOrvxNulling : public TLockinFixture {
 protected:
  // Opens the fake bus, sets the nulling field limit to 1 and scripts trim ratio 0.25 and phase
  // 12.5 on 0x6011, which every nulling reads back.
  TORVXModule& Real() {
    TORVXModule& m = Open();
    ModCal.MaxNullingField = 1;
    Set(0x6011, 1, R32(0.25f));
    Set(0x6011, 2, R32(12.5f));
    return m;
  }
};

TEST_F(TOrvxNulling, SimulatedStandardNullingFinishesAtOnce) {
  TORVXModule& m = Open(kSimCan | kSimOrvx);
  int32_t status = 0;
  double ratio = -1, phase = -1;
  // Simulated standard nulling returns 0 at once with status 5 and makes no library call.
  EXPECT_EQ(m.NullSignalStandard(1, 100, 2, status, ratio, phase), 0);
  EXPECT_EQ(status, 5);
  EXPECT_TRUE(Lib.Calls().empty());
}

TEST_F(TOrvxNulling, StandardNullingResultsByModuleStatus) {
  struct TCase {
    const char* Name;
    std::vector<TSdoAnswer> Statuses;  // then the object's value
    uint8_t Then;
    double Duration;
    bool Stop;
    int32_t Result;
  };
  // Statuses are answers for 0x6011/3 used in order, after which Then applies: "finished" reads 1,
  // 2, then 5 and returns 0; status 4 returns 1; a status stuck at 1 times out with 2; an
  // unreadable status returns the library's error; a stop request returns 1.
  const TCase cases[] = {
      {"finished", {{VX_OK, {1}, 0}, {VX_OK, {2}, 0}}, 5, 2, false, 0},
      {"failed", {{VX_OK, {1}, 0}}, 4, 2, false, 1},
      {"never finishes", {}, 1, 2, false, 2},
      {"status unreadable", {{VX_ERR_SDO_TIMEOUT, {}, 0x05040000}}, 1, 2, false, VX_ERR_SDO_TIMEOUT},
      {"stop requested", {}, 1, 2, true, 1},
  };
  for (const TCase& c : cases) {
    // Real reopens the bus for each case, and the loop's end frees and resets it, so one case's
    // recorded writes never reach the next.
    TORVXModule& m = Real();
    for (const auto& a : c.Statuses) Lib.ScriptSdoRead(kNode, 0x6011, 3, a);
    Set(0x6011, 3, {c.Then});
    ACStopRequest = c.Stop;
    int32_t status = 0;
    double ratio = 0, phase = 0;
    // An amplitude above the nulling limit nulls at the limit.
    EXPECT_EQ(m.NullSignal(5, 100, c.Duration, 0, 0, status, ratio, phase), c.Result) << c.Name;
    EXPECT_FLOAT_EQ(LastReal(0x6010, 1), 1.0f) << c.Name;
    EXPECT_FLOAT_EQ(LastReal(0x6010, 3), 1.0f) << c.Name;
    const auto commands = WritesTo(0x6010, 4);
    ASSERT_FALSE(commands.empty()) << c.Name;
    EXPECT_EQ(commands.front(), std::vector<uint8_t>{1}) << c.Name;
    // Every failure leaves the module not nulling.
    EXPECT_EQ(commands.back(), std::vector<uint8_t>{static_cast<uint8_t>(c.Result == 0 ? 1 : 0)}) << c.Name;
    // The trim values are read back whatever the result.
    EXPECT_EQ(ratio, 0.25) << c.Name;
    EXPECT_EQ(phase, 12.5) << c.Name;
    // ACStopRequest is a global, so it is cleared before the next case.
    ACStopRequest = false;
    gBus.Can->Free();
    gBus.Can.reset();
  }
}

TEST_F(TOrvxNulling, TimeOutIsFourDurationsButAtLeastThirtySeconds) {
  for (const auto& [duration, atLeastMs] : {std::pair{2.0, 30000.0}, std::pair{10.0, 40000.0}}) {
    TORVXModule& m = Real();
    Set(0x6011, 3, {1});
    int32_t status = 0;
    double ratio = 0, phase = 0;
    const double start = ElapsedMilliseconds();
    // The status stays at 1, so the call returns 2 only at its time-out: 4 × 2 s = 8 s is raised
    // to 30 s, and 4 × 10 s gives 40 s; the 1000-fold clock keeps the real wait short.
    EXPECT_EQ(m.NullSignalStandard(0.5, 100, duration, status, ratio, phase), 2);
    EXPECT_GE(ElapsedMilliseconds() - start, atLeastMs) << duration;
    gBus.Can->Free();
    gBus.Can.reset();
  }
}

class TNimbNulling : public TOrvxNulling {
 protected:
  // Selects NimbVariant 1 and loads a two-row trim table at 10 and 1000, saving CoilCal first so
  // that TearDown restores it for later tests.
  void SetUp() override {
    TOrvxNulling::SetUp();
    gOption.NimbVariant = 1;
    saved_ = CoilCal;
    ASSERT_EQ(ParseTrimTable("10,0.5,-10, 1000,0.7,-10", 1), 0);
    CoilCal.nTrimTables = 1;
  }
  void TearDown() override {
    CoilCal = saved_;
    TOrvxNulling::TearDown();
  }
  TCoilCalibration saved_;
};

TEST_F(TNimbNulling, TrimFromTheTableAndPhaseNullingOnNewFirmware) {
  struct TCase {
    double Frequency;
    int32_t Fw;
    float Ratio, Phase;
    bool PhaseNulling;
  };
  const TCase cases[] = {
      {2000, 1320, 0.0f, 0.0f, true},   // beyond the table: no trim
      {10, 1320, 0.5f, 350.0f, true},   // -10 degrees is 350
      {10, 1319, 0.5f, 350.0f, false},  // firmware without phase nulling
  };
  for (const TCase& c : cases) {
    TORVXModule& m = Real();
    m.FwVersion = c.Fw;
    Set(0x6011, 3, {5});
    Set(0x6001, 7, {2});
    int32_t status = 0;
    double ratio = -1, phase = -1;
    // At 10 the table's ratio 0.5 and phase -10 are written, the phase as 350 after adding 360; at
    // 2000, beyond the table's last frequency, both are written as 0.
    EXPECT_EQ(m.NullSignalDR(0.2, c.Frequency, 1, 2, 45, status, ratio, phase), 0);
    EXPECT_FLOAT_EQ(LastReal(0x6011, 1), c.Ratio) << c.Frequency;
    EXPECT_FLOAT_EQ(LastReal(0x6011, 2), c.Phase) << c.Frequency;
    // Firmware 1320 writes the negated phase argument, -45, to 0x6015/6; 1319 writes nothing
    // there.
    EXPECT_EQ(WritesTo(0x6015, 6).empty(), !c.PhaseNulling) << c.Fw;
    if (c.PhaseNulling) {
      EXPECT_FLOAT_EQ(LastReal(0x6015, 6), -45.0f);
    }
    EXPECT_EQ(WritesTo(0x6000, 6).back(), std::vector<uint8_t>{1});  // the lock-in runs again
    gBus.Can->Free();
    gBus.Can.reset();
  }
}

TEST_F(TNimbNulling, StopRequestEndsPhaseNullingWithoutRestartingTheLockin) {
  TORVXModule& m = Real();
  m.FwVersion = 1320;
  // Two reads answer 5 and then status 3 holds; with the stop set, NullSignal returns 2, ends with
  // nulling command 0 and writes no run command, so the lock-in is not restarted.
  Lib.ScriptSdoRead(kNode, 0x6011, 3, {VX_OK, {5}, 0});
  Lib.ScriptSdoRead(kNode, 0x6011, 3, {VX_OK, {5}, 0});
  Set(0x6011, 3, {3});  // phase nulling in progress from then on
  ACStopRequest = true;
  int32_t status = 0;
  double ratio = 0, phase = 0;
  EXPECT_EQ(m.NullSignal(0.2, 100, 1, 2, 45, status, ratio, phase), 2);
  EXPECT_EQ(WritesTo(0x6010, 4).back(), std::vector<uint8_t>{0});
  EXPECT_TRUE(WritesTo(0x6000, 6).empty());
}

}  // namespace
