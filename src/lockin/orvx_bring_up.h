#pragma once
#include <cstdint>

struct TModuleInfo;

// The measurement module's part of the bring-up: the bus creates a TORVXModule, the bring-up
// initialises it (simulated or real) and finalises it at shutdown, and a coil file load builds the
// coil's ideal profiles.

// Fills the empty slots of the bus's module factories and the bring-up steps with the measurement
// module's (slots already filled, e.g. by a test, are kept). Idempotent.
void RegisterOrvxModuleClass();

// The bring-up steps themselves. Initialisation fills `info` for the log and the data-file header.
int32_t InitializeOrvxModule(TModuleInfo& info);
// False when the waveform recorder's thread was left running (the module must then stay allocated).
bool FinalizeOrvxModule(bool isReset);
