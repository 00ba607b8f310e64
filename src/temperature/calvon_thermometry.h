#pragma once
#include <cstdint>

// Coil thermometry on the Calvon platform controller: the controller takes the measurement module's
// streamed temperature directly from the bus and regulates on it with the coil's PID sets.

// 0 configured; otherwise the failure was shown and what was done is undone.
int32_t ConfigureCalvonThermometry();
// Back to the system thermometer: option temperature off, PID sets off, control on the system
// thermometer. Each failure is shown at level 1.
void RestoreCalvonThermometry();
