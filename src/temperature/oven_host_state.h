#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

// What the host sees of the sample oven when the option is its temperature source: the oven's last
// temperature and status word, and the last set point the host asked for.
struct TTempRec {
  double Temperature = 300;  // K
  double Rate = 20;          // K/min
  int32_t ApproachMode = 0;
};

struct TOvenHostState {
  std::atomic<double> LastTemperature{300};
  std::atomic<int32_t> StatusWord{0};
  std::atomic<bool> Active{false};           // the oven is started (the option is the source)
  std::atomic<double> MaxTemperature{1000};  // K, the oven module's limit
  std::mutex Lock;                           // guards LastSetTemp
  TTempRec LastSetTemp;
  void Reset();
};

extern TOvenHostState gOvenHost;

// The host status code for an oven status word (0..8); any other word maps to the code of 0.
int32_t OvenStatusToHost(int32_t statusWord);
