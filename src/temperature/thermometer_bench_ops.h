#pragma once
#include <string>

// The coil thermometer as the bench host's "thermometer" verb shows it (through the C ABI), as
// "name value" lines: the coil temperature, where that reading comes from (the coil set's own
// thermometer or the platform's system thermometer), which thermometer the platform regulates on,
// whether the thread fell back to the system thermometer, and whether the thread runs. UI thread.
std::string DescribeThermometer();
