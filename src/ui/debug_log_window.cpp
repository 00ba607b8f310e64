/*
 * Holds the newest trace lines behind their own mutex, so workers may add lines while the UI
 * thread copies them into the "Trace" control; trace messages posted by workers are traced on the
 * UI thread.
 */
#include "ui/debug_log_window.h"

#include "files/trace.h"

TfrmRzmDebugLog::TfrmRzmDebugLog() : TWindow("frmRzmDebugLog", "debug log") {
  AddControl("Trace", TControlKind::Text, TraceLines_);
}

void TfrmRzmDebugLog::RefreshControls() {
  TraceLines_.Text = JoinControlLines(Lines());
}

void TfrmRzmDebugLog::AddLine(const std::string& line) {
  std::lock_guard lk(Lock_);
  // With 30 lines the oldest 5 go, leaving 25, and the push makes 26.
  if (Lines_.size() > kKeepBeforeAdd) Lines_.erase(Lines_.begin(), Lines_.end() - kKeepBeforeAdd);
  Lines_.push_back(line);
}

std::vector<std::string> TfrmRzmDebugLog::Lines() const {
  std::lock_guard lk(Lock_);
  return Lines_;
}

void TfrmRzmDebugLog::Clear() {
  std::lock_guard lk(Lock_);
  Lines_.clear();
}

void TfrmRzmDebugLog::HandleMessage(uint32_t msg, const TMessageData& data) {
  if (msg == WM_OPT_TRACE) TraceText(data.Text, data.WParam == 1);
}

TfrmRzmDebugLog& frmRzmDebugLog() {
  static TfrmRzmDebugLog w;
  return w;
}
