#pragma once
#include <functional>
#include <string>

// Where status lines and traces are shown. The files layer writes the log files and keeps the status
// history itself; what a window shows is handed to the sinks the window layer registers when the
// option is installed. With no sink registered a line is simply not shown anywhere but the files and
// the history. The sinks are called on the UI thread (a worker's line travels there first).
struct TReportSinks {
  std::function<void(const std::string& line)> LogLine;    // a shown status line, stamped
  std::function<void(const std::string& line)> TraceLine;  // a trace line, stamped
  std::function<void(const std::string& text)> ErrorLine;  // a message that carries the error mark
  // The logs were started for this product (the windows take their captions from it).
  std::function<void(const std::string& productName)> LogsStarted;
};

// Replaces every sink at once (a missing member is no sink). Any thread.
void SetReportSinks(TReportSinks sinks);
void ClearReportSinks();

// Hand a line to its sink, if one is registered. A sink is called outside the registry's lock, so it
// may report in turn.
void ReportLogLine(const std::string& line);
void ReportTraceLine(const std::string& line);
void ReportErrorLine(const std::string& text);
void ReportLogsStarted(const std::string& productName);
