#pragma once
#include <cstdint>
#include <functional>

// Temperature requests from the host reach the oven through one handler (the main window's, or the
// oven's own when there is no main window). Delivered synchronously on the UI thread.
void SetOvenRedirectHandler(std::function<void(int32_t wParam, int32_t lParam)> handler);
// Returns false when nobody handles redirect requests (no oven in this build or configuration).
bool DeliverOvenRedirect(int32_t wParam, int32_t lParam);
