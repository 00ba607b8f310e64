#pragma once
#include "seqcmd/ac_measure_cmd.h"
#include "seqcmd/dc_measure_cmd.h"

// The commands the AC and DC runs carry out. Sequence steps and windows (UI thread) read, edit and store
// them through these calls; a run takes its own copy once when it starts, so editing the command for the
// next step never changes a run that is under way. Every call takes one lock and copies.

TACMeasureCmd ACRunCommand();
void SetACRunCommand(const TACMeasureCmd& cmd);
// Autorange's new gain, kept as the command's fixed gain so the AC window shows it.
void SetACRunFixedGain(double gain);

TDCMeasureCmd DCRunCommand();
void SetDCRunCommand(const TDCMeasureCmd& cmd);

// Both back to a new command's defaults (install, tests).
void ResetRunCommands();
