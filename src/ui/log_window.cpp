/*
 * Implements the log window: AddLine, Lines and Clear hold the lock around the line list,
 * RefreshControls copies a snapshot into the "Log" control, and frmRzmLog hands out the one
 * instance, created on first use.
 */
#include "ui/log_window.h"

#include "files/log_files.h"

TfrmRzmLog::TfrmRzmLog() : TWindow("frmRzmLog", "Log") {
  AddControl("Log", TControlKind::Text, LogLines_);
}

void TfrmRzmLog::RefreshControls() {
  LogLines_.Text = JoinControlLines(Lines());
}

void TfrmRzmLog::OrvxLogMessage(int32_t level, const std::string& msg) {
  ::OrvxLogMessage(level, msg);
}

void TfrmRzmLog::AddLine(const std::string& line) {
  std::lock_guard lk(Lock_);
  Lines_.push_back(line);
  if (Lines_.size() > kMaxLines) Lines_.erase(Lines_.begin(), Lines_.begin() + kTrimLines);
}

std::vector<std::string> TfrmRzmLog::Lines() const {
  std::lock_guard lk(Lock_);
  return Lines_;
}

void TfrmRzmLog::Clear() {
  std::lock_guard lk(Lock_);
  Lines_.clear();
}

TfrmRzmLog& frmRzmLog() {
  static TfrmRzmLog w;
  return w;
}
