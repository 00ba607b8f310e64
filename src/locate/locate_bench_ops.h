#pragma once
#include <cstdint>

#include "locate/locate_thread.h"

// The motor and the locate thread by hand (the bench host's "locate" and "motor" verbs, through the
// C ABI). UI thread, after the bring-up; simulated or over the bus.

// Hands one request to the locate thread as the advanced locate window does and waits for it (at most
// boundMs of option time). 0 with `result` filled; -2 no motor; -4 refused; -3 not finished in time.
int32_t LocateOnce(int32_t type, double location, double boundMs, TLocateResult& result);

// The motor's position (mm), motion status, mode and current (A); the status of the first read that
// failed (0 when all went through), -2 when there is no motor.
int32_t ReadMotorState(double& position, int32_t& moving, int32_t& mode, double& current);
