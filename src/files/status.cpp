/*
 * Turns each operator message into a status-line update, a history record, a log write and, for
 * marked messages, an error line. The status line and the history are shared under gStatusLock,
 * which is released before logging. PostStatus routes calls from workers to the UI thread.
 */
#include "files/status.h"

#include <deque>
#include <mutex>

#include "common/clock.h"
#include "files/log_files.h"
#include "option/option_globals.h"
#include "platform/report_sinks.h"
#include "platform/thread.h"
#include "platform/ui_loop.h"

std::atomic<double> StatusTimer{0.0};

namespace {

// Once the history holds this many records, each new one drops the oldest.
constexpr size_t kMaxHistory = 2000;

std::mutex gStatusLock;  // guards the status line and the history; never held while logging
std::deque<TStatusRecord> gHistory;
TStatusLine gLine;

}  // namespace

void ShowStatus(int32_t LevelNumber, const std::string& StatusString) {
  // The number is widened to 64 bits so that negating the lowest int32 value cannot overflow.
  int64_t n = LevelNumber;
  if (n == -99) {
    n = 0;
  } else if (gOption.OptionState.load() == -1) {
    return;
  }
  const int64_t magnitude = n < 0 ? -n : n;
  // The level keeps the sign and drops the hundreds: 102 gives level 2 with the error mark, and
  // -105 gives -5 with the mark.
  const auto level = static_cast<int32_t>((n < 0 ? -1 : 1) * (magnitude % 100));
  const bool errorMark = magnitude >= 100;
  // Set only after the early return, so a message ignored during removal does not move the timer.
  StatusTimer = ElapsedMilliseconds();
  {
    std::lock_guard lk(gStatusLock);
    gHistory.push_back({LevelNumber, StatusString});
    if (gHistory.size() > kMaxHistory) gHistory.pop_front();
    // Only levels 0 and above, and -1, change the line. Text, level and colours are replaced
    // together, so -1 resets the colours to normal.
    if (level >= -1) {
      gLine.Text = StatusString;
      gLine.Level = level;
      gLine.Background = level == 1 ? "yellow" : (level >= 2 ? "red" : "normal");
      gLine.TextColor = level >= 2 ? "white" : "black";
    }
  }
  // Runs after the status lock is released; the level's sign decides the log window (see
  // OrvxLogMessage).
  OrvxLogMessage(level, StatusString);
  if (errorMark) ReportErrorLine(StatusString);
}

void PostStatus(int32_t LevelNumber, const std::string& StatusString) {
  if (ui::IsUiThread()) {
    ShowStatus(LevelNumber, StatusString);
    return;
  }
  if (CurrentThreadTerminated()) return;
  // The lambda holds its own copy of the text, so the caller's string may go away before the UI
  // thread runs it.
  ui::Post([LevelNumber, StatusString] { ShowStatus(LevelNumber, StatusString); });
}

TStatusLine CurrentStatusLine() {
  std::lock_guard lk(gStatusLock);
  return gLine;
}

std::vector<TStatusRecord> StatusHistory() {
  std::lock_guard lk(gStatusLock);
  return {gHistory.begin(), gHistory.end()};
}

void ClearStatusHistory() {
  std::lock_guard lk(gStatusLock);
  gHistory.clear();
  gLine = {};
}

void ResetStatusLineColours() {
  std::lock_guard lk(gStatusLock);
  gLine.Background = "normal";
  gLine.TextColor = "black";
}
