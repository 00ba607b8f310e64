#pragma once
#include <cstdint>
#include <string>

// The modules' stored errors and the reaction to a fatal one.

// Reads and reports the modules' stored errors (UI thread): called with mode 0 by the main window's
// poll and at the end of the bring-up, with mode 2 at uninstall (which also flushes a pending repeat
// note); mode 1 reports without the fault reaction. Returns at once while the option is being removed
// or is not operational. Each pass takes at most one error entry (measurement module first, then the
// motor, then the oven when it answered); it stops at the first pass that finds nothing, and after
// kMaxErrorPollPasses passes, so a module that keeps reporting the same entry cannot hold the UI.
void PollModuleErrors(int32_t mode);
inline constexpr int32_t kMaxErrorPollPasses = 32;

// The fault reaction for a stored error entry of `node` (8 bytes: error code, description number,
// parameters). Only the motor's four fatal faults and the measurement module's two DSP faults count,
// and only once: the option then becomes Not Ready, the host's ZNTA sequence is stopped, the sample
// must be centred again, running measurements are stopped (or running operations aborted) and the
// motor is shut down through the hooks of gBus.FaultHooks. `text` is not used: the reaction shows the
// fault's own name.
void HandleModuleFault(int32_t mode, int32_t node, const std::string& text, const uint8_t entry[8]);
