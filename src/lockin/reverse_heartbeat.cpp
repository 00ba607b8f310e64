/*
 * StartReverseHeartbeat sets the main window's heartbeat timer to send the module the configured
 * HeartbeatTime on each tick, then enables it; StopReverseHeartbeat disables it.
 */
#include "lockin/reverse_heartbeat.h"

#include "config/settings.h"
#include "lockin/orvx_module.h"
#include "platform/main_window_target.h"
#include "platform/ui_loop.h"

void StartReverseHeartbeat() {
  ui::TTimer* timer = MainWindowHeartbeatTimer();
  if (timer == nullptr || !ui::IsUiThread()) return;
  timer->OnTimer = [](ui::TTimer&) {
    if (TORVXModule* m = OrvxModule()) m->SendReverseHeartbeat(gSettings.HeartbeatTime);
  };
  timer->SetEnabled(true);
}

void StopReverseHeartbeat() {
  ui::TTimer* timer = MainWindowHeartbeatTimer();
  if (timer == nullptr || !ui::IsUiThread()) return;
  timer->SetEnabled(false);
}
