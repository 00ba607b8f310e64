#include "platform/sync.h"

#include "common/clock.h"
#include "platform/thread.h"

void TEvent::Set() {
  {
    std::lock_guard lk(Lock_);
    Signalled_ = true;
  }
  Changed_.notify_one();
}

void TEvent::Reset() {
  std::lock_guard lk(Lock_);
  Signalled_ = false;
}

bool TEvent::WaitFor(double ms) {
  return WaitFor(ms, CurrentStopToken());
}

bool TEvent::WaitFor(double ms, std::stop_token stop) {
  std::unique_lock lk(Lock_);
  const auto signalled = [this] { return Signalled_; };
  bool got;
  if (ms < 0.0) {
    got = Changed_.wait(lk, stop, signalled);
  } else {
    // The bound is converted once: a time-scale change during the wait does not move its end.
    got = Changed_.wait_for(lk, stop, RealDuration(ms), signalled);
  }
  if (got) Signalled_ = false;  // auto-reset: this waiter consumed the signal
  return got;
}
