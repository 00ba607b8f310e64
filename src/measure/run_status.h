#pragma once
#include <cstdint>
#include <mutex>
#include <string>

// A run's status poster (any thread): like PostStatus, but a text identical to the one this poster sent
// less than 1000 ms (option time) before is dropped, so a failing point repeated every pass does not
// flood the log. The AC and DC runs keep one each, so their guards are separate.
class TRunStatus {
 public:
  void Post(int32_t level, const std::string& text);
  void Reset();

 private:
  std::mutex Lock_;
  std::string LastText_;
  double LastTime_ = 0;
  bool Any_ = false;
};

// The message of a measurement status (index = |code|, 0..6); "" outside the table.
const char* MeasureStatusMessage(int32_t index);
