#pragma once
#include <cstdint>

// The platform's own bus nodes in the bring-up: the bus creates the Calvon controller on Calvon and
// the temperature module on Glacio; the bring-up initialises them and the shutdown releases them.

// Fills the empty slots of the bus's module factories and the bring-up steps (slots already filled,
// e.g. by a test, are kept). Idempotent.
void RegisterPlatformNodeClasses();

int32_t InitializeCalvonController();
int32_t InitializeTemperatureModule();
void FinalizeTemperatureModule(bool isReset);
