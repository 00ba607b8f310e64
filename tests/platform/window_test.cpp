/*
 * Checks the UI message queue behind TWindow. Messages posted from worker threads wait in a shared
 * queue and run only when the thread marked by ui::MarkUiThread pumps, in each poster's own order.
 * A queued message whose window is destroyed is dropped. A worker's SendMessage blocks until the
 * handler has run, or returns false once it times out, is terminated, its queued message is
 * dropped or its window is gone. On the UI thread, SendMessage calls the handler directly.
 * TRecordingWindow logs each message with the thread that ran it and counts the show and hide
 * hooks.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "platform/thread.h"
#include "platform/ui_loop.h"

namespace {

// Records every message with the thread it ran on.
class TRecordingWindow : public TWindow {
 public:
  using TWindow::TWindow;
  // Keeps its own copy of the message data, so the checks after pumping read what the handler was
  // given.
  struct TSeen {
    uint32_t Msg;
    TMessageData Data;
    std::thread::id Thread;
  };
  std::vector<TSeen> Seen;
  int Shows = 0, Hides = 0;
  void HandleMessage(uint32_t msg, const TMessageData& data) override {
    Seen.push_back({msg, data, std::this_thread::get_id()});
  }

 protected:
  void OnShow() override { ++Shows; }
  void OnHide() override { ++Hides; }
};

class WindowTest : public ::testing::Test {
 protected:
  // DropPending clears messages left by earlier tests, so counts start from zero; scale 1000 makes
  // the option-time waits short in real time.
  void SetUp() override {
    ui::MarkUiThread();
    ui::DropPending();
    SetTimeScale(1000.0);
  }
  void TearDown() override {
    ui::DropPending();
    SetTimeScale(1.0);
  }
  // Pumps until pred holds (bounded, so a broken queue fails instead of hanging).
  template <class P>
  static bool PumpUntil(P pred) {
    // At most 20000 rounds, each waiting at most 5 ms of option time for new work.
    for (int i = 0; i < 20000 && !pred(); ++i) {
      ui::ProcessMessages();
      ui::WaitForWork(5.0);
    }
    // One more pump after the predicate holds lets any surplus message arrive, so an exact-count
    // predicate then fails on extras.
    ui::ProcessMessages();
    return pred();
  }
};

TEST_F(WindowTest, PostsFromSeveralThreadsArriveInEachThreadsOrderOnTheUiThread) {
  TRecordingWindow w("frmMain");
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&w, t] {
      for (int i = 0; i < kEach; ++i)
        w.PostMessage(WM_OPT_STATUS, TMessageData{t, i, "line " + std::to_string(i), 0.5 * i});
    });
  for (auto& p : posters) p.join();
  ASSERT_TRUE(PumpUntil([&] { return w.Seen.size() == size_t{kThreads * kEach}; }));

  // operator[] starts each poster at 0, so poster 2's first delivered message must carry LParam 0,
  // its next 1, and so on.
  std::map<int64_t, int64_t> next;  // poster -> the index it must deliver next
  for (const auto& s : w.Seen) {
    EXPECT_EQ(s.Thread, std::this_thread::get_id());
    EXPECT_EQ(s.Msg, WM_OPT_STATUS);
    // Only each poster's own order is checked; how the four threads interleave is free.
    EXPECT_EQ(s.Data.LParam, next[s.Data.WParam]++) << "poster " << s.Data.WParam;
    EXPECT_EQ(s.Data.Text, "line " + std::to_string(s.Data.LParam));
    EXPECT_DOUBLE_EQ(s.Data.Number, 0.5 * static_cast<double>(s.Data.LParam));
  }
}

TEST_F(WindowTest, MessagesForAWindowDestroyedBeforeTheyRunAreDropped) {
  auto doomed = std::make_unique<TRecordingWindow>("frmDoomed");
  TRecordingWindow survivor("frmSurvivor");
  // The ref is taken while the window lives and is used after it is destroyed.
  const TWindowRef ref = doomed->Ref();
  std::thread([&] {
    doomed->PostMessage(WM_OPT_TRACE, {1, 0, "a", 0});
    survivor.PostMessage(WM_OPT_TRACE, {1, 0, "b", 0});
  }).join();
  EXPECT_TRUE(doomed->Seen.empty());  // nothing runs before the pump
  doomed.reset();                     // a sanitizer build reports any later use of the freed window
  EXPECT_FALSE(ref.Alive());
  ref.PostMessage(WM_OPT_TRACE, {1, 0, "c", 0});  // after death: dropped at once
  ASSERT_TRUE(PumpUntil([&] { return !survivor.Seen.empty(); }));
  ui::ProcessMessages();
  EXPECT_EQ(survivor.Seen.size(), 1u);
  // A zero count shows the doomed window's message was removed from the queue, not left waiting.
  EXPECT_EQ(ui::PendingCount(), 0u);
}

// A worker that sends one message and records the answer.
class TSender : public TThread {
 public:
  TSender(TWindowRef target, double timeoutMs) : Target_(target), TimeoutMs_(timeoutMs) {}
  // Atomic because the worker writes it while the UI thread polls it in PumpUntil.
  std::atomic<int> Result{-1};  // -1: not answered yet, 0 false, 1 true

 protected:
  void Execute() override {
    Result = Target_.SendMessage(WM_OPT_CENTER, {0, 0, {}, 12.5}, TimeoutMs_) ? 1 : 0;
  }

 private:
  TWindowRef Target_;
  double TimeoutMs_;
};

TEST_F(WindowTest, SendMessageFromAWorkerRunsOnTheUiThreadAndWaitsForTheHandler) {
  TRecordingWindow w("frmMain");
  TSender sender(w.Ref(), -1);
  ASSERT_TRUE(sender.Start());
  ASSERT_TRUE(PumpUntil([&] { return sender.Result.load() != -1; }));
  EXPECT_EQ(sender.Result.load(), 1);
  ASSERT_EQ(w.Seen.size(), 1u);
  EXPECT_EQ(w.Seen[0].Thread, std::this_thread::get_id());
  EXPECT_DOUBLE_EQ(w.Seen[0].Data.Number, 12.5);
  // The worker has already answered, so waiting without limit only joins it.
  EXPECT_TRUE(sender.WaitFor(-1));
}

TEST_F(WindowTest, SendMessageOnTheUiThreadIsADirectCall) {
  TRecordingWindow w("frmMain");
  EXPECT_TRUE(w.SendMessage(WM_OPT_AC_SETUP));
  ASSERT_EQ(w.Seen.size(), 1u);  // no pump needed
  EXPECT_EQ(w.Seen[0].Msg, WM_OPT_AC_SETUP);
}

// Ways a worker's SendMessage ends without its handler having run; the message never runs later.
TEST_F(WindowTest, SendMessageThatCannotBeDeliveredReleasesTheSender) {
  enum class TEnd { TimeOut, Terminate, QueueDropped, WindowGone };
  for (TEnd end : {TEnd::TimeOut, TEnd::Terminate, TEnd::QueueDropped, TEnd::WindowGone}) {
    SCOPED_TRACE(static_cast<int>(end));
    auto w = std::make_unique<TRecordingWindow>("frmMain");
    // At scale 1000, 10000 ms of option time is about 10 real ms, so the timeout ends the wait
    // quickly.
    TSender sender(w->Ref(), end == TEnd::TimeOut ? 10000.0 : -1.0);  // 10 s of option time
    ASSERT_TRUE(sender.Start());
    // The UI thread does not pump while the sender waits.
    if (end == TEnd::Terminate) sender.Terminate();
    if (end == TEnd::QueueDropped) {
      while (ui::PendingCount() == 0) ui::WaitForWork(5.0);
      ui::DropPending();
    }
    if (end == TEnd::WindowGone) {
      while (ui::PendingCount() == 0) ui::WaitForWork(5.0);
      w.reset();
      // The pump meets a message for a destroyed window; the sender must come back with false.
      ui::ProcessMessages();
    }
    ASSERT_TRUE(sender.WaitFor(-1));
    EXPECT_EQ(sender.Result.load(), 0);
    ui::ProcessMessages();
    // In the WindowGone case the window has been destroyed, so there is nothing to inspect.
    if (w) {
      EXPECT_TRUE(w->Seen.empty());
    }
  }
}

TEST_F(WindowTest, ShowHideAndRestoreKeepVisibilityAndStateAndCallTheHooksOnChange) {
  // Show twice calls OnShow once; Restore after a minimized hide shows the window again and sets
  // Normal.
  TRecordingWindow w("frmMain", "ORVX II");
  EXPECT_FALSE(w.Visible);
  w.Show();
  w.Show();
  EXPECT_TRUE(w.Visible);
  EXPECT_EQ(w.Shows, 1);
  w.WindowState = TWindowState::Minimized;
  w.Hide();
  EXPECT_FALSE(w.Visible);
  EXPECT_EQ(w.Hides, 1);
  w.Restore();
  EXPECT_TRUE(w.Visible);
  EXPECT_EQ(w.WindowState, TWindowState::Normal);
  EXPECT_EQ(w.Shows, 2);
}

}  // namespace
