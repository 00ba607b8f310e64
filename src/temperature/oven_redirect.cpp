/*
 * Keeps a single redirect handler behind a mutex. Delivery copies it under the lock and calls it
 * after releasing, so a handler can replace itself.
 */
#include "temperature/oven_redirect.h"

#include <mutex>

namespace {
std::mutex gRedirectLock;
std::function<void(int32_t, int32_t)> gHandler;
}  // namespace

void SetOvenRedirectHandler(std::function<void(int32_t, int32_t)> handler) {
  std::lock_guard lk(gRedirectLock);
  gHandler = std::move(handler);
}

bool DeliverOvenRedirect(int32_t wParam, int32_t lParam) {
  std::function<void(int32_t, int32_t)> h;
  {
    std::lock_guard lk(gRedirectLock);
    h = gHandler;
  }
  if (!h) return false;
  h(wParam, lParam);
  return true;
}
