#pragma once
#include <cstdint>

// Decides whether a sequence step may run. Mode 1 is interactive (message boxes), 2 reports in the
// status line, 3 is silent except where noted. True when the step may run.
bool SeqValidate(int32_t mode);
