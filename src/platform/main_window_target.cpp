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

namespace {

// On the UI thread the window handles msg before the caller goes on; elsewhere it is queued.
void SendToMainWindowNow(uint32_t msg) {
  auto tell = [msg] {
    if (TWindow* w = MainWindowTarget()) w->SendMessage(msg);
  };
  if (ui::IsUiThread())
    tell();
  else
    ui::Post(tell);
}

}  // namespace

void NotifyMainWindowDataFileChanged() {
  SendToMainWindowNow(WM_OPT_DATAFILE_CHANGED);
}

void NotifyMainWindowCaptionChanged() {
  SendToMainWindowNow(WM_OPT_CAPTION_CHANGED);
}
