#include "files/current_datafile.h"

#include <mutex>

namespace {
std::mutex gLock;
std::string gName;
}  // namespace

std::string CurrentDataFileName() {
  std::lock_guard lk(gLock);
  return gName;
}

void SetCurrentDataFileName(const std::string& name) {
  std::lock_guard lk(gLock);
  gName = name;
}
