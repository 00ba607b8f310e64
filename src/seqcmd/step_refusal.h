#pragma once
#include <cstdint>
#include <string>

#include "option/option_globals.h"  // the class indexes the callers name

// The value checks of a measurement step's editor, applied as the step runs (UI thread). Sequence
// text is only read when a sequence is loaded, so a stored step with a value its editor would refuse
// still loads and can be corrected; it is refused here instead of being measured.
//
// Reads `params` as the step of `classIndex` (kClassAC, kClassDC, kClassLocate, kClassHysField,
// kClassHysTempr) over a copy of the command that step runs with, so the fields the text omits keep
// their present values. When a value is out of range the editor's message is shown on the status line
// and logged, the step's hold (`step`) is released, and true is answered: the caller returns at once
// and nothing is measured. False when every check passes (and for any other class).
bool RefuseStepOutOfRange(int32_t classIndex, const std::string& params, uint64_t step);
