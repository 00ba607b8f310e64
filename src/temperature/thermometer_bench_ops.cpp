/*
 * Builds the thermometer text from live state: the streamed sample only decides the source line,
 * and the other lines come from CoilTemperature and the atomics in gCoilThermometry.
 */
#include "temperature/thermometer_bench_ops.h"

#include <mutex>

#include "bus/bus_state.h"
#include "common/number_format.h"
#include "temperature/coil_thermometry.h"

std::string DescribeThermometer() {
  double streamed = 0;
  {
    // The lock is held only for the copy of the streamed sample.
    std::lock_guard lk(gBus.PdoStatsLock);
    streamed = gBus.PdoSample;
  }
  const double t = CoilTemperature();
  std::string s;
  s += "temperature " + FormatFixed(t, 4) + "\n";
  // Without a streamed reading the temperature is the platform's own.
  s += std::string("source ") + (streamed != 0 ? "coil" : "system") + "\n";
  s += std::string("regulation ") + (gCoilThermometry.RedirectChannel.load() != 0 ? "coil" : "system") + "\n";
  s += std::string("fallback ") + (gCoilThermometry.FellBack.load() ? "yes" : "no") + "\n";
  s += std::string("thread ") + (gCoilThermometry.ThreadRunning.load() ? "running" : "stopped") + "\n";
  return s;
}
