/*
 * Keeps one function-local map from window name to show function. Registering a name again
 * replaces its function, and a name whose function is empty counts as absent for both showing and
 * asking.
 */
#include "platform/window_actions.h"

#include <map>

namespace {
// The map is built on first call, so registration works whatever order static initialisation runs
// in.
std::map<std::string, std::function<void()>>& Actions() {
  static std::map<std::string, std::function<void()>> a;
  return a;
}
}  // namespace

void RegisterWindowAction(const std::string& name, std::function<void()> show) {
  Actions()[name] = std::move(show);
}

void UnregisterWindowAction(const std::string& name) {
  Actions().erase(name);
}

bool ShowOptionWindow(const std::string& name) {
  auto it = Actions().find(name);
  if (it == Actions().end() || !it->second) return false;
  it->second();
  return true;
}

void ClearWindowActions() {
  Actions().clear();
}

bool HasOptionWindow(const std::string& name) {
  auto it = Actions().find(name);
  return it != Actions().end() && it->second;
}
