/*
 * Tests TMotor, the motor module at node 10: its parameter table, millimetre to metre scaling,
 * simulated moves and results, the fault and oven limits, the oscillation sequence, and the start
 * and stop of a real motor. Open sets the simulation mask, opens the bus and takes the motor the
 * bus built through the factory installed in SetUp. The helpers pick recorded VX_WriteSDO calls by
 * node, index and subindex (Args[1], Args[3] and Args[4]), so the tests can check payloads and
 * their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bus/motor.h"
#include "bus/motor_table.h"
#include "bus_fixture.h"
#include "config/motor_config.h"
#include "lockin/orvx_simulation.h"
#include "temperature/oven_host_state.h"

namespace {

// Node forced onto the opened motor; the write filters below match on it.
constexpr uint8_t kNode = 10;

class TMotorTest : public TBusFixture {
 protected:
  void SetUp() override {
    TBusFixture::SetUp();
    // Calibration, the last frequency and the simulation random source are reset so that no test
    // sees another's state. The random source fixed at 0.5 makes simulated results exact.
    MotorCal.Reset();
    MotorFrequencySet = 0;
    SetSimulationRandom([] { return 0.5; });
    gBus.Factories.Motor = [] { return std::make_unique<TMotor>(); };
  }
  void TearDown() override {
    // Restores the default random source and clears the oven flag, both shared beyond this
    // fixture.
    SetSimulationRandom({});
    gOvenHost.Active = false;
    TBusFixture::TearDown();
  }
  TMotor& Open(int32_t mask = 0) {
    // The mask must be set before OpenBus, which builds the motor under it.
    gOption.SimulationMask = mask;
    OpenBus();
    TMotor* m = Motor();
    EXPECT_NE(m, nullptr);
    m->nodeId = kNode;
    return *m;
  }
  static std::vector<uint8_t> R32(float v) {
    std::vector<uint8_t> b(4);
    // Copies the float's four bytes in host order.
    std::memcpy(b.data(), &v, 4);
    return b;
  }
  std::vector<std::vector<uint8_t>> WritesTo(uint16_t index, uint8_t sub) const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& c : Lib.CallsOf("VX_WriteSDO"))
      if (c.Args[1] == kNode && c.Args[3] == index && c.Args[4] == sub) out.push_back(c.Data);
    return out;
  }
  // Every write to the motor as (index, subindex, first byte) in order.
  std::vector<std::tuple<int64_t, int64_t, int>> Writes() const {
    std::vector<std::tuple<int64_t, int64_t, int>> out;
    for (const auto& c : Lib.CallsOf("VX_WriteSDO"))
      if (c.Args[1] == kNode) out.emplace_back(c.Args[3], c.Args[4], c.Data.empty() ? -1 : c.Data[0]);
    return out;
  }
};

TEST_F(TMotorTest, TableHoldsTheMotorMapWithPositionsInMetres) {
  // 45 rows, counting the end mark numbered -1.
  EXPECT_EQ(kMotorModuleTable.size(), 45u);
  EXPECT_EQ(kMotorModuleTable.back().Number, -1);
  TMotor& m = Open();
  const TSdoEntry* amp = m.FindParameter(110);
  ASSERT_NE(amp, nullptr);
  EXPECT_EQ(amp->Index, 0x6002);
  EXPECT_EQ(amp->SubIndex, 2);
  // Writing 12.5 mm sends 0.0125 m as a 32-bit real.
  EXPECT_EQ(m.SendSDO(104, 12.5), 0);
  const auto w = WritesTo(0x6000, 2);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], R32(0.0125f));
  Lib.SetObject(kNode, 0x6001, 4, R32(0.0333f));
  double p = 0;
  // 0.0333 m on the module reads back as 33.3 mm.
  EXPECT_EQ(m.ReadSDO(113, p), 0);
  EXPECT_NEAR(p, 33.3, 1e-4);
}

TEST_F(TMotorTest, SimulatedMoveArrivesAtOnceWithinTheTravelAndOnlyWhileOn) {
  TMotor& m = Open(kSimMotor);
  // Travel limit for the simulated move; targets beyond it are clamped.
  MotorCal.MaxPosition = 65;
  // Motor off: nothing moves.
  m.SendSDO(101, 0);
  m.SendSDO(106, 30.0);
  double pos = -1;
  m.ReadSDO(113, pos);
  EXPECT_EQ(pos, 0.0);
  m.SendSDO(101, 1);
  m.SendSDO(102, 1);
  // Target 80 is clamped to 65. Position, target and counter all take that value at once, and 102
  // reads 0 again.
  m.SendSDO(106, 80.0);
  double target = 0, counter = 0, moving = -1;
  m.ReadSDO(113, pos);
  m.ReadSDO(106, target);
  m.ReadSDO(104, counter);
  m.ReadSDO(102, moving);
  EXPECT_EQ(pos, 65.0);
  EXPECT_EQ(target, 65.0);
  EXPECT_EQ(counter, 65.0);
  EXPECT_EQ(moving, 0.0);
  // Simulated moves send nothing to the bus.
  EXPECT_TRUE(Lib.CallsOf("VX_WriteSDO").empty());
}

// Through a base reference the double overload still reaches the motor's own behaviour.
TEST_F(TMotorTest, BothOverloadsAreTheMotors) {
  TMotor& m = Open(kSimMotor);
  TModule& base = m;
  base.SendSDO(101, 1);
  base.SendSDO(106, 20.0);
  double pos = 0;
  m.ReadSDO(113, pos);
  EXPECT_EQ(pos, 20.0);
}

TEST_F(TMotorTest, FaultedMotorCanBeSwitchedOffButNotOn) {
  TMotor& m = Open();
  gBus.MotorFault = 3;
  // With MotorFault nonzero, values 1 and 2 for parameter 101 return 0 but are not written; only
  // 0, switching off, goes out.
  EXPECT_EQ(m.SendSDO(101, 1), 0);
  EXPECT_EQ(m.SendSDO(101, 2), 0);
  EXPECT_TRUE(WritesTo(0x6000, 1).empty());
  EXPECT_EQ(m.SendSDO(101, 0), 0);
  const auto w = WritesTo(0x6000, 1);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], std::vector<uint8_t>{0});
}

TEST_F(TMotorTest, SimulatedResultsArePhasorAt95DegreesAndZeroWithoutCycles) {
  TMotor& m = Open(kSimMotor);
  // Amplitude 2 with zero cycles: the results stay zero when no cycle has run.
  m.SetSimState(110, 2.0);
  m.SetSimState(59, 0.0);
  TMotorResults r;
  EXPECT_EQ(m.ReadMotorResults(r), 0);
  EXPECT_EQ(r.Cycles, 0);
  EXPECT_EQ(r.Ampl_i, 0.0);
  m.SetSimState(59, 8.0);
  EXPECT_EQ(m.ReadMotorResults(r), 0);
  EXPECT_EQ(r.Cycles, 8);
  // (2 + 0.01 * 0.5) at 95 degrees.
  EXPECT_NEAR(r.Ampl_i, -0.17474726420905476, 1e-12);
  EXPECT_NEAR(r.Ampl_q, 1.9973703696739498, 1e-12);
  EXPECT_NEAR(r.Ampl_q2, 1.9973703696739498 * 1.9973703696739498, 1e-9);
}

TEST_F(TMotorTest, ResultsBlockIsDecodedAndScaledAndAShortBlockFails) {
  TMotor& m = Open();
  std::vector<uint8_t> block;
  // Four reals come first. Ampl_i and Ampl_q are scaled by 1000 and the squared values by 1e6, so
  // 0.001 becomes 1.0 and 3e-6 becomes 3.0.
  for (float f : {0.001f, -0.002f, 3e-6f, 4e-6f}) {
    const auto b = R32(f);
    block.insert(block.end(), b.begin(), b.end());
  }
  // Cycles are the first two bytes, low byte first (7 + 1 × 256 = 263), followed by the error code
  // and the signature byte.
  block.insert(block.end(), {7, 1, 5, 0xA5});
  Lib.SetObject(kNode, 0x6003, 3, block);
  TMotorResults r;
  ASSERT_EQ(m.ReadMotorResults(r), 0);
  EXPECT_NEAR(r.Ampl_i, 1.0, 1e-6);
  EXPECT_NEAR(r.Ampl_q, -2.0, 1e-6);
  EXPECT_NEAR(r.Ampl_i2, 3.0, 1e-6);
  EXPECT_NEAR(r.Ampl_q2, 4.0, 1e-6);
  EXPECT_EQ(r.Cycles, 263);
  EXPECT_EQ(r.ErrorCode, 5);
  EXPECT_EQ(r.Signature, 0xA5);
  // Cutting the block to its 16 real bytes fails with VX_ERR_PROTOCOL and zeroes Cycles.
  block.resize(16);
  Lib.SetObject(kNode, 0x6003, 3, block);
  EXPECT_EQ(m.ReadMotorResults(r), VX_ERR_PROTOCOL);
  EXPECT_EQ(r.Cycles, 0);
}

TEST_F(TMotorTest, AmplitudeIsCappedWhileTheOvenIsActive) {
  TMotor& m = Open();
  gOvenHost.Active = true;
  // With the oven active, the 3 mm request is capped at 2 mm, written as 0.002 m and recorded in
  // MotorAmplitudeSet.
  m.SetAmplitude(3);
  EXPECT_EQ(WritesTo(0x6002, 2).back(), R32(0.002f));
  EXPECT_EQ(MotorAmplitudeSet.load(), 2.0);
  gOvenHost.Active = false;
  m.SetAmplitude(3);
  EXPECT_EQ(WritesTo(0x6002, 2).back(), R32(0.003f));
}

TEST_F(TMotorTest, OscillationChangesFrequencyByTheModeSequenceOnlyWhenItChanged) {
  TMotor& m = Open();
  // Scripted state before the call: standing at 0.02 m, with 0x6000 sub 1 at 1.
  Lib.SetObject(kNode, 0x6001, 4, R32(0.02f));  // standing at 20 mm
  Lib.SetObject(kNode, 0x600B, 2, R32(0.5f));
  Lib.SetObject(kNode, 0x6000, 1, {1});
  EXPECT_EQ(m.SetOscillation({.Amplitude = 1.5, .Frequency = 40}), 0);
  using W = std::tuple<int64_t, int64_t, int>;
  const auto w = Writes();
  // amplitude 0; on, 255, frequency, on, hold position; then oscillate and the amplitude.
  ASSERT_GE(w.size(), 9u);
  EXPECT_EQ(w[0], (W{0x6002, 2, 0}));
  EXPECT_EQ(w[1], (W{0x6000, 1, 1}));
  EXPECT_EQ(w[2], (W{0x6000, 1, 255}));
  EXPECT_EQ(std::get<0>(w[3]), 0x6002);
  EXPECT_EQ(std::get<1>(w[3]), 1);
  EXPECT_EQ(w[4], (W{0x6000, 1, 1}));
  // The held position is the one scripted, 0.02 m. The frequency goes out unscaled and 1.5 mm goes
  // out as 0.0015 m.
  EXPECT_EQ(WritesTo(0x6001, 3).back(), R32(0.02f));
  EXPECT_EQ(WritesTo(0x6002, 1).back(), R32(40.0f));
  EXPECT_EQ(WritesTo(0x6002, 2).back(), R32(0.0015f));
  EXPECT_EQ(MotorFrequencySet.load(), 40.0);
  Lib.ClearCalls();
  // The second call finds state 2 and a frequency 0.0005 away, which counts as unchanged.
  Lib.SetObject(kNode, 0x6000, 1, {2});
  m.SetOscillation({.Amplitude = 1.0, .Frequency = 40.0005});
  const auto w2 = Writes();
  ASSERT_EQ(w2.size(), 1u) << "an unchanged frequency only sets the amplitude";
  EXPECT_EQ(WritesTo(0x6002, 2).back(), R32(0.001f));
}

// A motor found switched off gets its servo set before the marker says it is configured; the option
// takes the motor over and redefines the origin without a current.
TEST_F(TMotorTest, InitialisationOfAMotorFoundOff) {
  TMotor& m = Open();
  auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  Lib.SetObject(kNode, 0x2000, 0, {0});
  Lib.SetObject(kNode, 0x1008, 0, text("Veltrane Motor Module"));
  Lib.SetObject(kNode, 0x1009, 0, text("Rev B"));
  Lib.SetObject(kNode, 0x100A, 0, text("01.01.10"));
  Lib.SetObject(kNode, 0x6000, 1, {0});
  Lib.SetObject(kNode, 0x6000, 2, R32(0.0f));
  Lib.SetObject(kNode, 0x6001, 4, R32(0.0f));
  Lib.SetObject(kNode, 0x600B, 2, R32(0.5f));
  // Follow-error supervision is requested, to show the firmware check turning it off.
  gSettings.EnableFollowError = 1;
  EXPECT_EQ(m.Initialize(kNode), 0);
  EXPECT_EQ(m.SoftwareVersion, "01.01.10");
  EXPECT_EQ(MotorCal.EnableFollowError, 0) << "firmware 1.1.10 cannot supervise the following error";
  const auto marker = WritesTo(0x6005, 0);
  // Two marker writes: zero first, then the configured value.
  ASSERT_EQ(marker.size(), 2u);
  EXPECT_EQ(marker[0], (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(marker[1], (std::vector<uint8_t>{0x07, 0x60}));  // 24583
  EXPECT_EQ(WritesTo(0x6007, 1).size(), 1u);
  EXPECT_EQ(WritesTo(0x6012, 1).back(), std::vector<uint8_t>{1});
  EXPECT_EQ(WritesTo(0x6012, 4).back(), std::vector<uint8_t>{5});
  EXPECT_EQ(WritesTo(0x6000, 2).back(), R32(0.0f)) << "the origin is where it stood";
  // Initialisation creates exactly one PDO.
  EXPECT_EQ(Lib.CallsOf("VX_CreatePDO").size(), 1u);
  // MaxTravel is derived from the calibrated limits.
  EXPECT_DOUBLE_EQ(MotorCal.MaxTravel, MotorCal.MaxPosition - MotorCal.MinPosition);
  Lib.ClearCalls();
  // Finalize(false) switches the motor off, resets 0x6012 sub 1 and deletes the node.
  EXPECT_EQ(m.Finalize(false), 0);
  EXPECT_EQ(WritesTo(0x6000, 1).back(), std::vector<uint8_t>{0});
  EXPECT_EQ(WritesTo(0x6012, 1).back(), std::vector<uint8_t>{0});
  EXPECT_EQ(Lib.CallsOf("VX_DeleteNode").size(), 1u);
}

TEST_F(TMotorTest, InitialisationFailuresAreReportedAndFatal) {
  TMotor& m = Open();
  // A boot state of 1 makes Initialize fail and log the reason at level 2.
  Lib.SetObject(kNode, 0x2000, 0, {1});
  EXPECT_NE(m.Initialize(kNode), 0);
  EXPECT_TRUE(HasStatus(2, "CAN I/O Error, Unable to initialize Motor module (InBootState)"));
  // A failed node search is returned as its own status and logged.
  Lib.ScriptStatus("VX_SearchNode", VX_ERR_SDO_TIMEOUT);
  EXPECT_EQ(m.Initialize(kNode), VX_ERR_SDO_TIMEOUT);
  EXPECT_TRUE(HasStatus(2, "CAN I/O Error, Unable to initialize Motor module (SearchNode)"));
}

}  // namespace
