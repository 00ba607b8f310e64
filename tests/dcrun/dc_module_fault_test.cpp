#include <cstring>

#include "dcrun_fixture.h"
#include "files/trace.h"
#include "lockin/orvx_module_table.h"
#include "ui/debug_log_window.h"
#include "ui/option_windows.h"

namespace {

// The measurement module on the recording fake (the motor and the platform still simulated), so a
// test decides what the module answers.
class TDcRunModuleOnBus : public TDcRunFixture {
 protected:
  static constexpr uint8_t kNode = 22;
  int32_t SimulationMask() const override { return kSimAll & ~(kSimCan | kSimOrvx); }

  void SetUint(int32_t param, uint32_t v, size_t bytes) {
    const TSdoEntry* e = OrvxModule()->FindParameter(param);
    ASSERT_NE(e, nullptr);
    std::vector<uint8_t> b;
    for (size_t i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    Lib.SetObject(kNode, static_cast<uint16_t>(e->Index), static_cast<uint8_t>(e->SubIndex), b);
  }
  void SetReal(int32_t param, float v) {
    const TSdoEntry* e = OrvxModule()->FindParameter(param);
    ASSERT_NE(e, nullptr);
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    Lib.SetObject(kNode, static_cast<uint16_t>(e->Index), static_cast<uint8_t>(e->SubIndex), b);
  }
};

TEST_F(TDcRunModuleOnBus, PointWithoutANewResultTimesOutAndItsRowCarriesTheStatus) {
  SetUint(orvx_param::kMeasureStatus, 2, 1);      // measuring
  SetReal(orvx_param::kActualMeasureMode, 2.0f);  // in DC mode
  SetUint(orvx_param::kResultNumber, 1, 4);       // and never a new result
  Request(Command(1, 1));
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(StatusShown("Timeout on waiting for measure completion, measure cancelled"));
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Number(rows[0], kColStatus), 3.0);
  EXPECT_EQ(Column(rows[0], kColMoment), "");
  // The wait lasted 2.1 times the averaging time plus 1 s before it gave up.
  const auto progress = RunProgressSince(0);
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_FALSE(progress[0].Valid);
  EXPECT_EQ(progress[0].Status, 3);
  EXPECT_GE(progress[0].ElapsedS, 3.1);
  // A time-out is a communication fault: the modules are reset before the next point or run.
  EXPECT_TRUE(ModuleOffline.load());
  EXPECT_TRUE(MotorOffline.load());
  EXPECT_FALSE(StatusShown("Measurement Complete."));
}

TEST_F(TDcRunModuleOnBus, StopRaisedWhileTheThreadStopsTheModuleEndsTheRunBeforeItsFirstPoint) {
  Host.MacroState = 1;
  DCHoldoffStep = SetHoldoff(2.0);
  DCSequenceWaiting = true;
  // The thread's first act on a start is to stop the module; its first read waits here.
  Lib.Block("VX_ReadSDO");
  Request(Command(1, 3, false));
  ASSERT_TRUE(PumpUntil([&] { return Lib.Blocked() > 0; }));
  DCStopRequest = true;  // an abort step, the window's Stop
  Lib.Release();
  ASSERT_TRUE(PumpUntil([&] { return Host.CountCalls("SetHoldoffState 0") > 0 && !DCStartRequest.load(); }));
  ASSERT_TRUE(PumpUntil([] { return !MeasurementThreadBusy.load(); }));
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
  EXPECT_EQ(MeasureState.load(), 0);
  EXPECT_FALSE(StatusShown("Measuring DC Moment"));
}

TEST_F(TDcRunModuleOnBus, RailedPointIsWrittenWithItsStatusAndTheLockinRestarted) {
  SetUint(orvx_param::kMeasureStatus, 4, 1);  // railed
  SetReal(orvx_param::kActualMeasureMode, 2.0f);
  SetUint(orvx_param::kResultNumber, 5, 4);  // a new result is there at once
  {
    const TSdoEntry* e = OrvxModule()->FindParameter(orvx_param::kResultBlock);
    ASSERT_NE(e, nullptr);
    Lib.SetObject(kNode, static_cast<uint16_t>(e->Index), static_cast<uint8_t>(e->SubIndex),
                  std::vector<uint8_t>(kResultBlockBytes, 0));
  }
  RegisterReportWindows();  // what install does: the debug-log window shows the traces
  TraceFlags = kTraceAcSteps;
  frmRzmDebugLog().Clear();
  Request(Command(1, 1));
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(StatusShown("ORVX Lockin is railed, attempting to restart"));
  EXPECT_TRUE(StatusShown("Signal railed during measurment, measure cancelled"));
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Number(rows[0], kColStatus), 1.0);
  EXPECT_EQ(Column(rows[0], kColMoment), "");
  // The readings of the railed point are kept in the raw file.
  EXPECT_EQ(RawRows().size(), 1u);
  // A railed signal is no communication fault.
  EXPECT_FALSE(ModuleOffline.load());
  // After the railed point the lock-in is started again.
  bool restarted = false;
  for (const auto& l : frmRzmDebugLog().Lines())
    restarted = restarted || l.find("Enter StartMeasurement run DC railed") != std::string::npos;
  EXPECT_TRUE(restarted);
  TraceFlags = 0;
  UnregisterReportWindows();
}

TEST_F(TDcRunModuleOnBus, ModulesThatTimedOutAreResetBeforeTheNextPointWhenAutoresetIsOn) {
  gSettings.AutoReset = 1;
  SetUint(orvx_param::kMeasureStatus, 2, 1);
  SetReal(orvx_param::kActualMeasureMode, 2.0f);
  SetUint(orvx_param::kResultNumber, 1, 4);  // never a new result, and no gain answer either
  Request(Command(1, 2));
  ASSERT_TRUE(WaitForRunEnd());
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Number(rows[0], kColStatus), 3.0);
  EXPECT_EQ(Number(rows[1], kColStatus), 3.0);
  EXPECT_TRUE(StatusShown("Modules Unable to Communicate, Resetting..."));
  EXPECT_TRUE(StatusShown("ORVX module is offline, attempting to reset..."));
  // The module got its reset key (parameter 6).
  const TSdoEntry* reset = OrvxModule()->FindParameter(6);
  ASSERT_NE(reset, nullptr);
  bool keyed = false;
  for (const auto& c : Lib.CallsOf("VX_WriteSDO"))
    keyed = keyed || (c.Args[1] == kNode && c.Args[3] == reset->Index && c.Args[4] == reset->SubIndex);
  EXPECT_TRUE(keyed);
}

}  // namespace
