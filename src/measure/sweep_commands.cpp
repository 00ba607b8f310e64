#include "measure/sweep_commands.h"

#include "common/guarded.h"

namespace {
// Built on first use: a new command's defaults depend on the installed variant and platform.
TGuarded<THysteresisFieldCmd>& FieldCommand() {
  static TGuarded<THysteresisFieldCmd> cmd;
  return cmd;
}
TGuarded<THysteresisTemprCmd>& TemprCommand() {
  static TGuarded<THysteresisTemprCmd> cmd;
  return cmd;
}
}  // namespace

THysteresisFieldCmd HysteresisFieldRunCommand() {
  return FieldCommand().Get();
}

void SetHysteresisFieldRunCommand(const THysteresisFieldCmd& cmd) {
  FieldCommand().Set(cmd);
}

THysteresisTemprCmd HysteresisTemprRunCommand() {
  return TemprCommand().Get();
}

void SetHysteresisTemprRunCommand(const THysteresisTemprCmd& cmd) {
  TemprCommand().Set(cmd);
}

void ResetSweepRunCommands() {
  FieldCommand().Set(THysteresisFieldCmd());
  TemprCommand().Set(THysteresisTemprCmd());
}
