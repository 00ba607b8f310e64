#pragma once
#include <atomic>
#include <cstdint>

// The coil set's own thermometer handed to the platform: in the ORVX II variant the platform then
// regulates the sample temperature on the coil thermometer instead of its system thermometer. Start
// and stop run on the UI thread; the thermometer thread keeps feeding and checking the temperature and
// hands control back to the system thermometer when the coil thermometer fails.

// 0 started (or not applicable: NIMB, simulated module), -1 failed; the platform is then on its
// system thermometer.
int32_t StartCoilThermometry();
// Stops the thread (bounded), hands control back to the system thermometer and switches the bridge
// off. Safe when nothing was started. False when the thread did not end within its bound: it is left
// running, and the module and the bus it reads must not be freed.
bool StopCoilThermometry();
// Hands temperature control back to the platform's system thermometer. Only the first caller after a
// redirect does anything (the thread's fall-back and the stop may meet).
void RestoreSystemThermometer();

// The coil thermometer's temperature in K: the measurement module's streamed reading, or when none
// has come, the platform's temperature through the command channel.
double CoilTemperature();
// The coil thermometer still reports: a reading within the last 30 s of the bus clock, and the
// platform has not flagged the thermometer (Glacio's temperature module fault, ZNTA's controller).
bool CoilThermometerAlive();

struct TCoilThermometry {
  // The platform's user-temperature channel the coil temperature goes to; 0 = no redirect active.
  std::atomic<int32_t> RedirectChannel{0};
  // The thermometer thread runs (started and not yet stopped).
  std::atomic<bool> ThreadRunning{false};
  // The thread fell back to the system thermometer since the last start.
  std::atomic<bool> FellBack{false};
  // Number of completed loop passes (for diagnostics).
  std::atomic<int64_t> Passes{0};
  void Reset();
};
extern TCoilThermometry gCoilThermometry;

// Time-out of the coil temperature (ms): no good check for this long hands control back.
inline constexpr double kCoilTemperatureTimeoutMs = 30000.0;
// A streamed reading older than this (s, bus clock) means the thermometer stopped answering.
inline constexpr double kCoilReadingMaxAgeS = 30.0;
// Bound of the stop's wait for the thread (ms of real time: a pass may be inside a transfer that only
// its own time-out ends).
inline constexpr double kThermThreadStopBoundMs = 10000.0;
