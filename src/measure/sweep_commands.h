#pragma once
#include "seqcmd/hysteresis_field_cmd.h"
#include "seqcmd/hysteresis_tempr_cmd.h"

// The sweep commands the DC run carries out, kept like the AC and DC working commands (run_commands.h):
// the sweep steps read, edit and store them on the UI thread; a sweep run takes its own copy once when
// it starts. Every call takes one lock and copies.

THysteresisFieldCmd HysteresisFieldRunCommand();
void SetHysteresisFieldRunCommand(const THysteresisFieldCmd& cmd);

THysteresisTemprCmd HysteresisTemprRunCommand();
void SetHysteresisTemprRunCommand(const THysteresisTemprCmd& cmd);

// Both back to a new command's defaults (install, tests).
void ResetSweepRunCommands();
