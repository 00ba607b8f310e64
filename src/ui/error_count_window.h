#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window.h"

// The error-count window: counts and lists the messages marked as errors (status levels of 100 and
// more). The counter text is the count followed by one blank ("0 ", "1 " ...). A new error shows the
// window when it is hidden; "Close" only hides it, "Reset" starts the count again. Controls: the label
// "Count" (the counter text), the text "Errors" (the list; both filled on the UI thread when listed,
// the count and list having a lock of their own) and the buttons "Reset" and "Close".
class TfrmErrorCount : public TWindow {
 public:
  TfrmErrorCount();

  // Empty `s`: nothing. Else the count goes up by one and "<hh:mm:ss> <s>" is listed.
  void AddError(const std::string& s);
  // The counter text becomes "0 " and the list is cleared (at creation and by "Reset").
  void ResetCount();
  void Close() { Hide(); }

  std::string CountText() const;
  int32_t Count() const;
  std::vector<std::string> Lines() const;

 protected:
  void RefreshControls() override;

 private:
  TControl Counter_, ErrorLines_, ResetButton_, CloseButton_;
  mutable std::mutex Lock_;
  int32_t Count_ = 0;
  std::vector<std::string> Lines_;
};

// The option's one error-count window.
TfrmErrorCount& frmErrorCount();
