#pragma once
#include <string>

// The main window as the bench host's "window main" verb shows it (through the C ABI): caption,
// status line, chamber and temperature summary, data file, choices and, per button, whether it is
// enabled and shown and what a click would do now. False when there is no main window. UI thread.
bool DescribeMainWindow(std::string& text);
