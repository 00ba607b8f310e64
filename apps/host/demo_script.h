#pragma once
#include <string>

// The demo that `orvx-host demo` runs: a host script, on the CAN library's rig (the physical instrument:
// a paramagnet measured back through the option's whole chain) with the bench host's platform. Its
// measurements go to a data file in `dataFolder` (an absolute path), which outlives the demo.
std::string DemoScript(const std::string& dataFolder);

// Puts the demo on the CAN library's rig, running at the host's time scale (environment for the CAN
// library, which reads it when the option loads it); what the caller set already is kept.
void PrepareDemoRig(double timeScale);
