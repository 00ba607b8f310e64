#pragma once
#include <cstdint>
#include <filesystem>

// The process-wide state of the measuring parts of the option, set up and put back for tests that drive
// the modules, the locate thread or the runs directly (without installing the option).

// A fresh option on `platformKind`: option flags, settings, bus, lock-in, run requests and commands,
// progress, centring, sample position, holdoff, data-file state and calibrations back to their defaults;
// logs into `logFolder`; the clock `timeScale` times real time; the simulated noise fixed; every message
// box answered OK; the status history cleared.
void ResetMeasurementState(int32_t platformKind, const std::filesystem::path& logFolder, double timeScale);
// A simulated bus (or the CAN library a test set) with the motor and the measurement module created and
// initialised under `simulationMask` (the measurement module only when it is simulated), the motor
// oscillating as the bring-up leaves it. Uses gtest assertions: wrap in ASSERT_NO_FATAL_FAILURE.
void StartMeasurementModules(int32_t simulationMask);
// What both put in place, undone: the bus freed, clock and responder back, requests, commands, lock-in,
// measurement globals, holdoff and data-file state cleared.
void RestoreMeasurementState();
