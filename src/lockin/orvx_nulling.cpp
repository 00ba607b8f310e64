// Coil nulling: the module's standard nulling (ORVX II) and the trim-table nulling with optional
// phase nulling of the dilution-refrigerator probe (NIMB).
#include <algorithm>
#include <cmath>

#include "common/clock.h"
#include "common/number_format.h"
#include "common/wait.h"
#include "config/coil_config.h"
#include "config/module_config.h"
#include "files/trace.h"
#include "lockin/lockin_waits.h"
#include "lockin/orvx_module.h"
#include "lockin/orvx_module_table.h"
#include "measure/run_requests.h"
#include "option/option_globals.h"

using namespace orvx_param;

namespace {

// Values written to the nulling command parameter: 0 stops, 1 runs a standard nulling, 3 runs a
// phase nulling.
constexpr int32_t kNullStop = 0, kNullStandard = 1, kNullPhase = 3;
// Nulling status values the loops act on; any other status keeps the standard loop polling, and
// only 3 keeps the phase loop waiting.
constexpr int32_t kStatusPhaseNulling = 3, kStatusFailed = 4, kStatusFinished = 5;
// The standard nulling waits four times its duration but never less than 30 s: duration 5 s gives
// 30 s, duration 10 s gives 40 s.
constexpr double kMinNullTimeoutS = 30;
constexpr double kNullStartMs = 1000, kNullPollMs = 500;
constexpr double kDrSettleMs = 100, kPhaseStartMs = 1000, kPhasePollMs = 100;
// 1800000 ms is 30 minutes, the limit on the phase-nulling wait.
constexpr double kPhaseBoundMs = 1800000;
// Compared with FwVersion: the phase-nulling step runs only on firmware 1320 or later.
constexpr int32_t kPhaseNullingFirmware = 1320;

// The trim table's value at `frequency` (clamped at the ends).
double TrimValue(TTableXY& table, double frequency) {
  double v = 0;
  table.LinearInterpret(frequency, v);
  return v;
}

}  // namespace

// A simulated module is sent nothing and the call reports success.
int32_t TORVXModule::NullCoil(int32_t nullMode) {
  if (IsSimulated()) return 0;
  return SendSDO(kNullingCommand, nullMode);
}

// The status is preset to "finished", which is what a simulated module reports, so simulated
// nulling loops end on their first poll.
int32_t TORVXModule::GetNullingStatus(int32_t& status) {
  status = kStatusFinished;
  if (IsSimulated()) return 0;
  return ReadSDO(kNullingStatus, status);
}

int32_t TORVXModule::SetNullingField(double field) {
  return SendSDO(kNullingField, field);
}

int32_t TORVXModule::GetNullingField(double& field) {
  field = 0;
  if (IsSimulated()) return 0;
  return ReadSDO(kNullingField, field);
}

int32_t TORVXModule::SetNullingFrequency(double frequency) {
  if (IsSimulated()) return 0;
  return SendSDO(kNullingFrequency, frequency);
}

int32_t TORVXModule::SetNullingTime(double avgTime) {
  if (IsSimulated()) return 0;
  return SendSDO(kNullingTime, avgTime);
}

int32_t TORVXModule::SetDrTargetPhase(double TargetPhase) {
  if (IsSimulated()) return 0;
  return SendSDO(kTargetPhase, TargetPhase);
}

int32_t TORVXModule::SetTrimRatio(double ratio) {
  return SendSDO(kTrimRatio, ratio);
}

int32_t TORVXModule::SetTrimPhase(double phase) {
  return SendSDO(kTrimPhase, phase);
}

int32_t TORVXModule::GetTrimRatio(double& ratio) {
  ratio = 0;
  return ReadSDO(kTrimRatio, ratio);
}

int32_t TORVXModule::GetTrimPhase(double& phase) {
  phase = 0;
  return ReadSDO(kTrimPhase, phase);
}

