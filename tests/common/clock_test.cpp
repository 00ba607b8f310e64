#include "common/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

namespace {

class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetTimeScale(1.0);
    SetCanTimeSource(nullptr);
  }
};

// The first read of the clock in a process starts it at 0. A death-test child re-runs this test in
// a fresh process ("threadsafe" style), so nothing has read the clock there before.
TEST_F(ClockTest, FirstCallInAProcessReturnsZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(ElapsedMilliseconds() == 0.0 && ElapsedMilliseconds() >= 0.0 ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

TEST_F(ClockTest, NeverGoesBackwardsOnAnyThreadOrAcrossScaleChanges) {
  std::atomic<bool> backwards{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      double last = ElapsedMilliseconds();
      for (int i = 0; i < 20000; ++i) {
        const double now = ElapsedMilliseconds();
        if (now < last) backwards = true;
        last = now;
      }
    });
  for (double scale : {1000.0, 0.5, 250.0, 1.0}) {
    const double before = ElapsedMilliseconds();
    SetTimeScale(scale);
    EXPECT_GE(ElapsedMilliseconds(), before);
  }
  for (auto& r : readers) r.join();
  EXPECT_FALSE(backwards.load());
}

TEST_F(ClockTest, TheTimeScaleShrinksRealDurationsAndSpeedsUpTheClock) {
  SetTimeScale(1000.0);
  EXPECT_EQ(GetTimeScale(), 1000.0);
  EXPECT_EQ(RealDuration(10'000), std::chrono::milliseconds(10));
  EXPECT_EQ(RealDuration(0), std::chrono::nanoseconds(0));
  EXPECT_EQ(RealDuration(-5), std::chrono::nanoseconds(0));
  // A sleep of 5 s of option time lasts at least 5 ms of real time, during which the clock moves
  // on by at least 5 s.
  const double before = ElapsedMilliseconds();
  SleepMs(5000);
  EXPECT_GE(ElapsedMilliseconds() - before, 5000.0);

  SetTimeScale(1.0);
  EXPECT_EQ(RealDuration(250), std::chrono::milliseconds(250));
}

TEST_F(ClockTest, ATimeScaleOutOfRangeIsRefused) {
  SetTimeScale(20.0);
  for (double bad :
       {0.0, -1.0, 2e6, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    SetTimeScale(bad);
    EXPECT_EQ(GetTimeScale(), 20.0) << bad;
  }
}

TEST_F(ClockTest, CanTimeStampIsOptionTimeInSecondsUnlessALibraryClockIsInstalled) {
  SetTimeScale(1e5);
  const double t0 = CanTimeStamp();
  SleepMs(2000);
  EXPECT_GE(CanTimeStamp() - t0, 2.0);
  SetCanTimeSource([] { return 1234.5; });
  EXPECT_EQ(CanTimeStamp(), 1234.5);
  SetCanTimeSource(nullptr);
  const double before = ElapsedMilliseconds();
  const double stamp = CanTimeStamp();
  const double after = ElapsedMilliseconds();
  EXPECT_GE(stamp, before / 1000.0);
  EXPECT_LE(stamp, after / 1000.0);
}

}  // namespace
