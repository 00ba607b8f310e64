/*
 * Runs one periodic health pass over the oven and handles its outcome. In simulation
 * MonitorOvenSystem produces a rising and falling temperature. On hardware it sends the reverse
 * heartbeat, checks the running marker and status word once start-up is over, checks the chamber
 * and re-reads out-of-range temperatures. OvenTimerTimer turns a nonzero result into a restart or
 * a shutdown. HandleRedirect applies a host set-point request, and WMRedirect recovers when that
 * fails. Recovering_ keeps both handlers from acting while a recovery is running.
 */
#include <cmath>

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "common/number_format.h"
#include "common/wait.h"
#include "files/status.h"
#include "option/option_globals.h"
#include "temperature/oven_hw_base.h"
#include "temperature/oven_table.h"

namespace {
constexpr double kSimMinTemp = 300;
constexpr double kSimStep = 5;
// Nine readings with a 250 ms pause between them means at most eight pauses, about 2 s in all.
constexpr int32_t kRangeReadings = 9;
constexpr double kRangeWaitMs = 250;
constexpr int32_t kRefused = 3;

// The lock guards the temperature field of gBus.OvenPdo while the value is read.
double LastOvenTemperature() {
  std::lock_guard lk(gBus.OvenPdoLock);
  return static_cast<double>(gBus.OvenPdo.Temperature);
}
}  // namespace

int32_t TOvenHWBase::MonitorOvenSystem() {
  if (IsSimulated()) {
    double t = 400;
    // With kSimSystem set the reading stays at 400. Otherwise it moves 5 per tick, turning at the
    // max and at 300: with a max of 1000 it climbs to 1000, then goes to 995, 990 and so on.
    if ((gOption.SimulationMask.load() & kSimSystem) == 0) {
      if (OvenSimTempRising && OvenSimTemp >= SimulatedMaxTemp()) OvenSimTempRising = false;
      if (!OvenSimTempRising && OvenSimTemp <= kSimMinTemp) OvenSimTempRising = true;
      OvenSimTemp += static_cast<int32_t>(OvenSimTempRising ? kSimStep : -kSimStep);
      t = OvenSimTemp;
    }
    gOvenHost.LastTemperature = t;
    return 0;
  }
  // On failure this returns MonitorCode(7), which the timer handler maps to the timed-out message.
  const auto heartbeat = [this]() -> int32_t {
    if (SendSDO(kOvenReverseHeartbeat, 1) == 0) return 0;
    ShowStatus(2, "Unable write value for reverse heartbeat, oven cannot continue.");
    return MonitorCode(7);
  };
  if (!Active) return heartbeat();
  // While StartingUp is true the marker and status checks are skipped; HandleRedirect clears it
  // after the first request it applies.
  if (!StartingUp) {
    double marker = 0;
    // A marker of 0 is taken as a module restart, so a failed read and a zero value lead to the
    // same code.
    if (ReadSDO(kOvenRunningMarker, marker) != 0 || marker == 0) {
      ShowStatus(2, "Error, oven module may have rebooted unexpectedly.");
      return MonitorCode(1);
    }
    int32_t status = 0;
    if (ReadSDO(kOvenStatusWord, status) != 0) {
      ShowStatus(2, "Error, unable to determine oven status.");
      return MonitorCode(2);
    }
    if (const int32_t r = CheckStatusWord(status); r != 0) return r;
  }
  if (const int32_t r = CheckChamber(); r != 0) return r;
  if (const int32_t r = heartbeat(); r != 0) return r;
  // A reading out of range is looked at again a few times: one stray value does not stop the oven,
  // and a reading that comes back in range lets the pass go on.
  bool inRange = false;
  for (int32_t i = 0; i < kRangeReadings && !inRange; ++i) {
    const double t = LastOvenTemperature();
    // With a min of 300 and a max of 1000, readings from 250 to 1100 pass.
    inRange = t >= OvenMinTemp - 50 && t <= OvenMaxTemp + 100;
    if (inRange) break;
    TCAN::ErrorStatus(1, "Oven Temperature reading out of range (" + FormatFixed(t, 1) + "K), re-reading...");
    if (i + 1 < kRangeReadings) WaitMs(kRangeWaitMs);
    // An OptionState of -1 means the option is being left, so the pass ends with 0 instead of
    // reporting a fault.
    if (gOption.OptionState.load() == -1) return 0;
  }
  if (!inRange) {
    TCAN::ErrorStatus(2, "Error!  Oven Temperature out of range, oven must shut down.");
    return MonitorCode(6);
  }
  // A second heartbeat follows because the re-reading loop can take about 2 s.
  return heartbeat();
}

