#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window.h"

// The status log window: the last operator messages, newest last. Holds at most 300 lines; the 301st
// line drops the 100 oldest, so a long run keeps a bounded, recent history. Its caption is
// ProductName + " Log". The lines are guarded by a lock of their own, so a front end may read them
// from any thread; the text control "Log" shows them (filled on the UI thread when it is listed).
class TfrmRzmLog : public TWindow {
 public:
  TfrmRzmLog();

  static constexpr size_t kMaxLines = 300;
  static constexpr size_t kTrimLines = 100;

  // The log writer (files/log_files.h): shows `msg` here when level >= 0 and logs it to the files.
  void OrvxLogMessage(int32_t level, const std::string& msg);

  void AddLine(const std::string& line);
  std::vector<std::string> Lines() const;
  void Clear();

 protected:
  void RefreshControls() override;

 private:
  TControl LogLines_;
  mutable std::mutex Lock_;
  std::vector<std::string> Lines_;
};

// The option's one log window.
TfrmRzmLog& frmRzmLog();
