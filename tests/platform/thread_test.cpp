#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "common/clock.h"
#include "common/wait.h"
#include "option/option_globals.h"
#include "platform/sync.h"

namespace {

// A minute of real time in option time: the bound of joins that must succeed. The default bound is
// 5 ms of real time at the tests' scale, which a loaded machine can miss before the body even starts.
double AMinuteOfRealTime() {
  return 60'000 * GetTimeScale();
}
// Far longer than any bound: a body sleeping this long ends within a bound only when it is stopped.
double AnHourOfRealTime() {
  return 60 * AMinuteOfRealTime();
}

// A thread whose body is given by the test.
class TBodyThread : public TThread {
 public:
  explicit TBodyThread(std::function<void(TBodyThread&)> body) : Body_(std::move(body)) {}
  ~TBodyThread() override {
    Done->Set();
    Shutdown(AMinuteOfRealTime());
  }
  std::atomic<int> Runs{0};
  std::atomic<bool> SawSelfAsCurrent{false};
  // Lets a deliberately stuck body go when the test ends.
  std::shared_ptr<TEvent> Done = std::make_shared<TEvent>();
  using TThread::SleepOrStop;

 protected:
  void Execute() override {
    ++Runs;
    SawSelfAsCurrent = TThread::Current() == this;
    Body_(*this);
  }

 private:
  std::function<void(TBodyThread&)> Body_;
};

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTimeScale(1000.0);
    gOption.OptionState = 0;
  }
  void TearDown() override {
    SetTimeScale(1.0);
    gOption.Reset();
  }
};

TEST_F(ThreadTest, IsCreatedSuspendedAndRunsItsBodyOnceOnAnotherThread) {
  std::atomic<bool> ranElsewhere{false};
  const auto mainId = std::this_thread::get_id();
  TBodyThread t([&](TBodyThread&) { ranElsewhere = std::this_thread::get_id() != mainId; });
  EXPECT_FALSE(t.Started());
  EXPECT_TRUE(t.WaitFor(0)) << "a thread never started has nothing to wait for";
  EXPECT_EQ(t.Runs.load(), 0);
  EXPECT_TRUE(t.Start());
  EXPECT_FALSE(t.Start());
  ASSERT_TRUE(t.WaitFor(-1));
  EXPECT_TRUE(t.Finished());
  EXPECT_EQ(t.Runs.load(), 1);
  EXPECT_TRUE(ranElsewhere.load());
  EXPECT_TRUE(t.SawSelfAsCurrent.load());
  EXPECT_EQ(TThread::Current(), nullptr);
}

// Every stop-aware wait a body may sit in ends when the thread is told to terminate. Each wait is
// an hour at a time scale of 1; the join is bounded far below that, so a wait that missed the stop
// fails here instead of passing late. A body still stuck after the bound is leaked, never freed
// under it, and only touches state it shares.
TEST_F(ThreadTest, TerminateEndsEveryStopAwareWaitOfTheBody) {
  SetTimeScale(1.0);
  constexpr double kHourMs = 3'600'000;
  constexpr double kJoinBoundMs = 30'000;  // far above a loaded machine's wake-up, far below the wait
  struct TShared {
    TEvent Never, Reached;
    std::atomic<bool> StopSeen{false};
  };
  const std::vector<std::pair<const char*, std::function<void(TBodyThread&, TShared&)>>> waits = {
      {"SleepOrStop", [](TBodyThread& self, TShared&) { EXPECT_TRUE(self.SleepOrStop(kHourMs)); }},
      {"TEvent::WaitFor", [](TBodyThread&, TShared& s) { EXPECT_FALSE(s.Never.WaitFor(kHourMs)); }},
      {"WaitMs", [](TBodyThread&, TShared&) { WaitMs(kHourMs); }},
  };
  for (const auto& [name, wait] : waits) {
    SCOPED_TRACE(name);
    auto shared = std::make_shared<TShared>();
    auto* t = new TBodyThread([shared, wait = wait](TBodyThread& self) {
      shared->Reached.Set();
      wait(self, *shared);
      shared->StopSeen = CurrentThreadTerminated() && self.Terminated();
    });
    ASSERT_TRUE(t->Start());
    ASSERT_TRUE(shared->Reached.WaitFor(kJoinBoundMs));
    // Give the body a moment to enter its wait. Arriving later only means the wait starts with the
    // flag already raised, which must end it just the same.
    SleepMs(50);
    EXPECT_FALSE(t->Finished());
    t->Terminate();
    EXPECT_TRUE(t->WaitFor(kJoinBoundMs)) << "the wait did not end on Terminate";
    EXPECT_TRUE(shared->StopSeen.load());
    TThread::Release(t, 0);  // frees an ended thread; leaks one still stuck in its wait
  }
  EXPECT_FALSE(CurrentThreadTerminated()) << "the test's own thread is no worker";
}

TEST_F(ThreadTest, BoundedJoinReportsABodyThatIgnoresTerminate) {
  auto* t = new TBodyThread([](TBodyThread& self) { self.Done->WaitFor(-1, std::stop_token()); });
  const auto done = t->Done;  // outlives the leaked object's use by the test
  ASSERT_TRUE(t->Start());
  t->Terminate();
  EXPECT_FALSE(t->WaitFor(1000));  // one second of option time
  EXPECT_FALSE(t->Finished());
  // Released while stuck: leaked, not freed under the running body.
  EXPECT_FALSE(TThread::Release(t, 1000));
  done->Set();  // the body ends on its own later and touches only the leaked object
}

TEST_F(ThreadTest, ReleaseFreesAThreadThatEndsWithinTheBound) {
  std::atomic<bool> destroyed{false};
  struct TFlagged : TBodyThread {
    using TBodyThread::TBodyThread;
    std::atomic<bool>* Destroyed = nullptr;
    ~TFlagged() override { *Destroyed = true; }
  };
  auto* t = new TFlagged([](TBodyThread& self) { self.SleepOrStop(AnHourOfRealTime()); });
  t->Destroyed = &destroyed;
  ASSERT_TRUE(t->Start());
  EXPECT_TRUE(TThread::Release(t, AMinuteOfRealTime()));
  EXPECT_TRUE(destroyed.load());
  EXPECT_TRUE(TThread::Release(nullptr));
}

TEST_F(ThreadTest, ShutdownInTheDestructorStopsAndJoinsASleepingBody) {
  std::atomic<bool> ended{false};
  {
    TBodyThread t([&](TBodyThread& self) {
      self.SleepOrStop(AnHourOfRealTime());
      ended = true;
    });
    ASSERT_TRUE(t.Start());
  }
  EXPECT_TRUE(ended.load());
}

TEST_F(ThreadTest, AnExceptionFromTheBodyEndsOnlyTheThread) {
  TBodyThread t([](TBodyThread&) { throw std::runtime_error("body failed"); });
  ASSERT_TRUE(t.Start());
  EXPECT_TRUE(t.WaitFor(-1));
  EXPECT_TRUE(t.Finished());
}

}  // namespace
