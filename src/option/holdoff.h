#pragma once
#include <cstdint>

// Holding the host's running sequence while the option works on one of its steps.
//
// Every SetHoldoff starts a new step and returns its number. A release names the step it belongs to
// (0 = whichever step holds now) and releases only while that step is still the one holding, and only
// once: a late release from a finished run can never free the hold of the step after it.

// 0 no host sequence or macro runs, 1 the host reports one, 2 a controller sequence runs.
int32_t GetSequenceStatus();

// The tag names the call site (for the trace only). Returns the new step number (never 0).
uint64_t SetHoldoff(double tag);
// Returns true when the host accepted the release or nothing needed releasing.
bool ReleaseHoldoff(double tag, uint64_t step = 0);
// The step that holds the sequence now (0 = none).
uint64_t CurrentHoldoffStep();
void ResetHoldoff();
