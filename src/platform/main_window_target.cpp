#include "platform/main_window_target.h"

#include <atomic>

namespace {

// Written and read on the UI thread; atomic so that a stray read elsewhere is no data race.
std::atomic<TWindow*> gWindow{nullptr};
std::atomic<ui::TTimer*> gHeartbeat{nullptr};

}  // namespace

void SetMainWindowTarget(TWindow* window, ui::TTimer* heartbeatTimer) {
  gWindow = window;
  gHeartbeat = heartbeatTimer;
}

void ClearMainWindowTarget() {
  gWindow = nullptr;
  gHeartbeat = nullptr;
}

TWindow* MainWindowTarget() {
  return gWindow.load();
}

ui::TTimer* MainWindowHeartbeatTimer() {
  return gHeartbeat.load();
}

void PostToMainWindow(uint32_t msg, TMessageData data) {
  ui::Post([msg, data = std::move(data)] {
    if (TWindow* w = MainWindowTarget()) w->PostMessage(msg, data);
  });
}

void NotifyMainWindowDataFileChanged() {
  auto tell = [] {
    if (TWindow* w = MainWindowTarget()) w->SendMessage(WM_OPT_DATAFILE_CHANGED);
  };
  if (ui::IsUiThread())
    tell();
  else
    ui::Post(tell);
}
