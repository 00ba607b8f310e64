#pragma once
#include <string>

// The rig inside the CAN library's own process, on the named in-process virtual bus: the library
// starts it when asked to (so the option can run against simulated modules without a second
// program). ORVX_CAN_RIG_VARIANT=nimb puts the probe variant's modules on the bus instead.
// One rig runs per process: starting it again on the bus it serves answers true, on another bus
// false (until StopInProcessRig).
bool StartInProcessRig(const std::string& bus);
void StopInProcessRig();
