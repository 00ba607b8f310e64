// The virtual motor's behaviour on the wire: moves with their limits, the stops, the origin, the
// oscillation's results block, the position stream, the configuration marker across a power cycle,
// the injected faults, and the sample's signal at the measurement module as the motor moves it.
// The motor runs a thousand times faster than real time; every wait is a poll with a wide bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <thread>

#include "can/rig/measurement_module_node.h"
#include "can/rig/motor_node.h"
#include "can/rig/rig.h"
#include "node_client.h"

namespace {

using R = TRigType;

// Polls `done` for up to 30 s of real time.
bool Eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TRigMotorSetup FastSetup() {
  TRigMotorSetup s;
  s.BottomStop = 0;
  s.TopStop = 72;
  s.StartPosition = 20;
  s.TimeScale = 1000;
  return s;
}

class TRigMotorTest : public ::testing::Test {
 protected:
  TRigMotor Motor{10, true, FastSetup()};
  TNodeClient Client{Motor};

  double Read(uint16_t index, uint8_t sub, R type) { return ReadNumber(Client, index, sub, type); }
  double Position() { return Read(0x6000, 2, R::R32); }  // metres
  bool Moving() { return Read(0x6001, 5, R::U8) != 0; }
  double Current() { return Read(0x6013, 4, R::R32); }
  uint32_t Write(uint16_t index, uint8_t sub, double v, R type = R::R32) {
    return Client.Download(index, sub, RigEncodeNumber(type, v));
  }
  void SwitchOn(double velocity = 0.03, double limit = 0.5) {
    ASSERT_EQ(Write(0x6001, 2, velocity), 0u);
    ASSERT_EQ(Write(0x600B, 2, limit), 0u);
    ASSERT_EQ(Write(0x6000, 1, 1, R::U8), 0u);
  }
  bool Stalled() {
    return Eventually([this] { return std::fabs(Current()) > 0.49; });
  }
  bool Arrived() {
    return Eventually([this] { return !Moving(); });
  }
};

TEST_F(TRigMotorTest, AMoveReachesItsTargetAndTheCounterFollowsTheOrigin) {
  EXPECT_EQ(Position(), 0.0) << "the counter starts at 0 where the carriage stands";
  // Off: a target is stored but nothing moves.
  ASSERT_EQ(Write(0x6001, 3, 0.010), 0u);
  EXPECT_FALSE(Moving());
  EXPECT_EQ(Motor.Carriage(), 20.0);

  SwitchOn();
  ASSERT_EQ(Write(0x6001, 3, 0.010), 0u);
  ASSERT_TRUE(Arrived());
  EXPECT_NEAR(Position(), 0.010, 1e-7);
  EXPECT_NEAR(Read(0x6001, 4, R::R32), 0.010, 1e-7);
  EXPECT_NEAR(Motor.Carriage(), 30.0, 1e-6);
  EXPECT_NEAR(Current(), TRigMotor::kHoldCurrent, 1e-6);

  // Redefining the counter moves nothing; later targets are in the new frame.
  ASSERT_EQ(Write(0x6000, 2, 0.0), 0u);
  EXPECT_EQ(Position(), 0.0);
  ASSERT_EQ(Write(0x6001, 3, -0.005), 0u);
  ASSERT_TRUE(Arrived());
  EXPECT_NEAR(Motor.Carriage(), 25.0, 1e-6);
  EXPECT_NEAR(Position(), -0.005, 1e-7);

  // Mode 0 switches the servo off: the current goes and a running move ends.
  ASSERT_EQ(Write(0x6000, 1, 0, R::U8), 0u);
  EXPECT_EQ(Current(), 0.0);
  EXPECT_EQ(Write(0x6000, 1, 7, R::U8), rig_abort::kInvalidValue);
}

TEST_F(TRigMotorTest, NothingMovesFasterThanTheVelocityLimitAndTheOriginWaitsForRest) {
  TRigMotor slow{10, true, {}};  // real time, so the move below lasts hours
  TNodeClient client{slow};
  client.Download(0x6001, 2, Real(1e-6));
  client.Download(0x600B, 2, Real(0.5));
  client.Download(0x6000, 1, {1});
  ASSERT_EQ(client.Download(0x6001, 3, Real(0.050)), 0u);
  EXPECT_EQ(ReadNumber(client, 0x6001, 5, R::U8), 1.0);
  EXPECT_EQ(client.Download(0x6000, 2, Real(0)), rig_abort::kDeviceState) << "no new origin while moving";
  // A new target where it stands ends the move.
  ASSERT_EQ(client.Download(0x6001, 3, client.Upload(0x6001, 4).Data), 0u);
  EXPECT_TRUE(Eventually([&] { return ReadNumber(client, 0x6001, 5, R::U8) == 0.0; }));
  EXPECT_EQ(client.Download(0x6000, 2, Real(0)), 0u);

  // The streamed velocity never exceeds the limit (real time, so the move streams a while).
  TRigMotorSetup realTime = FastSetup();
  realTime.TimeScale = 1;
  TRigMotor streaming{10, true, realTime};
  TNodeClient sc{streaming};
  sc.Download(0x6001, 2, Real(0.03));
  sc.Download(0x600B, 2, Real(0.5));
  sc.Download(0x6000, 1, {1});
  sc.Nmt(0x01, 10);
  ASSERT_EQ(sc.Download(0x6001, 3, Real(0.045)), 0u);
  double fastest = 0, last = -1;
  bool monotonic = true;
  ASSERT_TRUE(Eventually([&] {
    TRigOutput out;
    streaming.Tick(out);
    for (const auto& e : out) {
      if (e.Frame.Id != 0x18A) continue;
      const std::vector<uint8_t> d(e.Frame.Data.begin(), e.Frame.Data.begin() + e.Frame.Dlc);
      EXPECT_EQ(d.size(), 8u);
      fastest = std::max(fastest, static_cast<double>(std::fabs(RealAt(d, 0))));
      const double z = RealAt(d, 4);
      monotonic = monotonic && z >= last - 1e-9;
      last = z;
    }
    return ReadNumber(sc, 0x6001, 5, R::U8) == 0.0 && std::fabs(last - 0.045) < 1e-6;
  })) << "the last position streamed is the target";
  EXPECT_TRUE(monotonic);
  EXPECT_LE(fastest, 0.03 * (1 + 1e-6));
  EXPECT_GT(fastest, 0.0);
}

TEST_F(TRigMotorTest, AMoveAgainstAStopStallsThereAtTheCurrentLimit) {
  SwitchOn();
  ASSERT_EQ(Write(0x6001, 3, -0.030), 0u);  // 10 mm below the bottom stop
  ASSERT_TRUE(Stalled());
  EXPECT_NEAR(Current(), -0.5, 1e-6) << "pushing down";
  EXPECT_TRUE(Moving()) << "the servo has not reached its target";
  EXPECT_NEAR(Position(), -0.020, 1e-7);
  // Holding where it stands ends the stall.
  ASSERT_EQ(Write(0x6001, 3, Position()), 0u);
  ASSERT_TRUE(Arrived());
  EXPECT_NEAR(Current(), TRigMotor::kHoldCurrent, 1e-6);
  // Without current nothing moves, and the carriage stays on the stop.
  ASSERT_EQ(Write(0x600B, 2, 0.0), 0u);
  EXPECT_EQ(Current(), 0.0);

  ASSERT_EQ(Write(0x600B, 2, 0.5), 0u);
  ASSERT_EQ(Write(0x6001, 3, 0.100), 0u);
  ASSERT_TRUE(Stalled());
  EXPECT_NEAR(Current(), 0.5, 1e-6) << "pushing up";
  EXPECT_NEAR(Position(), 0.052, 1e-7) << "the top stop";
}

TEST_F(TRigMotorTest, OscillationResultsGiveThePhasorOverWholeCycles) {
  ASSERT_EQ(Write(0x6000, 1, 1, R::U8), 0u);
  EXPECT_EQ(Write(0x6002, 1, 40), rig_abort::kDeviceState) << "the frequency changes in mode 255 only";
  ASSERT_EQ(Write(0x6000, 1, 255, R::U8), 0u);
  ASSERT_EQ(Write(0x6002, 1, 40), 0u);
  ASSERT_EQ(Write(0x6000, 1, 1, R::U8), 0u);
  ASSERT_EQ(Write(0x6002, 2, 0.001), 0u);
  auto results = [this] { return Client.Upload(0x6003, 3).Data; };
  EXPECT_EQ(results(), std::vector<uint8_t>(20, 0)) << "not oscillating: no cycles";
  ASSERT_EQ(Write(0x6000, 1, 2, R::U8), 0u);
  std::vector<uint8_t> b;
  ASSERT_TRUE(Eventually([&] {
    b = results();
    return b.size() == 20 && (b[16] | b[17]) != 0;
  }));
  const double phi = TRigMotor::kPhaseDeg * std::numbers::pi / 180.0;
  EXPECT_NEAR(RealAt(b, 0), 0.001 * std::cos(phi), 1e-9);
  EXPECT_NEAR(RealAt(b, 4), 0.001 * std::sin(phi), 1e-9);
  EXPECT_NEAR(RealAt(b, 8), std::pow(0.001 * std::cos(phi), 2), 1e-12);
  EXPECT_NEAR(RealAt(b, 12), std::pow(0.001 * std::sin(phi), 2), 1e-12);
  EXPECT_NEAR(Motor.OscillationAmplitude(), 1.0, 1e-6);
}

TEST_F(TRigMotorTest, APowerCycleClearsTheConfigurationMarkerAndKeepsTheCarriage) {
  SwitchOn();
  ASSERT_EQ(Write(0x6005, 0, 24583, R::U16), 0u);
  ASSERT_EQ(Write(0x6001, 3, 0.010), 0u);
  ASSERT_TRUE(Arrived());
  Client.Nmt(0x81, 10);
  EXPECT_EQ(Read(0x6005, 0, R::U16), 0.0);
  EXPECT_EQ(Read(0x6000, 1, R::U8), 0.0) << "the servo is off";
  EXPECT_EQ(Position(), 0.0) << "the counter starts again";
  EXPECT_NEAR(Motor.Carriage(), 30.0, 1e-6);
}

TEST_F(TRigMotorTest, InjectedFaults) {
  {
    SCOPED_TRACE("a fault during a move");
    Motor.Faults.FaultDuringMove = true;
    SwitchOn();
    Client.Nmt(0x01, 10);
    ASSERT_EQ(Write(0x6001, 3, 0.020), 0u);
    TRigOutput out;
    ASSERT_TRUE(Eventually([&] {
      Motor.Tick(out);
      return std::any_of(out.begin(), out.end(), [](const TRigEmitted& e) { return e.Frame.Id == 0x8A; });
    }));
    const auto emcy =
        std::find_if(out.begin(), out.end(), [](const TRigEmitted& e) { return e.Frame.Id == 0x8A; });
    EXPECT_EQ(emcy->Frame.Data[2], Motor.DescriptionNumber("{8,1}"));
    EXPECT_EQ(Read(0x6000, 1, R::U8), 0.0) << "the servo tripped";
    EXPECT_FALSE(Moving());
    EXPECT_GT(Motor.Carriage(), 20.0);
    EXPECT_LT(Motor.Carriage(), 40.0);
    Motor.ClearMotorFaults();
  }
  {
    SCOPED_TRACE("jammed: the move never settles");
    Motor.Faults.Jammed = true;
    SwitchOn();
    const double before = Motor.Carriage();
    ASSERT_EQ(Write(0x6001, 3, 0.030), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // 20 s of the motor's time
    EXPECT_TRUE(Moving());
    EXPECT_EQ(Motor.Carriage(), before);
    Motor.ClearMotorFaults();
  }
  {
    SCOPED_TRACE("no stops: a move against one runs to its target");
    Motor.Faults.NoStops = true;
    ASSERT_EQ(Write(0x6001, 3, Position() - 0.100), 0u);
    ASSERT_TRUE(Arrived());
    EXPECT_LT(Motor.Carriage(), -50.0);
    EXPECT_NEAR(Current(), TRigMotor::kHoldCurrent, 1e-6);
    Motor.ClearMotorFaults();
  }
  {
    SCOPED_TRACE("silent once a move starts");
    Motor.Faults.SilentDuringMove = true;
    ASSERT_EQ(Write(0x6001, 3, Position() + 0.010), 0u) << "the write is still confirmed";
    EXPECT_EQ(Client.Upload(0x6001, 5).Abort, 0x05040000u) << "then nothing answers";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the stream's period
    TRigOutput out;
    Motor.Tick(out);
    EXPECT_TRUE(out.empty()) << "nor streams its position";
  }
}

// The sample the measurement module sees moves with the carriage: an odd AC curve through the coil
// centre, and a DC signal of the oscillation that is largest at the centre.
TEST(RigSampleStage, TheModuleSeesTheSampleWhereTheMotorHoldsIt) {
  TRigOptions options;
  options.MotorSetup = FastSetup();
  options.SamplePosition = 37.5;
  // A sample whose signal stands well clear of the calibration coil's share in the pick-up.
  options.SampleModel = "superconductor V=10 Tc=9 width=0.1";
  TRig rig(options);
  ASSERT_TRUE(rig.SetConditions(1, 2));
  TRigNode *module = nullptr, *motor = nullptr;
  rig.WithNode(TRigMeasurementModule::kDefaultNode, [&](TRigNode& n, TRigOutput&) { module = &n; });
  rig.WithNode(TRigMotor::kDefaultNode, [&](TRigNode& n, TRigOutput&) { motor = &n; });
  ASSERT_NE(module, nullptr);
  ASSERT_NE(motor, nullptr);
  TNodeClient m(*motor), o(*module);  // the rig is not started: the test is the bus
  m.Download(0x6001, 2, Real(0.03));
  m.Download(0x600B, 2, Real(0.5));
  m.Download(0x6000, 1, {1});
  auto moveTo = [&](double carriage) {
    ASSERT_EQ(m.Download(0x6001, 3, Real((carriage - 20.0) / 1000.0)), 0u);
    ASSERT_TRUE(Eventually([&] { return ReadNumber(m, 0x6001, 5, R::U8) == 0.0; }));
  };
  auto inPhase = [&] { return static_cast<double>(RealAt(o.Upload(0x6001, 6).Data, 8)); };
  o.Download(0x6000, 5, RigEncodeNumber(R::U16, 1));
  o.Download(0x6000, 1, Real(10));

  // A sweep in 0.25 mm steps: the zero crossing between the two coils' peaks is the sample.
  std::vector<std::pair<double, double>> sweep;
  for (double z = 22.5; z <= 52.5; z += 0.25) {
    moveTo(z);
    sweep.emplace_back(z, inPhase());
  }
  auto largest = std::max_element(sweep.begin(), sweep.end(),
                                  [](const auto& a, const auto& b) { return a.second < b.second; });
  auto smallest = std::min_element(sweep.begin(), sweep.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_NEAR((largest->first + smallest->first) / 2, 37.5, 0.3) << "one peak in each coil";
  EXPECT_GT(std::fabs(largest->first - smallest->first), 10.0);
  double crossing = 0;
  for (size_t k = 1; k < sweep.size(); ++k) {
    const auto& [z0, v0] = sweep[k - 1];
    const auto& [z1, v1] = sweep[k];
    if (z0 > std::min(largest->first, smallest->first) && z1 < std::max(largest->first, smallest->first) &&
        (v0 < 0) != (v1 < 0))
      crossing = z0 + (z1 - z0) * v0 / (v0 - v1);
  }
  EXPECT_NEAR(crossing, 37.5, 0.05);

  // DC: no oscillation, no signal; a 1 mm oscillation gives the most at the centre.
  o.Download(0x6000, 5, RigEncodeNumber(R::U16, 2));
  moveTo(37.5);
  EXPECT_NEAR(inPhase(), 0.0, 1e-12);
  m.Download(0x6002, 2, Real(0.001));
  m.Download(0x6000, 1, {2});
  const double centre = std::fabs(inPhase());
  EXPECT_GT(centre, 0.0);
  moveTo(47.5);
  EXPECT_LT(std::fabs(inPhase()), 0.5 * centre);

  // Taken away, the sample is seen as at the centre wherever the motor stands.
  rig.SetSamplePosition(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FLOAT_EQ(static_cast<float>(std::fabs(inPhase())), static_cast<float>(centre));
}

}  // namespace