// On NIMB the trim-table nulling runs, otherwise the standard one; either way the trim phase and
// ratio are then read back from the module into the outputs, and read errors there do not change
// the returned result.
int32_t TORVXModule::NullSignal(double amplitude, double frequency, double duration, int32_t iNulling,
                                double targetPhase, int32_t& NullStatus, double& TrimRatio,
                                double& TrimPhase) {
  const int32_t result =
      gOption.IsNimb() ? NullSignalDR(amplitude, frequency, duration, iNulling, targetPhase, NullStatus,
                                      TrimRatio, TrimPhase)
                       : NullSignalStandard(amplitude, frequency, duration, NullStatus, TrimRatio, TrimPhase);
  GetTrimPhase(TrimPhase);
  GetTrimRatio(TrimRatio);
  return result;
}

// Result: 0 when the module reports finished, 1 when it reports failed or a stop is requested, 2
// on timeout, otherwise the bus status of the failing call.
int32_t TORVXModule::NullSignalStandard(double amplitude, double frequency, double duration,
                                        int32_t& NullStatus, double& TrimRatio, double& TrimPhase) {
  (void)TrimRatio;
  (void)TrimPhase;
  const double maxField = ModCal.MaxNullingField;
  Trace(kTraceAcSteps, Format("AC nulling %g max %g Oe %g Hz", amplitude, maxField, frequency));
  // The requested field is capped at the calibration's maximum: 10 Oe asked with a maximum of 5 Oe
  // sends 5 Oe.
  amplitude = std::min(amplitude, maxField);
  int32_t result = SetNullingField(amplitude);
  if (result == 0) result = SetNullingFrequency(frequency);
  if (result == 0) result = SetNullingTime(1);
  if (result == 0) result = NullCoil(kNullStandard);
  // Worked example: duration 5 s gives max(20, 30) = 30 s, so 30000 ms.
  const double timeoutMs = std::max(4 * duration, kMinNullTimeoutS) * 1000.0;
  if (result == 0) {
    // In simulation there are no waits, and the preset "finished" status ends the loop at once.
    const bool simulated = IsSimulated();
    const double start = ElapsedMilliseconds();
    if (!simulated) WaitMs(kNullStartMs);
    for (;;) {
      if (!simulated) WaitMs(kNullPollMs);
      const int32_t st = GetNullingStatus(NullStatus);
      if (st != 0) {
        result = st;
        break;
      }
      if (NullStatus == kStatusFailed) {
        result = 1;
        break;
      }
      if (NullStatus == kStatusFinished) break;
      if (ElapsedMilliseconds() - start > timeoutMs) {
        result = 2;
        break;
      }
      // A stop request, or the option going away, ends the nulling as failed.
      if (ACStopRequest.load() || WaitsAbandoned()) {
        result = 1;
        break;
      }
    }
  }
  // Any failure sends the stop command so the module is not left nulling; that command's own error
  // is not reported.
  if (result != 0) NullCoil(kNullStop);
  return result;
}

