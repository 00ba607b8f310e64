/*
 * Runs AC measurements against a real, non-simulated module object whose CAN traffic goes to a
 * recording fake library, with the motor still simulated. SetUp rebuilds the bus with real module
 * and motor factories, clears the CAN and module simulation bits, and brings up communication and
 * the motor. Each test then sets the object values the fake returns, queues a one-point command,
 * requests the start and runs TACMeasure. Finally it checks the data rows, the status text, the
 * last point and ACRunState.
 */
#include <chrono>
#include <cstring>
#include <future>

#include "acrun_fixture.h"
#include "support/recording_can_library.h"

namespace {

// The measurement module on the recording fake library (not simulated, node 22); the motor simulated.
class AcRunFailure : public TAcRunFixture {
 protected:
  static constexpr uint8_t kNode = 22;
  TRecordingCanLibrary Lib;

  void SetUp() override {
    TAcRunFixture::SetUp();
    gBus.Can->Free();
    gBus.Reset();
    gBus.Factories.Orvx = [] { return std::make_unique<TORVXModule>(); };
    gBus.Factories.Motor = [] { return std::make_unique<TMotor>(); };
    SetCanLibrary(&Lib);
    // Every simulation bit except CAN and the module stays set, so only those two talk to the fake
    // library.
    gOption.SimulationMask = kSimAll & ~(kSimCan | kSimOrvx);
    gBus.Can = std::make_unique<TCAN>();
    gBus.Can->Create();
    ASSERT_EQ(gBus.Can->InitComm(), 0);
    ASSERT_EQ(Motor()->Initialize(10), 0);
    ASSERT_NE(OrvxModule(), nullptr);
    ASSERT_FALSE(OrvxModule()->IsSimulated());
    // Fixes the result counter at 5; as long as nothing changes it, no new result ever appears.
    ResultNumber(5);
  }

  // Writes one byte to object 0x6001, subindex 7, on node 22, which the module reads as its
  // measure status.
  void MeasureStatus(uint8_t status) { Lib.SetObject(kNode, 0x6001, 7, {status}); }
  // The counter is stored as four bytes in the host's byte order.
  void ResultNumber(int32_t n) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &n, 4);
    Lib.SetObject(kNode, 0x6002, 1, b);
  }

  // One amplitude, one frequency and one repetition, with nulling, autoranging and centering off,
  // so the run tries exactly one point.
  static TACMeasureCmd OnePoint() {
    TACMeasureCmd c;
    c.MeasureType = 1;
    c.interactive = 1;
    c.ScanAmplitudes = {5};
    c.ScanFrequencies = {1000};
    c.Repetitions = 1;
    c.ac_measureMethod = 1;
    c.ac_Nulling = 0;
    c.ac_autorangeMode = 0;
    c.AutoCenter = 0;
    return c;
  }
};

TEST_F(AcRunFailure, ALockinThatNeverStartsFailsThePointWithCodeThree) {
  MeasureStatus(1);
  SetACRunCommand(OnePoint());
  EXPECT_TRUE(RequestACStart());
  TACMeasure run;
  // Runs on this thread and returns only when the run ends, so the rows are complete when read.
  run.StartMeasure(0, false);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Column(rows[0], 47), "3");  // Measure Status
  EXPECT_EQ(Column(rows[0], 5), "");    // no AC moment
  EXPECT_TRUE(StatusShown("Measure failed, lock-in error on module"));
  EXPECT_FALSE(LastACPoint().Valid);
  EXPECT_EQ(ACRunState.load(), 0);
}

TEST_F(AcRunFailure, AMeasuringLockinWithoutNewResultsIsWaitedForUntilStopped) {
  MeasureStatus(2);
  SetACRunCommand(OnePoint());
  EXPECT_TRUE(RequestACStart());
  TACMeasure run;
  // Runs the measurement on another thread so this test can pump UI messages and set the stop
  // flag.
  auto done = std::async(std::launch::async, [&run] { run.StartMeasure(0, false); });
  // Far past the 10 s a failing lock-in gets, the run still waits for its result.
  const double until = ElapsedMilliseconds() + 60000;
  while (ElapsedMilliseconds() < until) {
    ASSERT_NE(done.wait_for(std::chrono::milliseconds(1)), std::future_status::ready);
    ui::ProcessMessages();
  }
  EXPECT_EQ(ACRunState.load(), 1);
  // The stop request is what ends the wait; no row is written afterwards and the run state returns
  // to 0.
  ACStopRequest = true;
  ASSERT_EQ(done.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  ui::ProcessMessages();
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(ACRunState.load(), 0);
}

}  // namespace
