#pragma once

// Lets the bus's fault reaction see and stop the AC and DC runs: a module fault during a run stops the
// run ("Measuring stopped!") instead of leaving it to measure on with the motor being shut down under it.
// Fills only the hooks nobody filled before.
void RegisterMeasurementFaultHooks();