// Returns 0 with zero trims when there are no trim tables or the first slot's ratio table is
// empty; otherwise the result of the settings, the optional phase nulling and the restart of the
// measurement.
int32_t TORVXModule::NullSignalDR(double amplitude, double frequency, double duration, int32_t iNulling,
                                  double targetPhase, int32_t& NullStatus, double& TrimRatio,
                                  double& TrimPhase) {
  (void)duration;
  TrimRatio = 0;
  TrimPhase = 0;
  if (CoilCal.nTrimTables <= 0 || CoilCal.TrimRatioTable[1].n == 0) return 0;
  // 2: a module still busy nulling gets a short standard nulling first, so that it is idle.
  {
    int32_t status = 0;
    // A failed status read or a module that is not finished gets a 0.001 Oe, 1 s standard nulling;
    // its result is ignored.
    if (GetNullingStatus(status) != 0 || status != kStatusFinished) {
      int32_t s = 0;
      double r = 0, p = 0;
      NullSignalStandard(0.001, frequency, 1, s, r, p);
    }
  }
  // 3-4: the trim values of the first table that reaches the frequency.
  for (int32_t slot = 1; slot <= std::min(CoilCal.nTrimTables, kTrimTableSlots); ++slot) {
    // Slots are 1-based; the first valid ratio table whose XMax reaches the frequency supplies the
    // ratio (negative values become 0) and, if its phase table has points, the phase. When no
    // table reaches the frequency both trims stay 0.
    TTableXY& ratio = CoilCal.TrimRatioTable[static_cast<size_t>(slot)];
    TTableXY& phase = CoilCal.TrimPhaseTable[static_cast<size_t>(slot)];
    if (ratio.n == 0 || ratio.Validate() != 0) continue;
    if (ratio.XMax < frequency) continue;
    TrimRatio = std::max(0.0, TrimValue(ratio, frequency));
    TrimPhase = phase.n > 0 ? TrimValue(phase, frequency) : 0;
    break;
  }
  // One turn is added or removed: -30 becomes 330 and 370 becomes 10.
  if (TrimPhase < 0)
    TrimPhase += 360;
  else if (TrimPhase >= 360)
    TrimPhase -= 360;
  // 5: set the nulling drive and the trim.
  int32_t result = SetNullingField(amplitude);
  // The frequency and the 1 s averaging time are sent only if the field write succeeded.
  if (result == 0) result = SetNullingFrequency(frequency);
  if (result == 0) result = SetNullingTime(1);
  // After a 100 ms settle, the module's status is read into NullStatus.
  if (result == 0) {
    WaitMs(kDrSettleMs);
    result = GetNullingStatus(NullStatus);
  }
  // The phase is written before the ratio; the ratio is skipped if the phase write fails.
  if (result == 0) result = SetTrimPhase(TrimPhase);
  if (result == 0) result = SetTrimRatio(TrimRatio);
  Trace(kTraceAcSteps, Format("NIMB nulling err=%d h=%gOe f=%gHz ratio=%g phase=%g", result, amplitude,
                              frequency, TrimRatio, TrimPhase));
  // This settle runs whether or not the writes above succeeded.
  WaitMs(kDrSettleMs);
  // 7: phase nulling to the target, on firmware that has it.
  if (result == 0 && iNulling == 2 && FwVersion >= kPhaseNullingFirmware) {
    // Phase nulling runs only when iNulling is 2 and the firmware supports it; the module is given
    // the target minus 90 degrees, so a target of 90 sends 0.
    result = SetDrTargetPhase(targetPhase - 90);
    if (result == 0) result = NullCoil(kNullPhase);
    if (result == 0) {
      WaitMs(kPhaseStartMs);
      const double start = ElapsedMilliseconds();
      int32_t status = 0;
      // If this first read fails, status stays 0 and the loop is skipped.
      GetNullingStatus(status);
      // A stop request gives result 2, the 30-minute bound gives 1, and a failed status read ends
      // the loop with the result unchanged.
      while (status == kStatusPhaseNulling) {
        if (ACStopRequest.load() || WaitsAbandoned()) {
          result = 2;
          break;
        }
        if (ElapsedMilliseconds() - start > kPhaseBoundMs) {
          result = 1;
          break;
        }
        WaitMs(kPhasePollMs);
        if (GetNullingStatus(status) != 0) break;
      }
      // NullStatus holds the last status seen by the phase loop.
      NullStatus = status;
    }
  }
  if (result != 0) NullCoil(kNullStop);
  // The lock-in runs again after the nulling; a failed nulling stays a failure when it restarts.
  if (result != 2) {
    // A result of 2, which a stop during phase nulling sets, skips the restart; after a successful
    // nulling the restart's status is returned.
    const int32_t restart = StartMeasurement("NIMB");
    if (result == 0) result = restart;
  }
  return result;
}