int32_t TOvenHWBase::HandleRedirect(int32_t wParam, int32_t) {
  // Only requests with bit 0 set are handled, and only while redirection is on; anything else
  // returns 0.
  if ((wParam & 1) == 0 || !Redirecting) return 0;
  if (const int32_t st = TakeRedirectRequest(); st != 0) return st;
  const TTempRec req = LastSetTemp;
  // The negated test also refuses a NaN temperature, which fails both comparisons.
  if (!(req.Temperature >= OvenMinTemp && req.Temperature <= OvenMaxTemp)) {
    // The module is not asked to go where the oven may not: the request is refused and the oven keeps
    // its set point. Nothing is wrong with the module, so this does not lead to a recovery.
    TCAN::ErrorStatus(2, "Oven unable to set temp set point.  Error: " + std::to_string(kRefused));
    return kRefusedSetPoint;
  }
  const struct {
    int32_t Param;
    double Value;
    const char* Failure;
  } writes[] = {
      {kOvenSetPoint, req.Temperature, "Oven unable to set temp set point.  Error: "},
      {kOvenRate, req.Rate, "Oven unable to set temp set rate.  Error: "},
      {kOvenApproach, static_cast<double>(req.ApproachMode), "Oven unable to set approach mode.  Error: "},
      {kOvenMoveToTarget, 1, "Oven unable to move to target.  Error: "},
  };
  for (const auto& w : writes) {
    const int32_t st = SendSDO(w.Param, w.Value);
    if (st != 0) {
      TCAN::ErrorStatus(2, w.Failure + std::to_string(st));
      return st;
    }
  }
  RedirectReceived = true;
  gBus.OvenRedirectReceived = true;
  // Clearing StartingUp lets later monitor passes check the marker and status word.
  StartingUp = false;
  return 0;
}

void TOvenHWBase::RecoverOrShutDown(const std::string& restartText, const std::string& failText) {
  // The timer stays off while the oven recovers, so no tick re-enters the monitor meanwhile.
  SetOvenTimer(0, false);
  ShowStatus(1, restartText);
  if (TryToRecoverFromError() != 0) {
    ShutDown();
    ShowStatus(2, failText);
  }
}

void TOvenHWBase::OvenTimerTimer() {
  // No pass runs while a recovery is running.
  if (Recovering_) return;
  const int32_t r = MonitorOvenSystem();
  if (r == 0) return;
  // On ZNTA every nonzero code leads to a restart attempt.
  if (IsZnta()) {
    RecoverOrShutDown("Oven Module error, attempting restart.",
                      "An unrecoverable Oven Module error occurred. Oven has been shut down");
    return;
  }
  const char* restart = nullptr;
  switch (r) {
    // Code 5 shuts down at once with no restart, and codes not listed are ignored.
    case 5:
      SetOvenTimer(0, false);
      ShutDown();
      ShowStatus(2, "The system is not at Hi-Vac. The Oven has been shut down");
      return;
    case 1:
      restart = "Oven command error, attempting restart.";
      break;
    case 2:
      restart = "Unable to determine Oven Module state, attempting restart.";
      break;
    case 6:
      restart = "Chamber temperature out of range, attempting restart.";
      break;
    case 7:
      restart = "Oven Module timed out, attempting restart.";
      break;
    default:
      return;
  }
  RecoverOrShutDown(restart, "An unrecoverable Oven Module error occurred. The Oven has been shut down");
}

void TOvenHWBase::WMRedirect(int32_t wParam, int32_t lParam) {
  if ((wParam & 1) == 0) return;
  const int32_t r = HandleRedirect(wParam, lParam);
  // A refused set point needs no restart; during a recovery the recovery sets the last request again.
  if (r == 0 || r == kRefusedSetPoint || Recovering_) return;
  SetOvenTimer(0, false);
  ShowStatus(1, "Oven temperature control error, attempting restart");
  if (TryToRecoverFromError() != 0) {
    ShutDown();
    ShowStatus(2, "Unrecoverable error, shutting down oven");
  }
}
