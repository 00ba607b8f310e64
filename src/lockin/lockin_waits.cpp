/*
 * Condition waits that test `done` before each pause and give up early when the option state is -1
 * or the thread is terminating.
 */
#include "lockin/lockin_waits.h"

#include "common/clock.h"
#include "common/wait.h"
#include "option/option_globals.h"
#include "platform/thread.h"

bool WaitsAbandoned() {
  return gOption.OptionState.load() == -1 || CurrentThreadTerminated();
}

bool PollUntil(const std::function<bool()>& done, double periodMs, double boundMs) {
  const double start = ElapsedMilliseconds();
  for (;;) {
    // `done` runs before the bound test, so it is called at least once even with a zero bound.
    if (done()) return true;
    if (WaitsAbandoned() || ElapsedMilliseconds() - start >= boundMs) return false;
    WaitMs(periodMs);
  }
}
