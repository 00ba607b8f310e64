/*
 * Keeps one process-wide option clock as a linear map from steady wall time: option ms = SimBaseMs
 * + elapsed real ms × Scale. The first read starts it at 0. Changing the scale rebases the map so
 * the value stays continuous. All state sits under one mutex. The CAN time stamp can come from an
 * installed function instead of this clock.
 */
#include "common/clock.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using Steady = std::chrono::steady_clock;

struct TClock {
  std::mutex Lock;
  bool Started = false;
  Steady::time_point RealBase;  // wall time at which SimBase was valid
  double SimBaseMs = 0.0;       // option time at RealBase
  double Scale = 1.0;
  std::function<double()> CanSource;
};

TClock& Clock() {
  // The clock is allocated once and never deleted, so its mutex outlives static destruction.
  static TClock* c = new TClock();  // never destroyed: threads may read the clock during process exit
  return *c;
}

double NowLocked(TClock& c) {
  const auto now = Steady::now();
  if (!c.Started) {
    c.Started = true;
    c.RealBase = now;
    c.SimBaseMs = 0.0;
    return 0.0;
  }
  const double realMs = std::chrono::duration<double, std::milli>(now - c.RealBase).count();
  return c.SimBaseMs + realMs * c.Scale;
}

}  // namespace

double ElapsedMilliseconds() {
  auto& c = Clock();
  std::lock_guard lk(c.Lock);
  return NowLocked(c);
}

void SetTimeScale(double scale) {
  // The negated test also rejects NaN; a rejected scale is ignored silently.
  if (!(scale > 0.0) || scale > 1e6) return;
  auto& c = Clock();
  std::lock_guard lk(c.Lock);
  // Rebasing example: at scale 1 with 1000 ms read, setting 10 stores SimBase 1000, so 50 real ms
  // later the clock reads 1500.
  const double now = NowLocked(c);
  c.SimBaseMs = now;
  c.RealBase = Steady::now();
  c.Scale = scale;
}

double GetTimeScale() {
  auto& c = Clock();
  std::lock_guard lk(c.Lock);
  return c.Scale;
}

std::chrono::nanoseconds RealDuration(double ms) {
  if (!(ms > 0.0)) return std::chrono::nanoseconds(0);
  // For example, 100 ms at scale 10 gives 1e7 ns, which is 10 ms of wall time.
  const double ns = ms * 1e6 / GetTimeScale();
  // Caps huge durations so the int64 cast cannot overflow.
  if (ns > 9.0e18) return std::chrono::nanoseconds(INT64_MAX / 2);
  return std::chrono::nanoseconds(static_cast<int64_t>(ns));
}

void SleepMs(double ms) {
  if (ms > 0.0) std::this_thread::sleep_for(RealDuration(ms));
}

double CanTimeStamp() {
  std::function<double()> source;
  {
    auto& c = Clock();
    std::lock_guard lk(c.Lock);
    source = c.CanSource;
  }
  // The source is called after the lock is released, so a source that reads the option clock
  // cannot deadlock on the non-recursive mutex.
  if (source) return source();
  return ElapsedMilliseconds() / 1000.0;
}

void SetCanTimeSource(std::function<double()> source) {
  auto& c = Clock();
  std::lock_guard lk(c.Lock);
  c.CanSource = std::move(source);
}
