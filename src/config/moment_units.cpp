/*
 * Applies an operator's or the program's units choice: the index is clamped, stored in the shared
 * MomentUnits and announced to the listener. An operator's choice may also be saved as the
 * settings default.
 */
#include "config/moment_units.h"

#include <mutex>

#include "common/message_box.h"
#include "config/key_file.h"
#include "files/log_stamp.h"
#include "platform/responder.h"

TMomentUnits MomentUnits;

namespace {
std::mutex gListenerLock;
std::function<void()> gListener;
}  // namespace

void SetMomentUnitsListener(std::function<void()> listener) {
  std::lock_guard lk(gListenerLock);
  gListener = std::move(listener);
}

int32_t SelectMomentUnits(int32_t i, bool byProgram) {
  if (i != 0 && i != 1) i = 0;
  MomentUnits.Set(i);
  // The listener is copied under the lock and called outside it, so it may call
  // SetMomentUnitsListener itself without deadlocking on the non-recursive mutex.
  std::function<void()> listener;
  {
    std::lock_guard lk(gListenerLock);
    listener = gListener;
  }
  if (listener) listener();
  if (!byProgram && OptionMessageBox("Make " + TMomentUnits::NameOf(i) + " the default units of measure?",
                                     kMsgConfirm, ui::kButtonsYesNo) == ui::kResultYes)
    WriteSettingsKey("MOMENT UNITS", std::to_string(i) + " ; 0-emu 1-Am2 -- modified " + NowDateTimeText());
  return i;
}
