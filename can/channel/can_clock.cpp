#include "can/channel/can_clock.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

using TCanClockTicks = std::chrono::steady_clock::duration::rep;

// The instant the clock counts from, in ticks of the monotonic clock.
std::atomic<TCanClockTicks>& CanClockBase() {
  static std::atomic<TCanClockTicks> base{std::chrono::steady_clock::now().time_since_epoch().count()};
  return base;
}

}  // namespace

double CanClockSeconds() {
  const std::chrono::steady_clock::duration base(CanClockBase().load());
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch() - base).count();
}

void RestartCanClock() {
  CanClockBase() = std::chrono::steady_clock::now().time_since_epoch().count();
}

std::chrono::nanoseconds CanRealDuration(double ms) {
  if (!(ms > 0.0)) return std::chrono::nanoseconds(0);
  const double ns = ms * 1e6;
  if (ns > 9.0e18) return std::chrono::nanoseconds(INT64_MAX / 2);
  return std::chrono::nanoseconds(static_cast<int64_t>(ns));
}

void CanSleepMs(double ms) {
  if (ms > 0.0) std::this_thread::sleep_for(CanRealDuration(ms));
}

double CanClockFromRealtime(double realtimeSeconds) {
  const double nowReal =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const double now = CanClockSeconds();
  const double age = nowReal - realtimeSeconds;
  // A stamp "from the future" or older than a minute means the wall clock moved: use arrival time.
  if (!(age >= 0.0) || age > 60.0) return now;
  return now - age;
}
