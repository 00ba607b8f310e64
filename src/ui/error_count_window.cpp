/*
 * Keeps an error count and a time-stamped list behind Lock_. AddError, ResetCount and every reader
 * take the lock, and RefreshControls copies both into the window's controls under the same lock.
 */
#include "ui/error_count_window.h"

#include "files/log_stamp.h"

TfrmErrorCount::TfrmErrorCount() : TWindow("frmErrorCount", "Error Count") {
  ResetCount();
  ResetButton_.Text = "Reset";
  CloseButton_.Text = "Close";
  AddControl("Count", TControlKind::Label, Counter_);
  AddControl("Errors", TControlKind::Text, ErrorLines_);
  AddControl("Reset", TControlKind::Button, ResetButton_, [this] { ResetCount(); });
  AddControl("Close", TControlKind::Button, CloseButton_, [this] { Close(); });
}

void TfrmErrorCount::RefreshControls() {
  std::lock_guard lk(Lock_);
  Counter_.Text = std::to_string(Count_) + " ";
  ErrorLines_.Text = JoinControlLines(Lines_);
}

void TfrmErrorCount::AddError(const std::string& s) {
  if (s.empty()) return;
  {
    std::lock_guard lk(Lock_);
    ++Count_;
    Lines_.push_back(NowTimeText() + " " + s);
  }
  // Shown after the lock is released, and only when hidden, so a visible window is not raised
  // again.
  if (!Visible) Show();
}

void TfrmErrorCount::ResetCount() {
  std::lock_guard lk(Lock_);
  Count_ = 0;
  Lines_.clear();
}

std::string TfrmErrorCount::CountText() const {
  std::lock_guard lk(Lock_);
  return std::to_string(Count_) + " ";
}

int32_t TfrmErrorCount::Count() const {
  std::lock_guard lk(Lock_);
  return Count_;
}

std::vector<std::string> TfrmErrorCount::Lines() const {
  std::lock_guard lk(Lock_);
  return Lines_;
}

// Created on first use and shared by every caller.
TfrmErrorCount& frmErrorCount() {
  static TfrmErrorCount w;
  return w;
}
