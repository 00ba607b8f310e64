#pragma once
#include <cstdint>

#include "platform/ui_loop.h"
#include "platform/window.h"
#include "platform/window_messages.h"

// The window that receives the workers' notices (the data file changed, the centre, the locate
// deltas) and owns the modules' heartbeat timer. The window layer registers it while its main window
// exists; the layers below reach it only through these calls, and do nothing while none is registered.
void SetMainWindowTarget(TWindow* window, ui::TTimer* heartbeatTimer);
void ClearMainWindowTarget();

// The registered window and its heartbeat timer, or null. UI thread: another thread could see the
// window go right after.
TWindow* MainWindowTarget();
ui::TTimer* MainWindowHeartbeatTimer();

// From any thread: the notice is queued to the UI thread, which posts it to the window registered then
// (dropped when there is none).
void PostToMainWindow(uint32_t msg, TMessageData data = {});

// The data file changed: on the UI thread the window is told at once (it shows the file before the
// caller goes on); from another thread the notice is queued to the UI thread.
void NotifyMainWindowDataFileChanged();

// What the main window's caption shows changed (a run started, the bring-up moved on): same delivery as
// the data-file notice, at once on the UI thread, queued from elsewhere.
void NotifyMainWindowCaptionChanged();
