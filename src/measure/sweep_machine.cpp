/*
 * Drives a field or temperature sweep one DC point at a time. Start sends the first target and
 * enters HOMING. Each OnPoint then decodes the platform status word, moves through HOMING, WAITING
 * and MEASURE, and decides whether the row is written. Settle runs NEW_TARGET, FINAL and ERROR
 * within the same call. Targets go through TSweepPlatform, which also returns the signed step to
 * the target that the near-target test and scan recording use. The 1-based indexes and repetition
 * counters are shared by the states and the recording helpers, and Start must run before the first
 * OnPoint.
 */
#include "measure/sweep_machine.h"

#include <algorithm>
#include <cmath>

#include "common/number_format.h"
#include "common/unset.h"
#include "measure/sweep_platform.h"
#include "seqcmd/platform_limits.h"

namespace {

constexpr double kSetTimeoutMs = 60000;  // a field that stays near its target is taken after this
// Used for both statuses when the word is 0 or unusable: 16 matches no ready, moving or error code
// below, so Ready is false and MeasureState returns 1 (keep waiting).
constexpr int32_t kNoStatus = 16;

bool InRange(int32_t v, int32_t lo, int32_t hi) {
  return v >= lo && v <= hi;
}

}  // namespace

const char* HysteresisStateName(THysteresisState state) {
  switch (state) {
    case THysteresisState::NONE:
      return "NONE";
    case THysteresisState::HOMING:
      return "HOMING";
    case THysteresisState::WAITING:
      return "WAITING";
    case THysteresisState::MEASURE:
      return "MEASURE";
    case THysteresisState::NEW_TARGET:
      return "NEW_TARGET";
    case THysteresisState::FINAL:
      return "FINAL";
    case THysteresisState::DONE:
      return "DONE";
    case THysteresisState::ERROR:
      return "ERROR";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

TSweepMachine::TSweepMachine(TSweepPlan plan, TSweepPlatform& platform, TClock clock, TTrace trace,
                             TPost post)
    : Plan_(std::move(plan)),
      Platform_(platform),
      Clock_(std::move(clock)),
      Trace_(std::move(trace)),
      Post_(std::move(post)) {}

// Every state change goes through here, so the trace shows each transition.
void TSweepMachine::Enter(THysteresisState state) {
  State_ = state;
  Trace_(std::string("HysteresisState = ") + HysteresisStateName(state));
}

// fDCCount starts at 1 because it runs one ahead of the repetition count after a recorded target.
void TSweepMachine::ResetCounters() {
  fHysteresisRepsCount = 0;
  fDCCount = 1;
  fKeepCount = 0;
}

// An empty target list returns false without contacting the platform; the first move uses the
// default rate.
bool TSweepMachine::Start() {
  fActiveFieldN = 1;
  fActiveScanFieldN = 1;
  ResetCounters();
  WaitStarted_ = false;
  RowsWritten_ = 0;
  if (Plan_.SweepTargets.empty() || !SendTarget(true)) return false;
  Enter(THysteresisState::HOMING);
  return true;
}

bool TSweepMachine::SendTarget(bool first) {
  // Needs 1 <= fActiveFieldN <= SweepTargets.size(); Start checks for an empty list and Settle
  // checks the upper bound before calling.
  LastTarget = Plan_.SweepTargets[static_cast<size_t>(fActiveFieldN - 1)];
  LastSetTime = Clock_();
  double step = 0;
  bool ok = false;
  if (Plan_.Type == kSweepField) {
    // The first move runs at 99% of the maximum field rate and later ones at the plan's rate;
    // StepMode is capped at 1, so StepMode 2 sends mode 1.
    const double rate = first ? SweepDefaultFieldRate() : Plan_.SweepRate;
    ok = Platform_.SetField(std::min(Plan_.StepMode, 1), rate, LastTarget, Plan_.Approach, step);
  } else {
    // The first temperature move runs at 95% of TempRateMax.
    const double rate = first ? 0.95 * TempRateMax.load() : Plan_.SweepRate;
    ok = Platform_.SetTemperature(rate, LastTarget, Plan_.Approach, step);
  }
  // On a refusal TargetStep is 0.
  TargetStep = ok ? step : 0;
  return ok;
}

bool TSweepMachine::Ready(int32_t tempStatus, int32_t fieldStatus) {
  if (tempStatus != 1 || (fieldStatus != 1 && fieldStatus != 4)) return false;
  // A wait of 0, a negative wait or NaN means ready as soon as the platform has settled.
  if (!(Plan_.WaitTime > 0)) return true;
  const double now = Clock_();
  // The first settled point only starts the wait and is not taken. For example, WaitTime 5 s
  // started at 1000 ms is ready only once now > 6000.
  if (!WaitStarted_) {
    WaitStarted_ = true;
    fStartWaiting = now;
    return false;
  }
  return now > fStartWaiting + 1000.0 * Plan_.WaitTime;
}

// Returns 0 for a platform error, 1 to keep waiting, 2 when the target is reached and 3 when the
// platform is moving and the point may be recorded. For temperature, status 1 means reached, 2, 5
// or 6 moving, and 13..15 an error.
int32_t TSweepMachine::MeasureState(int32_t tempStatus, int32_t fieldStatus, double field) {
  if (Plan_.Type == kSweepTemperature) {
    if (tempStatus == 1) return 2;
    if (tempStatus == 2 || tempStatus == 5 || tempStatus == 6) return 3;
    if (InRange(tempStatus, 13, 15)) return 0;
    return 1;
  }
  const int32_t s = fieldStatus;
  // Field statuses 9..15 are errors and 6 or 7 mean moving.
  if (InRange(s, 9, 15)) return 0;
  if (s == 6 || s == 7) return 3;
  if (s == 1 || s == 4) {
    // Near target means within max(1, 10% of the step): a 500 Oe step gives 50 Oe and a 5 Oe step
    // gives 1 Oe.
    if (!IsUnset(field) && std::fabs(field - LastTarget) < std::max(1.0, 0.1 * std::fabs(TargetStep))) {
      Trace_("HYS_STATE_MEASURE magnet persistent/holding near target");
      return 2;
    }
    // A field settled more than 60 s after the target was sent counts as reached, even if its
    // reading is unset or off.
    if (Clock_() - LastSetTime > kSetTimeoutMs) {
      Trace_("HYS_STATE_MEASURE magnet timeout");
      return 2;
    }
  }
  return 1;
}

void TSweepMachine::RecordAtTarget(TSweepDecision& d) {
  d.Write = true;
  ++RowsWritten_;
  fHysteresisRepsCount += 1;
  fDCCount = fHysteresisRepsCount + 1;
  if (Plan_.Mode != kSweepScan) return;
  // The target is also one of the scan fields (a turning point, or the sweep's first or last point):
  // it is recorded here, so the scan list goes on after it and the next leg does not record it again.
  const double tol = std::max(Plan_.Type == kSweepField ? FieldStepSize.load() : kTempStepSize,
                              1e-9 * std::fabs(LastTarget));
  // The search only moves forward from the current scan index. For example, with ScanFields
  // {0,100,200}, index 1 and target 100, the index becomes 3.
  const int32_t count = static_cast<int32_t>(Plan_.ScanFields.size());
  for (int32_t k = fActiveScanFieldN; k <= count; ++k) {
    if (std::fabs(Plan_.ScanFields[static_cast<size_t>(k - 1)] - LastTarget) <= tol) {
      fActiveScanFieldN = k + 1;
      break;
    }
  }
}

void TSweepMachine::RecordAtScanFields(double present, TSweepDecision& d) {
  const int32_t count = static_cast<int32_t>(Plan_.ScanFields.size());
  const double tol = Plan_.Type == kSweepField ? FieldStepSize.load() : kTempStepSize;
  Trace_("CurrentField = " + FormatG(present));
  Trace_("fActiveFieldN = " + std::to_string(fActiveFieldN));
  Trace_("HysteresisFields[fActiveFieldN-1] = " + FormatG(LastTarget));
  Trace_("CurrentFieldError = " + FormatG(LastTarget - present));
  // A step of 0 (no move sent, or unknown start temperature) writes every moving point as a target
  // point.
  if (TargetStep == 0) {
    Trace_("HysteresisScanFieldX = 0, writing data");
    d.Write = true;
    ++RowsWritten_;
    fHysteresisRepsCount += 1;
    fDCCount = fHysteresisRepsCount + 1;
    return;
  }
  const bool up = TargetStep > 0;
  // On the way means short of the target by more than tol in the travel direction. Going up to
  // 1000 with tol 5, present 994 qualifies and 996 does not.
  const bool onTheWay = up ? LastTarget - tol >= present : LastTarget + tol <= present;
  // Past the last scan field nothing more is recorded on the way; the last target still is.
  if (!onTheWay || fActiveScanFieldN > count || IsUnset(present) || !std::isfinite(present)) {
    Trace_("skipping data");
    return;
  }
  auto scan = [&](int32_t n) { return Plan_.ScanFields[static_cast<size_t>(n - 1)]; };
  auto passed = [&](int32_t n) { return up ? present >= scan(n) : present <= scan(n); };
  const char* side = up ? "plus" : "minus";
  Trace_("Not at final Field, recording data");
  Trace_("fActiveScanFieldN = " + std::to_string(fActiveScanFieldN));
  Trace_("HysteresisScanFields[fActiveScanFieldN-1] = " + FormatG(scan(fActiveScanFieldN)));
  // A scan field counts as passed once present reaches or overtakes it in the travel direction.
  if (!passed(fActiveScanFieldN)) {
    Trace_("skipping data");
    return;
  }
  Trace_(std::string("Passed field ") + side + " side, writing data");
  d.Write = true;
  ++RowsWritten_;
  fHysteresisRepsCount += 1;
  fDCCount += 1;
  // After RepsMax rows the index skips this field and any others already overtaken. Going up at
  // 230 with scans 100,200,300 from index 1, it ends at 3.
  if (fHysteresisRepsCount >= Plan_.RepsMax) {
    Trace_(std::string("Passed field ") + side + " side, finished reps");
    ++fActiveScanFieldN;
    while (fActiveScanFieldN <= count && passed(fActiveScanFieldN)) ++fActiveScanFieldN;
    fHysteresisRepsCount = 0;
    fDCCount = 1;
  }
}

void TSweepMachine::Settle(TSweepDecision& d) {
  // The loop lets NEW_TARGET past the last target fall into FINAL within the same call.
  for (;;) {
    switch (State_) {
      case THysteresisState::NEW_TARGET:
        ResetCounters();
        WaitStarted_ = false;
        ++fActiveFieldN;
        if (fActiveFieldN > static_cast<int32_t>(Plan_.SweepTargets.size())) {
          Enter(THysteresisState::FINAL);
          continue;
        }
        if (!SendTarget(false)) {
          d.Failed = true;
          Enter(THysteresisState::DONE);
          return;
        }
        // Step mode waits to settle at each target, while continuous and scan modes measure during
        // the move.
        Enter(Plan_.Mode == kSweepStep ? THysteresisState::WAITING : THysteresisState::MEASURE);
        return;
      case THysteresisState::FINAL:
        ResetCounters();
        // The SetField result is ignored; the state becomes DONE either way.
        if (Plan_.Type == kSweepField && Plan_.HasEndField) {
          double step = 0;
          // A refusal has posted its message; the sweep's points are all taken either way.
          Platform_.SetField(Plan_.EndMode, SweepDefaultFieldRate(), Plan_.EndField, Plan_.Approach, step);
        }
        Enter(THysteresisState::DONE);
        return;
      case THysteresisState::ERROR:
        ResetCounters();
        Post_(2, Plan_.Type == kSweepField ? "Magnet error, unable to complete Hysteresis Measurement"
                                           : "Temperature error, unable to complete Hysteresis Measurement");
        Enter(THysteresisState::DONE);
        return;
      default:
        return;
    }
  }
}

TSweepDecision TSweepMachine::OnPoint(const TSweepPoint& point) {
  TSweepDecision d;
  // A non-finite, unset, negative or out-of-int32 word becomes 0, giving kNoStatus for both. For
  // example, 260.0 gives temperature status 4 and field status 1.
  double word =
      std::isfinite(point.StatusWord) && !IsUnset(point.StatusWord) ? std::trunc(point.StatusWord) : 0;
  if (word < 0 || word > 2147483647.0) word = 0;
  const int32_t w = static_cast<int32_t>(word);
  const int32_t tempStatus = w == 0 ? kNoStatus : (w & 0xFF);
  const int32_t fieldStatus = w == 0 ? kNoStatus : ((w >> 8) & 0xFF);
  Trace_("HYS_STATE_POLLING stat = " + std::to_string(w));
  switch (State_) {
    case THysteresisState::HOMING:
      if (!Ready(tempStatus, fieldStatus)) break;
      // In step mode, settling at the first target only enters MEASURE; the other modes write the
      // target point here.
      if (Plan_.Mode == kSweepStep) {
        Enter(THysteresisState::MEASURE);
        break;
      }
      RecordAtTarget(d);
      if (fHysteresisRepsCount >= Plan_.RepsMax) Enter(THysteresisState::NEW_TARGET);
      break;
    case THysteresisState::WAITING:
      // Counts are cleared on each point while waiting for the platform to settle.
      fHysteresisRepsCount = 0;
      fKeepCount = 0;
      Trace_("HYS_STATE_WAITING Stat = " + std::to_string(w));
      if (Ready(tempStatus, fieldStatus)) Enter(THysteresisState::MEASURE);
      break;
    case THysteresisState::MEASURE: {
      const int32_t m = MeasureState(tempStatus, fieldStatus, point.Field);
      Trace_("HYS_STATE_MEASURE Stat = " + std::to_string(w) + "  HysMeasureState = " + std::to_string(m));
      if (m == 0) {
        Enter(THysteresisState::ERROR);
      } else if (m == 2) {
        RecordAtTarget(d);
        if (fHysteresisRepsCount >= Plan_.RepsMax) Enter(THysteresisState::NEW_TARGET);
      } else if (m == 3) {
        if (Plan_.Mode == kSweepContinuous) {
          // KeepRatio accumulates per moving point, so KeepRatio 25 writes every 4th point.
          fKeepCount += Plan_.KeepRatio;
          if (fKeepCount >= 100) {
            d.Write = true;
            ++RowsWritten_;
            fKeepCount = 0;
          }
        } else if (Plan_.Mode == kSweepScan) {
          RecordAtScanFields(Plan_.Type == kSweepField ? point.Field : point.Temperature, d);
        }
      }
      break;
    }
    default:
      break;
  }
  // Runs after every point, so a NEW_TARGET, FINAL or ERROR entered above is acted on now,
  // including sending the next target.
  Settle(d);
  return d;
}

double TSweepMachine::RemainingPlatformS(const TSweepPoint& point) const {
  if (Done()) return 0;
  const double present = Plan_.Type == kSweepField ? point.Field : point.Temperature;
  // Temperature rates are K/min, hence the division by 60. The wait counts only in step mode, and
  // an unset present becomes NaN so the first leg is left out.
  const double perS = Plan_.Type == kSweepField ? Plan_.SweepRate : Plan_.SweepRate / 60.0;
  const double wait = Plan_.Mode == kSweepStep ? Plan_.WaitTime : 0;
  return RemainingPlatformSeconds(Plan_, fActiveFieldN, IsUnset(present) ? NAN : present, perS, wait);
}
