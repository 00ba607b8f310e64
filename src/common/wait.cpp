/*
 * Implements the stepped waits: a deadline in option time is checked in steps of at most 15 ms,
 * and each step re-reads OptionState and the worker's stop token. On the UI thread each step
 * sleeps and then pumps messages. Worker steps sleep on a condition variable that a stop request
 * wakes early.
 */
#include "common/wait.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "common/clock.h"
#include "option/option_globals.h"
#include "platform/thread.h"
#include "platform/ui_loop.h"

namespace {

// One step of a worker's wait: ends early when the calling worker is told to terminate.
void StopAwareSleep(double ms, const std::stop_token& stop) {
  // Without a stop source there is nothing to wake on, so a plain sleep is enough.
  if (!stop.stop_possible()) {
    SleepMs(ms);
    return;
  }
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lk(m);
  // The predicate is always false and nothing notifies cv, so only the time-out or a stop request
  // ends the wait.
  cv.wait_for(lk, stop, RealDuration(ms), [] { return false; });
}

}  // namespace

void PumpMessages() {
  ui::ProcessMessages();
}

void WaitMs(double ms) {
  if (gOption.OptionState.load() == -1) return;
  const bool ui = ui::IsUiThread();
  if (ui) ui::ProcessMessages();
  if (!(ms > 0.0)) return;
  const std::stop_token stop = CurrentStopToken();
  // The remaining time is recomputed against this deadline on every step, so oversleeping does not
  // add up.
  const double end = ElapsedMilliseconds() + ms;
  for (;;) {
    if (gOption.OptionState.load() == -1 || stop.stop_requested()) return;
    const double left = end - ElapsedMilliseconds();
    if (left <= 0.0) return;
    if (ui) {
      SleepMs(std::min(15.0, left));
      ui::ProcessMessages();
    } else {
      StopAwareSleep(std::min(15.0, left), stop);
    }
  }
}
