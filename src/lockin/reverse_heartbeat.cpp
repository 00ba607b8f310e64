#include "lockin/reverse_heartbeat.h"

#include "config/settings.h"
#include "lockin/orvx_module.h"
#include "platform/ui_loop.h"
#include "ui/main_window.h"

void StartReverseHeartbeat() {
  TfrmRzmMain* main = MainWindow();
  if (main == nullptr || !ui::IsUiThread()) return;
  main->HeartbeatTimer.OnTimer = [](ui::TTimer&) {
    if (TORVXModule* m = OrvxModule()) m->SendReverseHeartbeat(gSettings.HeartbeatTime);
  };
  main->HeartbeatTimer.SetEnabled(true);
}

void StopReverseHeartbeat() {
  TfrmRzmMain* main = MainWindow();
  if (main == nullptr || !ui::IsUiThread()) return;
  main->HeartbeatTimer.SetEnabled(false);
}
