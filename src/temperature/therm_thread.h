#pragma once
#include <atomic>
#include <cstdint>

#include "platform/thread.h"

// The coil thermometer thread: every pass takes the coil temperature, feeds it to the platform (or,
// without a redirect, to the measurement's min/max accumulator) and checks it against the platform's
// own temperature and for signs of life. A failure hands control back to the system thermometer once;
// the thread keeps running until it is stopped.
class TThermThread : public TThread {
 public:
  explicit TThermThread(int64_t id) : Id(id) {}
  ~TThermThread() override { Shutdown(); }

  const int64_t Id;
  // The loop may begin (set once the platform set-up is done).
  std::atomic<bool> ThermStart{false};

  // One pass of the loop (also used by tests to drive the checks step by step).
  void Pass();

 protected:
  void Execute() override;

 private:
  // ElapsedMilliseconds of the last good check; 0 = not yet set.
  double TempTimeout = 0;
};

inline constexpr double kThermPassMs = 266.0;
inline constexpr double kThermStartPollMs = 50.0;
