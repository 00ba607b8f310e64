#pragma once
#include <cstdint>

struct TModuleInfo;

// The motor's part of the bring-up: the bus creates a TMotor; the bring-up initialises it, checks its
// travel and homes it, and at shutdown stops the locate thread, lowers the sample and switches the
// motor off. Slots already filled (tests) are kept. Idempotent.
void RegisterMotorClass();

int32_t InitializeMotorModule(TModuleInfo& info);
// 0 fine, 1 travel shorter than the minimum, 2 shorter than half the coil's centre distance.
int32_t CheckMotorTravelAndHome();
// False when the locate thread was left running (the motor must then stay allocated).
bool FinalizeMotorModule(bool isReset);
