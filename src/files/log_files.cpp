/*
 * Keeps the option's log file and the debug log's file name, and writes the start-up header.
 * StartLogs creates the trace list, sets both names, rolls the log over and writes the header
 * through ShowStatus. Every later message comes back through OrvxLogMessage, and CloseLogs clears
 * the name and frees the list. The log file's name and handle are shared state under gLogLock.
 * That lock is taken before the trace list's own lock and never after it.
 */
#include "files/log_files.h"

#include <mutex>

#include "common/clock.h"
#include "config/install_folders.h"
#include "files/log_rolling_file.h"
#include "files/log_stamp.h"
#include "files/status.h"
#include "files/trace_list.h"
#include "option/option_globals.h"
#include "platform/report_sinks.h"

#ifndef ORVX_VERSION
#define ORVX_VERSION "0.0.0"
#endif

namespace fs = std::filesystem;

namespace {

// The log file and its name. Used on the UI thread; the lock keeps a stray call from another thread
// from tearing the handle.
std::recursive_mutex gLogLock;
fs::path gLogFileName;
TLogFile gLogFile;

}  // namespace

// Splits at the last point only, so "2.10.37" gives "Release 2.10 Build 37". A text with no point
// gives "Release 7 Build " with an empty build.
std::string VersionText(const std::string& fileVersion) {
  const size_t dot = fileVersion.rfind('.');
  if (dot == std::string::npos) return "Release " + fileVersion + " Build ";
  return "Release " + fileVersion.substr(0, dot) + " Build " + fileVersion.substr(dot + 1);
}

std::string OptionVersionText() {
  return VersionText(ORVX_VERSION);
}

fs::path LogFileName() {
  std::lock_guard lk(gLogLock);
  return gLogFileName;
}

fs::path DebugLogFileName() {
  auto list = TraceList();
  if (!list) return {};
  std::lock_guard lk(list->Lock);
  return list->DebugLogFileName;
}

void OrvxLogMessage(int32_t level, const std::string& msg) {
  const std::string stamp = NowDateTimeText();
  // The window line is written before the lock is taken, so a negative level reaches only the file
  // and the trace.
  if (level >= 0) ReportLogLine(stamp + "  " + msg);
  std::lock_guard lk(gLogLock);
  if (gLogFileName.empty()) return;
  // Reopens after a failed or missing open at start-up, so a log file that did not exist is
  // created by its first message.
  if (!gLogFile.IsOpen()) gLogFile.Open(gLogFileName);
  const std::string t = SecondsText(CanTimeStamp());
  // Traces while gLogLock is held, which keeps the lock order of the trace list: the log writer's
  // lock first, then the list's Lock.
  TraceText(msg, true);
  gLogFile.WriteLine(stamp + " " + t + " " + msg);
}

void StartLogs() {
  CreateTraceList();
  TraceFlags = 0;
  const std::string& product = gOption.ProductKey;
  bool rolled = false;
  {
    std::lock_guard lk(gLogLock);
    // An empty folder leaves the name empty, and OrvxLogMessage then writes nothing to a file.
    gLogFileName = gPaths.LogFilesFolder.empty() ? fs::path() : gPaths.LogFilesFolder / (product + "Log.txt");
    gLogFile.OpenRolling(gLogFileName, kLogRollOverLimit, rolled);
  }
  if (auto list = TraceList()) {
    std::lock_guard lk(list->Lock);
    list->DebugLogFileName =
        gPaths.LogFilesFolder.empty() ? fs::path() : gPaths.LogFilesFolder / (product + "DebugLog.txt");
  }
  ReportLogsStarted(gOption.ProductName);

  const std::string& name = gOption.ProductName;
  ShowStatus(-1, " " + NowDateTimeText());
  ShowStatus(-1, std::string(50, '-'));
  // Needs `rolled`, which OpenRolling set under the lock above. The header lines go out after the
  // lock is released, because ShowStatus logs through OrvxLogMessage, which takes gLogLock again.
  if (rolled) ShowStatus(1, name + " log file exceeds 5MB, records moved to .bak, starting new log file.");
  ShowStatus(0, name + " Initializing " + NowDateTimeText());
  ShowStatus(0, name + " " + OptionVersionText());
  ShowStatus(0, name + " Path " + gPaths.OptionLibraryPath.string());
}

void CloseLogs() {
  {
    std::lock_guard lk(gLogLock);
    // The name is cleared before the file is closed, so a message arriving later does not reopen
    // the file.
    gLogFileName.clear();
    gLogFile.Close();
  }
  FreeTraceList();
}
