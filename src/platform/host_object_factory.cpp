/*
 * Keeps the registered host callback tables in a process-wide map guarded by one mutex and keyed
 * by the lower-cased identifier. Registering stores a copy, replacing any earlier table under the
 * same folded key.
 */
#include "platform/host_object_factory.h"

#include <map>
#include <mutex>

namespace {

// Folds ASCII letters only: "ABC" and "abc" share a key.
std::string Folded(const std::string& s) {
  std::string out = s;
  for (auto& c : out) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  return out;
}

std::mutex gFactoryLock;
std::map<std::string, OrvxHostObject> gObjects;

}  // namespace

void RegisterHostObject(const std::string& identifier, const OrvxHostObject* object) {
  std::lock_guard lk(gFactoryLock);
  if (object == nullptr) {
    gObjects.erase(Folded(identifier));
  } else {
    gObjects[Folded(identifier)] = *object;
  }
}

std::optional<OrvxHostObject> CreateHostObject(const std::string& identifier) {
  std::lock_guard lk(gFactoryLock);
  auto it = gObjects.find(Folded(identifier));
  if (it == gObjects.end()) return std::nullopt;
  return it->second;
}
