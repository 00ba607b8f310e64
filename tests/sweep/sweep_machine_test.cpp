/*
 * Tests TSweepMachine by feeding it points made of a status word, a field and a temperature
 * through OnPoint. A scripted platform applies every set at once, and the fixture's clock advances
 * one second per point. Each test starts a machine with Make, then checks which points it writes,
 * the states it reaches, its traces and posts, and the set calls it issued.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure/sweep_machine.h"
#include "measure/sweep_platform.h"
#include "seqcmd/platform_limits.h"

namespace {

// Status words as the run reads them: temperature status in byte 0, field status in byte 1.
constexpr double Word(int32_t temp, int32_t field) {
  // Example: Word(1, 4) = 1 + 256 * 4 = 1025.
  return temp + 256.0 * field;
}
constexpr double kSettled = Word(1, 4);
constexpr double kFieldMoving = Word(1, 6);
constexpr double kTempMoving = Word(2, 4);

// A platform that does what it is told at once and records it; `RefuseFrom` makes it refuse every set
// from that call on (counted from 1).
struct TScriptedPlatform : TSweepPlatform {
  std::vector<std::string> Calls;
  int RefuseFrom = 0;
  double Field = 0, Temperature = 300;
  // Every call is logged, refused or not; with RefuseFrom 2 the first set succeeds and all later
  // ones fail. The step is the target minus the value from the previous point.
  bool Set(const std::string& call, double target, double present, double& step) {
    Calls.push_back(call);
    if (RefuseFrom > 0 && static_cast<int>(Calls.size()) >= RefuseFrom) return false;
    step = target - present;
    return true;
  }
  bool SetField(int32_t mode, double, double target, double, double& step) override {
    return Set("FIELD " + std::to_string(static_cast<int>(target)) + " mode " + std::to_string(mode), target,
               Field, step);
  }
  bool SetTemperature(double, double target, double, double& step) override {
    return Set("TEMP " + std::to_string(static_cast<int>(target)), target, Temperature, step);
  }
  void HoldField(double, double) override { Calls.push_back("HOLD"); }
};

class TSweepMachineTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPlatformLimits(); }

  static TSweepPlan Plan(int32_t mode, int32_t type, std::vector<double> targets) {
    TSweepPlan p;
    p.Mode = mode;
    p.Type = type;
    p.SweepTargets = std::move(targets);
    p.SweepRate = 10;
    p.StepMode = mode == kSweepStep ? 0 : 2;
    return p;
  }

  TSweepMachine& Make(TSweepPlan plan) {
    // Replacing Machine destroys any earlier one, so looped cases start fresh. The machine reads
    // Now through the lambda, and posts are stored as "level text".
    Machine = std::make_unique<TSweepMachine>(
        std::move(plan), Platform, [this] { return Now; },
        [this](const std::string& t) { Traces.push_back(t); },
        [this](int32_t level, const std::string& t) { Posts.push_back(std::to_string(level) + " " + t); });
    EXPECT_TRUE(Machine->Start());
    return *Machine;
  }

  // One point; whether it was written.
  bool Point(double word, double field, double temperature = 300) {
    const TSweepDecision d = Machine->OnPoint({word, field, temperature});
    // The platform's present values change only after the decision, so a set made during this
    // point sees the previous point's field.
    Platform.Field = field;
    Platform.Temperature = temperature;
    Now += 1000;
    return d.Write;
  }

  bool Traced(const std::string& text) const {
    for (const auto& t : Traces)
      if (t == text) return true;
    return false;
  }

  TScriptedPlatform Platform;
  std::unique_ptr<TSweepMachine> Machine;
  double Now = 1000;
  std::vector<std::string> Traces, Posts;
};

TEST_F(TSweepMachineTest, NoStatusWordNeverLeavesHomingAndCountsAsStillMovingInMeasure) {
  // A zero status word is never treated as ready in HOMING and counts as still moving in MEASURE.
  auto& m = Make(Plan(kSweepScan, kSweepField, {0, 100}));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Point(0, 0));
  EXPECT_EQ(m.State(), THysteresisState::HOMING);
  EXPECT_TRUE(Traced("HYS_STATE_POLLING stat = 0"));

  ASSERT_TRUE(Point(kSettled, 0));  // leaves for the second target
  ASSERT_EQ(m.State(), THysteresisState::MEASURE);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Point(0, 100));
  EXPECT_EQ(m.State(), THysteresisState::MEASURE);
  EXPECT_TRUE(Traced("HYS_STATE_MEASURE Stat = 0  HysMeasureState = 1"));
}

TEST_F(TSweepMachineTest, HomingWaitsWaitTimeSecondsAfterTheFirstReadyPointAndAgainAtEveryTarget) {
  struct TCase {
    double WaitS;
    int PointsBeforeWrite;  // 1 s apart
  } cases[] = {{0, 0}, {3, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.WaitS);
    // Resets the platform so the second case starts with no recorded calls.
    Platform = {};
    auto plan = Plan(kSweepStep, kSweepField, {0, 50, 100});
    plan.WaitTime = c.WaitS;
    auto& m = Make(plan);
    // HOMING in step mode goes to MEASURE once ready; the point at the target is then written.
    int points = 0;
    while (m.State() == THysteresisState::HOMING && points < 20) {
      Point(kSettled, 0);
      ++points;
    }
    // points includes the point that moved the machine out of HOMING, hence the minus one.
    EXPECT_EQ(points - 1, c.PointsBeforeWrite);
    ASSERT_TRUE(Point(kSettled, 0));
    ASSERT_EQ(m.State(), THysteresisState::WAITING);
    // The wait starts over at the second target.
    points = 0;
    while (m.State() == THysteresisState::WAITING && points < 20) {
      Point(kSettled, 50);
      ++points;
    }
    EXPECT_EQ(points - 1, c.PointsBeforeWrite);
    EXPECT_TRUE(Point(kSettled, 50));
  }
}

TEST_F(TSweepMachineTest, ContinuousSweepWritesTheShareOfMovingPointsItsKeepRatioAsks) {
  auto plan = Plan(kSweepContinuous, kSweepField, {0, 1000});
  // With KeepRatio 25, every fourth moving point is written: points 4, 8 and 12 of twelve.
  plan.KeepRatio = 25;
  Make(plan);
  ASSERT_TRUE(Point(kSettled, 0));
  std::vector<int> written;
  for (int i = 1; i <= 12; ++i)
    if (Point(kFieldMoving, 10.0 * i)) written.push_back(i);
  EXPECT_EQ(written, (std::vector<int>{4, 8, 12}));
}

TEST_F(TSweepMachineTest, ScanSweepWritesEachScanFieldOnceUpAndDownAndNothingPastTheLast) {
  auto plan = Plan(kSweepScan, kSweepField, {0, 100, -100});
  plan.ScanFields = {0, 50, 100, 50, 0, -50, -100};
  auto& m = Make(plan);
  std::vector<double> rows;
  auto feed = [&](double word, double h) {
    if (Point(word, h)) rows.push_back(h);
  };
  // Each scan field is written by the first point at or past it in the direction of travel. Going
  // up, 55 passes 50, and the settled 100 is the target. Going down, 45 passes 50, -2 passes 0 and
  // -60 passes -50, while 70, 30 and -99 pass nothing new.
  feed(kSettled, 0);
  for (double h : {20.0, 55.0, 60.0, 99.0}) feed(kFieldMoving, h);
  feed(kSettled, 100);
  for (double h : {70.0, 45.0, 30.0, -2.0, -60.0, -99.0}) feed(kFieldMoving, h);
  feed(kSettled, -100);
  EXPECT_EQ(rows, (std::vector<double>{0, 55, 100, 45, -2, -60, -100}));
  EXPECT_EQ(m.State(), THysteresisState::DONE);
  EXPECT_TRUE(Traced("Passed field plus side, writing data"));
  EXPECT_TRUE(Traced("Passed field minus side, finished reps"));
  EXPECT_EQ(Platform.Calls.back(), "FIELD -100 mode 1");
}

TEST_F(TSweepMachineTest, ScanIndexStopsAtTheEndOfTheList) {
  // A leg that keeps moving past its last scan field records nothing more until the target.
  auto plan = Plan(kSweepScan, kSweepTemperature, {300, 280});
  plan.ScanFields = {300, 290};
  Make(plan);
  ASSERT_TRUE(Point(kSettled, 0, 300));
  int written = 0;
  // Only 289 passes the remaining scan field 290; the later points find no field left to pass.
  for (double t : {295.0, 289.0, 286.0, 283.0, 281.0}) written += Point(kTempMoving, 0, t) ? 1 : 0;
  EXPECT_EQ(written, 1);
  EXPECT_EQ(Machine->fActiveScanFieldN, 3);
  EXPECT_TRUE(Point(Word(1, 4), 0, 280));
  EXPECT_TRUE(Machine->Done());
}

TEST_F(TSweepMachineTest, SettledFieldAwayFromTheTargetIsTakenOnlyAfterSixtySeconds) {
  auto& m = Make(Plan(kSweepStep, kSweepField, {0, 1000}));
  Point(kSettled, 0);
  ASSERT_TRUE(Point(kSettled, 0));  // first target
  Point(kSettled, 0);               // WAITING -> MEASURE
  const double set = m.LastSetTime;
  int waited = 0;
  while (!Point(kSettled, 500) && waited < 100) ++waited;
  EXPECT_GE(Now - 1000 - set, 60000);
  EXPECT_LE(Now - 1000 - set, 62000);
  EXPECT_TRUE(Traced("HYS_STATE_MEASURE magnet timeout"));
}

TEST_F(TSweepMachineTest, ErrorStatusEndsTheSweepWithItsMessage) {
  struct TCase {
    int32_t Type;
    double Word;
    const char* Message;
  } cases[] = {
      {kSweepField, Word(1, 10), "2 Magnet error, unable to complete Hysteresis Measurement"},
      {kSweepTemperature, Word(14, 4), "2 Temperature error, unable to complete Hysteresis Measurement"},
  };
  for (const auto& c : cases) {
    // Each case puts an error status in the byte its sweep type watches; the sweep ends at once
    // with one level-2 post.
    SCOPED_TRACE(c.Message);
    Posts.clear();
    auto& m = Make(Plan(kSweepScan, c.Type, {0, 100}));
    ASSERT_TRUE(Point(kSettled, 0, 0));
    EXPECT_FALSE(Point(c.Word, 0, 0));
    EXPECT_EQ(m.State(), THysteresisState::DONE);
    EXPECT_EQ(Posts, (std::vector<std::string>{c.Message}));
  }
}

TEST_F(TSweepMachineTest, RefusedNextTargetFailsThePointAndEndsTheSweep) {
  Platform.RefuseFrom = 2;
  auto& m = Make(Plan(kSweepScan, kSweepField, {0, 100}));
  // The start set succeeds, so the point at the first target is written, but the set to the next
  // target is refused. The same decision is therefore both written and failed.
  const TSweepDecision d = m.OnPoint({kSettled, 0, 300});
  EXPECT_TRUE(d.Write);
  EXPECT_TRUE(d.Failed);
  EXPECT_TRUE(m.Done());
}

TEST_F(TSweepMachineTest, FieldSweepSendsItsEndFieldInItsEndModeOnceDone) {
  auto plan = Plan(kSweepScan, kSweepField, {0, 100});
  plan.HasEndField = true;
  plan.EndField = 100;
  plan.EndMode = 0;
  Make(plan);
  Point(kSettled, 0);
  Point(kSettled, 100);
  EXPECT_TRUE(Machine->Done());
  // After the last target, one more set sends EndField in EndMode.
  EXPECT_EQ(Platform.Calls,
            (std::vector<std::string>{"FIELD 0 mode 1", "FIELD 100 mode 1", "FIELD 100 mode 0"}));
}

}  // namespace
