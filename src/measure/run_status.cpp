/*
 * Posts run status texts through PostStatus, dropping a text equal to the last one sent within
 * 1000 ms, with the check-and-store done under one lock. It also maps measurement status indexes
 * to fixed messages.
 */
#include "measure/run_status.h"

#include "common/clock.h"
#include "files/status.h"

void TRunStatus::Post(int32_t level, const std::string& text) {
  {
    std::lock_guard lock(Lock_);
    const double now = ElapsedMilliseconds();
    // A clock that went back (now < LastTime_) lets the repeat through and restarts the window.
    if (Any_ && text == LastText_ && now - LastTime_ < 1000 && now >= LastTime_) return;
    Any_ = true;
    LastText_ = text;
    LastTime_ = now;
  }
  PostStatus(level, text);
}

void TRunStatus::Reset() {
  std::lock_guard lock(Lock_);
  Any_ = false;
  LastText_.clear();
}

const char* MeasureStatusMessage(int32_t index) {
  static const char* const kMessages[] = {
      "Measure completed",
      "Measure failed, signal exceeded maximum voltage",
      "Measure failed, communications error with the CAN module",
      "Measure failed, lock-in error on module",
      "Measure cancelled",
      "Measure failed, invalid data returned from module",
      "Measure failed, system internal error",
  };
  // Indexes such as -1 or 7 give an empty string instead of reading outside the table.
  if (index < 0 || index > 6) return "";
  return kMessages[index];
}
