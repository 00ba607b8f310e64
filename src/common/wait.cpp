#include "common/wait.h"

#include <algorithm>

#include "common/clock.h"
#include "option/option_globals.h"
#include "platform/ui_loop.h"

void PumpMessages() {
  ui::ProcessMessages();
}

void WaitMs(double ms) {
  if (gOption.OptionState.load() == -1) return;
  const bool ui = ui::IsUiThread();
  if (ui) ui::ProcessMessages();
  if (!(ms > 0.0)) return;
  const double end = ElapsedMilliseconds() + ms;
  for (;;) {
    if (gOption.OptionState.load() == -1) return;
    const double left = end - ElapsedMilliseconds();
    if (left <= 0.0) return;
    SleepMs(std::min(15.0, left));
    if (ui) ui::ProcessMessages();
  }
}
