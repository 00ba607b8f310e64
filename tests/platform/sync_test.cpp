#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "common/clock.h"

namespace {

class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTimeScale(1000.0); }
  void TearDown() override { SetTimeScale(1.0); }
};

TEST_F(SyncTest, EventWaitTimesOutInOptionTime) {
  // 20 waits of 10 s of option time at scale 1000: 200 ms of real time. Each wait lasts at least its
  // time-out on the option's clock, and the whole loop ends far below the 200 s that waits ignoring
  // the scale would take.
  auto waits = std::async(std::launch::async, [] {
    TEvent e;
    const double start = ElapsedMilliseconds();
    int timedOut = 0;
    for (int i = 0; i < 20; ++i) timedOut += e.WaitFor(10'000) ? 0 : 1;
    return std::make_pair(timedOut, ElapsedMilliseconds() - start);
  });
  ASSERT_EQ(waits.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the waits run in real time, not option time";
  const auto [timedOut, waited] = waits.get();
  EXPECT_EQ(timedOut, 20);
  EXPECT_GE(waited, 20 * 10'000.0);
}

TEST_F(SyncTest, EventIsAutoResetAndKeepsASignalSetBeforeTheWait) {
  TEvent e;
  e.Set();
  EXPECT_TRUE(e.WaitFor(0));
  EXPECT_FALSE(e.WaitFor(0)) << "the first wait must reset the event";
  e.Set();
  e.Reset();
  EXPECT_FALSE(e.WaitFor(10));
  TEvent initially(true);
  EXPECT_TRUE(initially.WaitFor(0));
}

TEST_F(SyncTest, EventSetFromAnotherThreadWakesAnUnboundedWait) {
  TEvent e, ready;
  std::thread setter([&] {
    ready.WaitFor(-1);
    e.Set();
  });
  ready.Set();
  EXPECT_TRUE(e.WaitFor(-1));
  setter.join();
}

TEST_F(SyncTest, OneSetReleasesOneOfTwoWaiters) {
  TEvent e;
  std::atomic<int> woken{0};
  std::stop_source stop;
  std::thread a([&] {
    if (e.WaitFor(-1, stop.get_token())) ++woken;
  });
  std::thread b([&] {
    if (e.WaitFor(-1, stop.get_token())) ++woken;
  });
  e.Set();
  while (woken.load() == 0) SleepMs(1);
  SleepMs(50'000);  // give a wrongly released second waiter time to show up
  EXPECT_EQ(woken.load(), 1);
  stop.request_stop();  // ends the other wait (false)
  a.join();
  b.join();
  EXPECT_EQ(woken.load(), 1);
}

TEST_F(SyncTest, StopRequestEndsAnUnboundedEventWait) {
  TEvent e;
  std::stop_source stop;
  std::atomic<int> result{-1};
  std::thread t([&] { result = e.WaitFor(-1, stop.get_token()) ? 1 : 0; });
  stop.request_stop();
  t.join();
  EXPECT_EQ(result.load(), 0);
}

TEST_F(SyncTest, CriticalSectionIsReentrantForItsOwnerAndExclusiveForOthers) {
  TCriticalSection cs;
  auto othersCanEnter = [&] {
    bool got = false;
    std::thread([&] {
      got = cs.TryEnter();
      if (got) cs.Leave();
    }).join();
    return got;
  };
  cs.Enter();
  {
    std::lock_guard nested(cs);  // the trace code locks again inside a locked section
    EXPECT_FALSE(othersCanEnter());
  }
  EXPECT_FALSE(othersCanEnter()) << "leaving the inner level must not release the outer one";
  cs.Leave();
  EXPECT_TRUE(othersCanEnter());
}

}  // namespace
