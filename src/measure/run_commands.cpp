#include "measure/run_commands.h"

#include <mutex>

namespace {
std::mutex gLock;
TACMeasureCmd& AcCommand() {
  static TACMeasureCmd cmd;
  return cmd;
}
TDCMeasureCmd& DcCommand() {
  static TDCMeasureCmd cmd;
  return cmd;
}
}  // namespace

TACMeasureCmd ACRunCommand() {
  std::lock_guard lock(gLock);
  return AcCommand();
}

void SetACRunCommand(const TACMeasureCmd& cmd) {
  std::lock_guard lock(gLock);
  AcCommand() = cmd;
}

void SetACRunFixedGain(double gain) {
  std::lock_guard lock(gLock);
  AcCommand().ac_fixedGain = gain;
}

TDCMeasureCmd DCRunCommand() {
  std::lock_guard lock(gLock);
  return DcCommand();
}

void SetDCRunCommand(const TDCMeasureCmd& cmd) {
  std::lock_guard lock(gLock);
  DcCommand() = cmd;
}

void ResetRunCommands() {
  std::lock_guard lock(gLock);
  AcCommand() = TACMeasureCmd();
  DcCommand() = TDCMeasureCmd();
}
