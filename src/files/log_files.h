#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

// The option's log and debug log. Both stay open from install to uninstall.
//
// Log file (<LogFilesFolder>/<ProductKey>Log.txt), one line per logged message, CR LF line ends:
//   "<YYYY-MM-DD hh:mm:ss> <seconds, 3 decimals> <message>"     e.g. "2026-03-07 09:05:02 12.345 Ready"
// the seconds being the CAN time stamp. The debug log (<LogFilesFolder>/<ProductKey>DebugLog.txt) has
// the same layout and gets every logged message plus the traces of the switched-on categories. Date and
// time never follow the machine's locale (files/log_stamp.h).

// Starts logging at install, after the install folders are known and before the settings are read:
// creates the trace list (TraceFlags = 0), names both files, rolls the log over to "<log>.bak" when it
// holds more than 5,242,880 bytes, and writes the header: " <date time>" and a line of 50 hyphens
// (file only), the roll-over warning when there was one, then "<ProductName> Initializing <date time>",
// "<ProductName> Release <x.y> Build <z>" and "<ProductName> Path <library path>". UI thread.
void StartLogs();

// Stops logging at uninstall: both names become empty, both files are closed (errors ignored) and the
// trace list is freed after writing out what it still holds. UI thread.
void CloseLogs();

// The log writer: the message goes to the log window (level >= 0; "<date time>  <msg>"), and, while a
// log file name is set, to the debug trace and to the log file. The log file is opened on first use
// when it is not open yet. Write errors are swallowed. UI thread.
void OrvxLogMessage(int32_t level, const std::string& msg);

// Current names (empty before StartLogs and after CloseLogs).
std::filesystem::path LogFileName();
std::filesystem::path DebugLogFileName();

// The About box's version line of a file version "a.b.c": "Release a.b Build c" (the part after the
// last point is the build). The option's version comes from the build (ORVX_VERSION).
std::string VersionText(const std::string& fileVersion);
std::string OptionVersionText();

inline constexpr uintmax_t kLogRollOverLimit = 5242880;  // 5 MiB: larger logs roll over at start-up
