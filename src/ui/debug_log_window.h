#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window.h"

// The debug-log window: the last trace lines (at most 26), shown by the text control "Trace" (filled on
// the UI thread when it is listed; the lines have a lock of their own). Its caption is
// ProductName + " debug log".
//
// WM_OPT_TRACE: Text is a trace text from a worker; it is traced on the UI thread as TraceText(Text,
// WParam == 1) does (stamped, shown here and buffered for the debug log file).
class TfrmRzmDebugLog : public TWindow {
 public:
  TfrmRzmDebugLog();

  static constexpr size_t kKeepBeforeAdd = 25;  // trimmed to this many before each new line

  void AddLine(const std::string& line);
  std::vector<std::string> Lines() const;
  void Clear();

  void HandleMessage(uint32_t msg, const TMessageData& data) override;

 protected:
  void RefreshControls() override;

 private:
  TControl TraceLines_;
  mutable std::mutex Lock_;
  std::vector<std::string> Lines_;
};

// The option's one debug-log window.
TfrmRzmDebugLog& frmRzmDebugLog();
