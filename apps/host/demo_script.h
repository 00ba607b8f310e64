#pragma once
#include <string>

// The fully simulated demo that `orvx-host demo` runs: a host script. Its measurements go to a data file
// in `dataFolder` (an absolute path), which outlives the demo.
std::string DemoScript(const std::string& dataFolder);
