/*
 * Holds the AC and DC run commands, each in a guarded static built on first use. The getters
 * return copies and the setters replace the whole command. SetACRunFixedGain is the exception: it
 * changes only the fixed gain of the stored AC command.
 */
#include "measure/run_commands.h"

#include "common/guarded.h"

namespace {
// Built on first use: a new command's defaults depend on the installed variant.
TGuarded<TACMeasureCmd>& AcCommand() {
  static TGuarded<TACMeasureCmd> cmd;
  return cmd;
}
TGuarded<TDCMeasureCmd>& DcCommand() {
  static TGuarded<TDCMeasureCmd> cmd;
  return cmd;
}
}  // namespace

TACMeasureCmd ACRunCommand() {
  return AcCommand().Get();
}

void SetACRunCommand(const TACMeasureCmd& cmd) {
  AcCommand().Set(cmd);
}

void SetACRunFixedGain(double gain) {
  AcCommand().Update([gain](TACMeasureCmd& cmd) { cmd.ac_fixedGain = gain; });
}

TDCMeasureCmd DCRunCommand() {
  return DcCommand().Get();
}

void SetDCRunCommand(const TDCMeasureCmd& cmd) {
  DcCommand().Set(cmd);
}

void ResetRunCommands() {
  AcCommand().Set(TACMeasureCmd());
  DcCommand().Set(TDCMeasureCmd());
}
