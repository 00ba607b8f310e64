/*
 * Tests tracing. TraceWordsMask turns words from the settings into category bits, and Trace writes
 * a line only when its bits meet TraceFlags, to both the debug log file and the debug log window.
 * TraceTest opens the debug log in SetUp with debug mode on. Worker threads (TBodyThread) show
 * that a worker's trace is written to the file at once, while the worker's status and window lines
 * wait until the UI thread runs ui::ProcessMessages. They also show that a worker terminated
 * before it starts posts nothing.
 */
#include <functional>

#include "files/log_test_fixture.h"
#include "files/trace_list.h"
#include "platform/thread.h"
#include "platform/window_messages.h"

namespace {

struct TWordsCase {
  const char* Text;
  uint32_t Mask;
};

// Matching ignores case and finds words anywhere in the text. Separators therefore don't matter,
// "xmotorx" still gives motor, and "mot or" gives nothing.
TEST(TraceWords, AreFoundCaseBlindAsSubstrings) {
  const TWordsCase cases[] = {
      {"", 0},
      {"motor,touchdown", kTraceMotor | kTraceTouchdown},
      {"GPIB ORVX oven", kTraceGpib | kTraceOrvx | kTraceOven},
      {"acsteps;calvon sequence Hysteresis",
       kTraceAcSteps | kTraceCalvon | kTraceSequence | kTraceHysteresis},
      {"xmotorx", kTraceMotor},
      {"mot or", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TraceWordsMask(c.Text), c.Mask) << c.Text;
}

// A worker that runs one body on its own thread.
class TBodyThread : public TThread {
 public:
  explicit TBodyThread(std::function<void()> body) : Body_(std::move(body)) {}
  // Terminate and then WaitFor(-1) wait for the thread to end before Body_ is destroyed with the
  // object.
  ~TBodyThread() override {
    Terminate();
    WaitFor(-1);
  }

 protected:
  void Execute() override { Body_(); }

 private:
  std::function<void()> Body_;
};

class TraceTest : public TLogFixture {
 protected:
  void SetUp() override {
    TLogFixture::SetUp();
    StartLogs();
    DebugMode = 1;
    OpenDebugLog();
    ClearStatusHistory();
  }
};

TEST_F(TraceTest, CategoryMustBeSwitchedOn) {
  TraceFlags = kTraceOven;
  Trace(kTraceMotor, "motor line");
  // One bit in common is enough: Oven | Motor passes while only Oven is on.
  Trace(kTraceOven | kTraceMotor, "oven line");
  const auto lines = FileLines(DebugLogPath());
  EXPECT_FALSE(Contains(lines, "motor line"));
  EXPECT_EQ(lines.back(), "2026-03-07 09:05:02 12.345 oven line");
  EXPECT_EQ(frmRzmDebugLog().Lines().back(), "2026-03-07 09:05:02 12.345 oven line");
}

TEST_F(TraceTest, DebugLogWindowKeepsTwentySixLines) {
  for (int i = 1; i <= 40; ++i) TraceText("line " + std::to_string(i), false);
  const auto lines = frmRzmDebugLog().Lines();
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_NE(lines.front().find("line 15"), std::string::npos);
}

TEST_F(TraceTest, WorkerStatusAndTraceReachTheUiThroughTheQueue) {
  TraceFlags = kTraceTouchdown;
  TBodyThread worker([] {
    PostStatus(1, "worker warning");
    Trace(kTraceTouchdown, "worker trace");
  });
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(worker.WaitFor(-1));

  // The file copy of the trace is made by the worker; the windows wait for the UI thread.
  EXPECT_TRUE(Contains(FileLines(DebugLogPath()), "worker trace"));
  // The posted status has not been handled yet, so the history is still empty.
  EXPECT_TRUE(StatusHistory().empty());
  EXPECT_FALSE(Contains(frmRzmDebugLog().Lines(), "worker trace"));

  ui::ProcessMessages();
  EXPECT_EQ(CurrentStatusLine().Text, "worker warning");
  EXPECT_EQ(CurrentStatusLine().Background, "yellow");
  EXPECT_TRUE(Contains(frmRzmDebugLog().Lines(), "worker trace"));
  // The status, once handled on the UI thread, is also written to the debug log.
  EXPECT_EQ(Contains(FileLines(DebugLogPath()), "worker warning"), true);
}

TEST_F(TraceTest, TerminatedWorkerPostsNothing) {
  TraceFlags = kTraceTouchdown;
  const size_t before = ui::PendingCount();
  TBodyThread worker([] {
    PostStatus(2, "late status");
    Trace(kTraceTouchdown, "late trace");
  });
  // Terminated before Start, the worker's PostStatus and Trace queue nothing, so PendingCount
  // stays unchanged.
  worker.Terminate();
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(worker.WaitFor(-1));
  EXPECT_EQ(ui::PendingCount(), before);
  ui::ProcessMessages();
  EXPECT_TRUE(StatusHistory().empty());
  EXPECT_FALSE(Contains(frmRzmDebugLog().Lines(), "late"));
}

TEST_F(TraceTest, TraceMessageToTheDebugLogWindowIsTracedOnTheUiThread) {
  TBodyThread worker([] {
    // This message carries the text to the debug log window. The trace is made only when the UI
    // thread handles it, so the file has nothing before ProcessMessages.
    frmRzmDebugLog().PostMessage(WM_OPT_TRACE, TMessageData{1, 0, "thermometer stopped", 0});
  });
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(worker.WaitFor(-1));
  EXPECT_FALSE(Contains(FileLines(DebugLogPath()), "thermometer stopped"));
  ui::ProcessMessages();
  EXPECT_EQ(frmRzmDebugLog().Lines().back(), "2026-03-07 09:05:02 12.345 thermometer stopped");
  EXPECT_EQ(FileLines(DebugLogPath()).back(), "2026-03-07 09:05:02 12.345 thermometer stopped");
}

}  // namespace
