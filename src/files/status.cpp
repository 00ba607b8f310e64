#include "files/status.h"

#include <mutex>

#include "files/trace.h"
#include "option/option_globals.h"
#include "platform/ui_loop.h"

std::atomic<uint32_t> TraceFlags{0};

namespace {
std::mutex gHistoryLock;
std::vector<TStatusRecord> gHistory;
TStatusLine gLine;
}  // namespace

void ShowStatus(int32_t LevelNumber, const std::string& StatusString) {
  int32_t n = LevelNumber;
  if (n == -99) {
    n = 0;
  } else if (gOption.OptionState.load() == -1) {
    return;
  }
  const int32_t mag = n < 0 ? -n : n;
  const int32_t level = (n < 0 ? -1 : 1) * (mag % 100);
  std::lock_guard lk(gHistoryLock);
  gHistory.push_back({LevelNumber, StatusString});
  if (level >= -1) gLine = {StatusString, level};
}

void PostStatus(int32_t LevelNumber, const std::string& StatusString) {
  if (ui::IsUiThread()) {
    ShowStatus(LevelNumber, StatusString);
    return;
  }
  ui::Post([LevelNumber, StatusString] { ShowStatus(LevelNumber, StatusString); });
}

TStatusLine CurrentStatusLine() {
  std::lock_guard lk(gHistoryLock);
  return gLine;
}

std::vector<TStatusRecord> StatusHistory() {
  std::lock_guard lk(gHistoryLock);
  return gHistory;
}

void ClearStatusHistory() {
  std::lock_guard lk(gHistoryLock);
  gHistory.clear();
  gLine = {};
}

void Trace(uint32_t category, const std::string& s) {
  if ((TraceFlags.load() & category) == 0) return;
  std::lock_guard lk(gHistoryLock);
  gHistory.push_back({-1000, s});
}
