/*
 * Holds the current data file name behind a mutex, so any thread can read a copy or replace it.
 */
#include "files/current_datafile.h"

#include <mutex>

namespace {
std::mutex gDataFileLock;
std::string gName;
}  // namespace

std::string CurrentDataFileName() {
  std::lock_guard lk(gDataFileLock);
  return gName;
}

void SetCurrentDataFileName(const std::string& name) {
  std::lock_guard lk(gDataFileLock);
  gName = name;
}
