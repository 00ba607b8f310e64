#pragma once
#include <string>

// The data file that measurement, locate and comment rows go to. Any thread.
std::string CurrentDataFileName();
void SetCurrentDataFileName(const std::string& name);
