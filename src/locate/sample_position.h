#pragma once
#include <atomic>

#include "common/unset.h"

// Where the sample sits on the motor axis (mm). Written by the locate thread, the wizard and the
// measurement thread, read everywhere: atomic.
extern std::atomic<double> CenterPosition;
extern std::atomic<double> SampleOffset;
extern std::atomic<double> TouchdownPosition;

void ResetSamplePosition();
