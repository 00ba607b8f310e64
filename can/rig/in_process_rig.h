#pragma once
#include <string>

// The rig inside the CAN library's own process, on the named in-process virtual bus: the library
// starts it when asked to (so the option can run against simulated modules without a second
// program). ORVX_CAN_RIG_VARIANT=nimb puts the probe variant's modules on the bus instead;
// ORVX_CAN_RIG_SAMPLE_MODEL holds the line of the sample in its coils (sample_models.h), refused
// (the rig does not start) when it cannot be read.
// One rig runs per process: starting it again on the bus it serves answers true, on another bus
// false (until StopInProcessRig).
bool StartInProcessRig(const std::string& bus);
void StopInProcessRig();

// Fault commands for the in-process rig (syntax in rig_control.h). With the rig running they are
// applied at once; before it starts they are kept and applied when it starts, after the commands of
// ORVX_CAN_RIG_FAULTS. false (nothing applied or kept) when a command is malformed or refused; `error`
// says why. Stopping the rig forgets kept commands.
bool ControlInProcessRig(const std::string& commands, std::string& error);

// The running rig's sample: model, field, temperature, true moment and susceptibility (empty when no
// rig runs).
std::string InProcessRigSample();
