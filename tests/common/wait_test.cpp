#include "common/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/clock.h"
#include "option/option_globals.h"
#include "platform/ui_loop.h"

namespace {

class WaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::MarkUiThread();
    ui::DropPending();
    SetTimeScale(1000.0);
    gOption.OptionState = 0;
  }
  void TearDown() override {
    ui::DropPending();
    SetTimeScale(1.0);
    gOption.Reset();
  }
};

TEST_F(WaitTest, OnTheUiThreadItPumpsBeforeAndDuringTheWait) {
  int ran = 0;
  ui::Post([&] { ++ran; });
  WaitMs(0);
  EXPECT_EQ(ran, 1) << "pending messages run even for a zero wait";

  // A message posted by another thread while the UI thread waits runs inside the wait; here it ends
  // the wait by deactivating the option, so nothing after the wait pumps.
  std::thread poster([&] {
    ui::Post([&] {
      ++ran;
      gOption.OptionState = -1;
    });
  });
  WaitMs(600'000);  // ten minutes of option time, 0.6 s of real time at most
  poster.join();
  EXPECT_EQ(ran, 2);
}

TEST_F(WaitTest, OnAWorkerItOnlySleepsAndNeverPumps) {
  int ran = 0;
  ui::Post([&] { ++ran; });
  double waited = -1;
  std::thread worker([&] {
    const double t0 = ElapsedMilliseconds();
    WaitMs(200);
    waited = ElapsedMilliseconds() - t0;
  });
  worker.join();
  EXPECT_GE(waited, 200.0);
  EXPECT_EQ(ran, 0) << "a worker ran a UI message";
  EXPECT_EQ(ui::PendingCount(), 1u);
}

TEST_F(WaitTest, ReturnsAtOnceWithoutPumpingWhileTheOptionIsDeactivated) {
  SetTimeScale(1.0);  // an hour at scale 1: only an immediate return lets this test finish
  gOption.OptionState = -1;
  int ran = 0;
  ui::Post([&] { ++ran; });
  WaitMs(3'600'000);
  std::thread([] { WaitMs(3'600'000); }).join();
  EXPECT_EQ(ran, 0);
}

TEST_F(WaitTest, ADeactivationDuringTheWaitEndsIt) {
  SetTimeScale(1.0);
  std::thread stopper([] {
    SleepMs(20);
    gOption.OptionState = -1;
  });
  WaitMs(3'600'000);  // ends at the next 15 ms step after the change
  stopper.join();
  EXPECT_EQ(gOption.OptionState.load(), -1);
}

}  // namespace
