#include "common/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "common/clock.h"
#include "option/option_globals.h"
#include "platform/sync.h"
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
  // the wait by deactivating the option, so nothing after the wait pumps. The wait is two minutes of
  // real time: a wait that does not pump runs out and the count shows it, however slow the machine.
  SetTimeScale(1.0);
  std::thread poster([&] {
    ui::Post([&] {
      ++ran;
      gOption.OptionState = -1;
    });
  });
  WaitMs(120'000);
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
  // The wait runs on its own UI thread; a message it pumps at its start shows that it has begun, and
  // only then is the option deactivated. An hour-long wait that missed the change fails the bound.
  SetTimeScale(1.0);
  TEvent begun;
  auto wait = std::async(std::launch::async, [&begun] {
    ui::MarkUiThread();
    ui::Post([&begun] { begun.Set(); });
    WaitMs(3'600'000);
  });
  const bool began = begun.WaitFor(60'000);
  gOption.OptionState = -1;  // also when the wait never pumped: it must not outlive the test
  EXPECT_TRUE(began) << "the wait never pumped";
  EXPECT_EQ(wait.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the wait did not end when the option was deactivated";
  ui::MarkUiThread();
}

}  // namespace
