#pragma once
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "files/log_rolling_file.h"
#include "files/trace.h"

// The debug trace buffer and the debug log file. One list exists from StartLogs to CloseLogs.
//
// Lock guards Data and the debug log file. It is re-entrant: Update runs inside Add's locked section,
// and a caller that already holds it may call Add. Lock order: the log writer's lock before Lock;
// nothing else is taken while holding Lock.
class TTraceList {
 public:
  std::recursive_mutex Lock;
  std::deque<std::string> Data;  // lines not yet written to the debug log file

  // While debug logging is off nothing drains Data; it keeps only the newest lines, so the install
  // header and the first traces still reach the debug log when the settings switch it on.
  static constexpr size_t kMaxPendingLines = 2000;

  // Traces `s` when `ttype` shares a bit with TraceFlags (as Trace does).
  void Add(uint32_t ttype, const std::string& s, bool bWrite);
  // Stamps `s` ("<date time> <CAN seconds, 3 decimals> <s>"), shows the line in the debug-log window
  // (on the UI thread; posted there from other threads, unless the calling worker was told to
  // terminate) and adds it to the buffer (AddLine). Any thread.
  void Add(const std::string& s, bool bWrite);

  // Appends a stamped line to Data and, when `write`, writes Data out (Update). Any thread.
  void AddLine(const std::string& line, bool write);

  // Writes every line of Data to the debug log file, flushes it and clears Data -- when debug logging
  // is on, Data is not empty and the debug log file is open. Write errors are swallowed. Takes Lock
  // (callers inside Add already hold it; the lock is re-entrant).
  void Update();

  // Debug log file (guarded by Lock).
  std::filesystem::path DebugLogFileName;
  TLogFile DebugLog;
};

// The current trace list, or null before StartLogs and after CloseLogs. Any thread.
std::shared_ptr<TTraceList> TraceList();
// Creates a fresh list (replacing any) / frees it, writing out what is pending first.
void CreateTraceList();
void FreeTraceList();

// Opens the debug log file when debug logging is on (called by the settings load once "TRACE" and
// "DEBUG MODE" are known): appended to when it exists; above 26,214,400 bytes it is copied to
// "<name>.bak" and started empty, and the operator is told. Pending lines are written at once.
void OpenDebugLog();
