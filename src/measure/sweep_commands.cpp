#include "measure/sweep_commands.h"

#include <mutex>

namespace {
std::mutex gLock;
THysteresisFieldCmd& FieldCommand() {
  static THysteresisFieldCmd cmd;
  return cmd;
}
THysteresisTemprCmd& TemprCommand() {
  static THysteresisTemprCmd cmd;
  return cmd;
}
}  // namespace

THysteresisFieldCmd HysteresisFieldRunCommand() {
  std::lock_guard lock(gLock);
  return FieldCommand();
}

void SetHysteresisFieldRunCommand(const THysteresisFieldCmd& cmd) {
  std::lock_guard lock(gLock);
  FieldCommand() = cmd;
}

THysteresisTemprCmd HysteresisTemprRunCommand() {
  std::lock_guard lock(gLock);
  return TemprCommand();
}

void SetHysteresisTemprRunCommand(const THysteresisTemprCmd& cmd) {
  std::lock_guard lock(gLock);
  TemprCommand() = cmd;
}

void ResetSweepRunCommands() {
  std::lock_guard lock(gLock);
  FieldCommand() = THysteresisFieldCmd();
  TemprCommand() = THysteresisTemprCmd();
}
