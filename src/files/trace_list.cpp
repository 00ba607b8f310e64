/*
 * Owns the debug trace. A shared list, swapped under gListLock, buffers stamped lines in Data.
 * Update writes Data to the debug log file, but only once OpenDebugLog has opened it and debug
 * logging is on; until then the lines wait, capped at kMaxPendingLines. Trace and TraceText are
 * the entry points. Each line is shown in the debug-log window and buffered, with the window part
 * posted to the UI thread from other threads. TraceFlags, read here on every trace, decides which
 * categories pass.
 */
#include "files/trace_list.h"

#include <mutex>
#include <utility>

#include "common/clock.h"
#include "config/key_file.h"
#include "config/settings.h"
#include "files/log_stamp.h"
#include "files/status.h"
#include "option/option_globals.h"
#include "platform/report_sinks.h"
#include "platform/thread.h"
#include "platform/ui_loop.h"

std::atomic<uint32_t> TraceFlags{0};

namespace {

std::mutex gListLock;  // guards gList (the pointer only)
std::shared_ptr<TTraceList> gList;

constexpr uintmax_t kDebugLogLimit = 26214400;  // 25 MiB

struct TTraceWord {
  const char* Word;
  uint32_t Bit;
};
// kTraceOrvxOps has no word here, so no "TRACE" text can set it.
constexpr TTraceWord kTraceWords[] = {
    {"GPIB", kTraceGpib},           {"ORVX", kTraceOrvx},     {"MOTOR", kTraceMotor},
    {"TOUCHDOWN", kTraceTouchdown}, {"OVEN", kTraceOven},     {"HYSTERESIS", kTraceHysteresis},
    {"ACSTEPS", kTraceAcSteps},     {"CALVON", kTraceCalvon}, {"SEQUENCE", kTraceSequence}};

}  // namespace

uint32_t TraceWordsMask(std::string_view text) {
  const std::string upper = UpperAscii(text);
  uint32_t mask = 0;
  // Matching is by substring, so one word can set several bits: "ORVX,OVEN" gives 0x012.
  for (const auto& w : kTraceWords)
    if (upper.find(w.Word) != std::string::npos) mask |= w.Bit;
  return mask;
}

bool DebugLoggingOn() {
  return DebugMode.load() != 0 || TraceFlags.load() != 0;
}

std::shared_ptr<TTraceList> TraceList() {
  std::lock_guard lk(gListLock);
  return gList;
}

void CreateTraceList() {
  auto list = std::make_shared<TTraceList>();
  std::shared_ptr<TTraceList> old;
  {
    std::lock_guard lk(gListLock);
    // The pointer is swapped under gListLock and the old list is flushed only after that lock is
    // released, so the two locks are never held together.
    old = std::exchange(gList, list);
  }
  if (old) {
    std::lock_guard lk(old->Lock);
    old->Update();
    old->DebugLog.Close();
  }
}

void FreeTraceList() {
  std::shared_ptr<TTraceList> old;
  {
    std::lock_guard lk(gListLock);
    // Callers still holding the old shared pointer keep the object alive. With its name cleared,
    // Update no longer writes for them, and their lines only collect in Data.
    old = std::exchange(gList, nullptr);
  }
  if (!old) return;
  std::lock_guard lk(old->Lock);
  old->Update();
  old->DebugLog.Close();
  old->DebugLogFileName.clear();
  old->Data.clear();
}

void TTraceList::AddLine(const std::string& line, bool write) {
  std::lock_guard lk(Lock);
  Data.push_back(line);
  while (Data.size() > kMaxPendingLines) Data.pop_front();
  if (write) Update();
}

void TTraceList::Update() {
  std::lock_guard lk(Lock);
  // Any unmet condition leaves Data as it is, so lines traced while debug logging is off or before
  // the file opens are written by a later Update.
  if (!DebugLoggingOn() || Data.empty() || DebugLogFileName.empty() || !DebugLog.IsOpen()) return;
  for (const auto& line : Data) DebugLog.WriteLine(line);
  Data.clear();
}

namespace {

std::string StampTraceLine(const std::string& s) {
  // The wall-clock date and the CAN time stamp are read at stamping time, before any lock is
  // taken.
  return NowDateTimeText() + " " + SecondsText(CanTimeStamp()) + " " + s;
}

void ShowTraceLine(const std::string& line) {
  if (ui::IsUiThread()) {
    ReportTraceLine(line);
  } else if (!CurrentThreadTerminated()) {
    // Windows belong to the UI thread: only the display travels there, the file copy is made here.
    ui::Post([line] { ReportTraceLine(line); });
  }
}

}  // namespace

void TTraceList::Add(uint32_t ttype, const std::string& s, bool bWrite) {
  // Tests the mask and adds without a stamp of its own; the stamp comes from the one-category
  // overload.
  if ((TraceFlags.load() & ttype) != 0) Add(s, bWrite);
}

void TTraceList::Add(const std::string& s, bool bWrite) {
  const std::string line = StampTraceLine(s);
  ShowTraceLine(line);
  AddLine(line, bWrite);
}

void TraceText(const std::string& s, bool write) {
  if (auto list = TraceList()) {
    // The list is kept alive by the local shared pointer even if FreeTraceList runs meanwhile.
    list->Add(s, write);
  } else {
    ShowTraceLine(StampTraceLine(s));  // no list before install: the window still shows the line
  }
}

void Trace(uint32_t category, const std::string& s, bool write) {
  // Checked before TraceText so that a category that is off costs no stamp or window post.
  if ((TraceFlags.load() & category) == 0) return;
  TraceText(s, write);
}

void OpenDebugLog() {
  // Returns before any lock when neither DebugMode nor a trace flag is on; the settings load must
  // have set both first.
  if (!DebugLoggingOn()) return;
  auto list = TraceList();
  if (!list) return;
  bool rolled = false;
  {
    std::lock_guard lk(list->Lock);
    if (list->DebugLogFileName.empty() || list->DebugLog.IsOpen()) return;
    // OpenRolling refuses a missing file, so the plain Open that follows creates it. An existing
    // file is appended to, or rolled over when it is larger than 25 MiB.
    if (!list->DebugLog.OpenRolling(list->DebugLogFileName, kDebugLogLimit, rolled))
      list->DebugLog.Open(list->DebugLogFileName);
    // Writes the buffered install header and earlier traces as soon as the file is open.
    list->Update();
  }
  // Sent after list->Lock is released, because ShowStatus logs through the log writer's lock,
  // which must come before Lock.
  if (rolled)
    ShowStatus(1, gOption.ProductName +
                      " debug log file exceeds 25MB, records moved to .bak, starting new debug log.");
}
