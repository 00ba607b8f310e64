#pragma once

// The coil thermometer's part of the bring-up: started once the hardware is up, stopped first at
// shutdown (before the modules it reads are released). Fills the empty slots only; idempotent.
void RegisterCoilThermometer();
