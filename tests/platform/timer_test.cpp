#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/clock.h"
#include "platform/ui_loop.h"

namespace {

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::MarkUiThread();
    SetTimeScale(1000.0);
  }
  void TearDown() override { SetTimeScale(1.0); }
  // Runs the loop until `fired` reaches n (bounded).
  static bool PumpUntil(const int& fired, int n) {
    for (int i = 0; i < 20000 && fired < n; ++i) {
      ui::WaitForWork(50.0);
      ui::ProcessMessages();
    }
    return fired >= n;
  }
};

TEST_F(TimerTest, FiresOnlyWhileEnabledAndPassesItselfWithItsTag) {
  ui::TTimer t;
  t.SetInterval(20);
  t.Tag = 7;
  int fired = 0;
  int32_t seenTag = 0;
  t.OnTimer = [&](ui::TTimer& self) {
    ++fired;
    seenTag = self.Tag;
  };
  ui::ProcessMessages();
  EXPECT_EQ(fired, 0) << "a disabled timer fired";

  t.SetEnabled(true);
  ASSERT_TRUE(PumpUntil(fired, 3));
  EXPECT_EQ(seenTag, 7);

  t.SetEnabled(false);
  const int before = fired;
  for (int i = 0; i < 5; ++i) {
    SleepMs(40);  // two intervals of option time
    ui::ProcessMessages();
  }
  EXPECT_EQ(fired, before) << "a disabled timer fired";
}

TEST_F(TimerTest, IsNotDueBeforeItsIntervalAndNeverFiresWithIntervalZero) {
  ui::TTimer slow, zero;
  slow.SetInterval(3'600'000);  // an hour of option time: not due in this test
  zero.SetInterval(0);
  int fired = 0;
  slow.OnTimer = zero.OnTimer = [&](ui::TTimer&) { ++fired; };
  slow.SetEnabled(true);
  zero.SetEnabled(true);
  for (int i = 0; i < 5; ++i) {
    SleepMs(20);
    ui::ProcessMessages();
  }
  EXPECT_EQ(fired, 0);
}

TEST_F(TimerTest, AHandlerThatPumpsIsNotReenteredByItsOwnTimer) {
  ui::TTimer t;
  t.SetInterval(5);
  int depth = 0, maxDepth = 0, fired = 0;
  t.OnTimer = [&](ui::TTimer&) {
    ++fired;
    maxDepth = std::max(maxDepth, ++depth);
    for (int i = 0; i < 5; ++i) {  // pumps across several of its own intervals
      SleepMs(10);
      ui::ProcessMessages();
    }
    --depth;
  };
  t.SetEnabled(true);
  ASSERT_TRUE(PumpUntil(fired, 2));
  EXPECT_EQ(maxDepth, 1);
}

TEST_F(TimerTest, ATimerFreedByAnEarlierHandlerInTheSamePumpNeverFires) {
  ui::TTimer killer;  // registered first, so it fires first when both are due
  auto victim = std::make_unique<ui::TTimer>();
  int victimFired = 0, killerFired = 0, replacementFired = 0;
  victim->OnTimer = [&](ui::TTimer&) { ++victimFired; };
  killer.OnTimer = [&](ui::TTimer&) {
    ++killerFired;
    victim.reset();
    // The replacement usually lands where the freed timer was; it must not inherit its turn.
    victim = std::make_unique<ui::TTimer>();
    victim->OnTimer = [&](ui::TTimer&) { ++replacementFired; };
    victim->SetInterval(3'600'000);
    victim->SetEnabled(true);
  };
  killer.SetInterval(10);
  victim->SetInterval(10);
  killer.SetEnabled(true);
  victim->SetEnabled(true);
  SleepMs(20);  // both due now
  ui::ProcessMessages();
  EXPECT_GE(killerFired, 1);  // more when the sleep ran long: the killer catches up
  EXPECT_EQ(victimFired, 0);
  EXPECT_EQ(replacementFired, 0);
}

// A faster clock makes every real delay of the pump that many times longer in option time; the timer
// still fires once per interval of option time, as it would at real speed. Pumped as a host does.
TEST_F(TimerTest, FiresOncePerIntervalOfOptionTimeAtAFastClock) {
  for (const double scale : {100.0, 1000.0}) {
    SCOPED_TRACE(scale);
    SetTimeScale(scale);
    ui::TTimer t;
    t.SetInterval(50);
    int fired = 0;
    t.OnTimer = [&](ui::TTimer&) { ++fired; };
    const double before = ElapsedMilliseconds();
    t.SetEnabled(true);
    const double enabled = ElapsedMilliseconds();
    while (ElapsedMilliseconds() - enabled < 5000) {
      ui::WaitForWork(100.0);
      ui::ProcessMessages();
    }
    const double lastPumpFrom = ElapsedMilliseconds();
    ui::ProcessMessages();
    const double lastPumpTo = ElapsedMilliseconds();
    // Every interval that ended before the last pump began has had its firing, none more. (Without
    // catching up, the pump's delays cost a fifth of the firings at scale 100 and over half at 1000.)
    EXPECT_GE(fired, static_cast<int>((lastPumpFrom - enabled) / 50));
    EXPECT_LE(fired, static_cast<int>((lastPumpTo - before) / 50));
  }
}

}  // namespace
