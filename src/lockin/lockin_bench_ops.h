#pragma once
#include <cstdint>
#include <string>

#include "lockin/orvx_data_block.h"

// One-shot operations on the measurement module for bringing a module up by hand (the bench host's
// "module", "lockin" and "null" verbs, through the C ABI). UI thread; simulated or over the bus.

// "name value" lines: identity, versions, firmware number, signal scale, drive limits in force and
// the module's own limits when it reported them. False when there is no measurement module.
bool DescribeOrvxModule(std::string& text);

// Sets drive, frequency and averaging time (mode 1 AC, 2 DC), triggers, waits for one new result
// (bounded: twice the averaging time plus 5 s of option time), reads it and stops the lock-in.
// Returns 0 or the status of the step that failed; -2 when there is no measurement module, -3 when
// no new result came in time.
int32_t MeasureOnce(double amplitude, double frequency, double seconds, int32_t mode, TORVXDataBlock& result);

// NullSignal for the product variant (standard nulling; the NIMB probe's trim tables).
int32_t NullOnce(double amplitude, double frequency, double seconds, int32_t& nullStatus, double& trimRatio,
                 double& trimPhase);
