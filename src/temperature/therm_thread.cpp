/*
 * Runs the coil thermometer loop: Execute waits for ThermStart, then calls Pass every kThermPassMs
 * until terminated. While the platform's temperature is redirected to a coil channel, Pass feeds
 * the coil reading to the platform (ZNTA kind only) and checks it against the platform's record.
 * Each good check restarts the TempTimeout clock; a dead thermometer or a stale clock restores the
 * system thermometer and sets FellBack. Without a redirect the reading only goes to the min/max
 * accumulator.
 */
#include "temperature/therm_thread.h"

#include <cmath>
#include <exception>
#include <string>

#include "common/clock.h"
#include "common/fields.h"
#include "common/number_format.h"
#include "common/wait.h"
#include "files/status.h"
#include "files/trace.h"
#include "measure/min_max.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "option/platform_channel.h"
#include "temperature/coil_thermometry.h"

namespace {

// The platform's temperature status that says it is regulating on its own reading.
constexpr int32_t kTemperatureStable = 1;
constexpr double kDisagreement = 0.2;

// Agrees when the gap is under a fifth of either magnitude: coil 10, system 11 gives 1 < 2 and
// agrees; coil 1, system 2 gives 1 against 0.2 and 0.4 and does not.
bool Agrees(double coil, double system) {
  const double d = std::fabs(coil - system);
  return d < kDisagreement * std::fabs(coil) || d < kDisagreement * std::fabs(system);
}

}  // namespace

void TThermThread::Pass() {
  const double t = CoilTemperature();
  const int32_t channel = gCoilThermometry.RedirectChannel.load();
  if (channel == 0) {
    // Without a redirect there is nothing to check: the time-out starts afresh at the next redirect.
    TempTimeout = 0;
    MinMaxAdd(t);
    return;
  }
  bool failed = false;
  if (t > 0) {
    if (gOption.PlatformKind.load() == kPlatformZnta) {
      std::string reply;
      SendPlatformCommand(Format("MAPDAT %d -1 %g 30", channel - 1, t), reply, true);
    }
    TFields record{};
    bool good = false;
    if (GetSystemData(record) == 0) {
      int32_t tempStatus = 0, fieldStatus = 0, chamber = 0;
      DecodeStatusBytes(record[kFieldStatusWord], tempStatus, fieldStatus, chamber);
      // A check only fails when the platform reports regulating on its own reading and the two
      // differ; a failed GetSystemData also leaves it not good.
      good = tempStatus != kTemperatureStable || Agrees(t, record[kFieldTemperature]);
    }
    if (!CoilThermometerAlive())
      failed = true;
    else if (good)
      TempTimeout = ElapsedMilliseconds();
  }
  const double now = ElapsedMilliseconds();
  // The clock starts at the first pass with a redirect, so a reading that is never good, or never
  // positive, falls back after kCoilTemperatureTimeoutMs.
  if (TempTimeout == 0) TempTimeout = now;
  if (failed || now - TempTimeout > kCoilTemperatureTimeoutMs) {
    // Reported once: the restore clears the redirect, so later passes find nothing to check.
    if (gCoilThermometry.RedirectChannel.load() != 0) {
      PostStatus(2, gOption.ProductName +
                        " Thermometer not responding or out of calibration, changing to System thermometer");
      gCoilThermometry.FellBack = true;
      RestoreSystemThermometer();
    }
    TempTimeout = 0;
  }
}

void TThermThread::Execute() {
  while (!ThermStart.load() && !Terminated()) SleepOrStop(kThermStartPollMs);
  while (!Terminated()) {
    try {
      Pass();
    } catch (const std::exception& e) {
      PostStatus(2, gOption.ProductName + " Temperature Exception: " + e.what());
    } catch (...) {
      PostStatus(2, gOption.ProductName + " Temperature Exception: unknown");
    }
    gCoilThermometry.Passes.fetch_add(1);
    SleepOrStop(kThermPassMs);
  }
  Trace(kTraceSequence, "ThermThread Exit " + std::to_string(Id));
}
