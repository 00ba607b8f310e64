/*
 * Turns a field or temperature sweep command into a TSweepPlan, picks its recording mode and
 * estimates the platform time still needed. Both planners share FillPoints. In step mode every
 * planned point is a target; continuous and scan modes go only to the turning points, and scan
 * mode records the planned points on the way. The Choose functions call GetNumFields first and may
 * set the field command's Repetitions to 1.
 */
#include "measure/sweep_plan.h"

#include <algorithm>
#include <cmath>

#include "seqcmd/hysteresis_field_cmd.h"
#include "seqcmd/hysteresis_tempr_cmd.h"
#include "seqcmd/sweep_support.h"

namespace {

int32_t RepsOf(double reps) {
  // Never fewer than one repetition.
  return std::max<int32_t>(1, TruncSaturated(reps));
}

// Targets and scan fields from the command's point list and turning points.
template <typename Cmd>
void FillPoints(TSweepPlan& plan, Cmd& cmd, int32_t n) {
  std::vector<double> all;
  all.reserve(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i) all.push_back(cmd.GetFieldFromIx(i, n));
  if (plan.Mode == kSweepStep) {
    plan.SweepTargets = all;
  } else {
    const int32_t turns =
        std::clamp<int32_t>(cmd.HysEndFieldN, 1, static_cast<int32_t>(cmd.HysEndFields.size()));
    plan.SweepTargets.assign(cmd.HysEndFields.begin(), cmd.HysEndFields.begin() + turns);
  }
  if (plan.Mode == kSweepScan) plan.ScanFields = all;
  plan.RepsMax = RepsOf(cmd.Repetitions);
  // A KeepRatio outside (0,100], or NaN, becomes 100, so every moving point is written.
  plan.KeepRatio = cmd.KeepRatio > 0 && cmd.KeepRatio <= 100 ? cmd.KeepRatio : 100;
  // A non-finite or non-positive wait becomes 0.
  plan.WaitTime = std::isfinite(cmd.WaitTime) && cmd.WaitTime > 0 ? cmd.WaitTime : 0;
  plan.SweepRate = cmd.SweepRate;
  plan.StepMode = TruncSaturated(cmd.StepMode);
  // Continuous sweeps write about the count GetNumFields planned; the others one row per point and
  // repetition.
  plan.PlannedPoints = plan.Mode == kSweepContinuous ? n : n * plan.RepsMax;
}

}  // namespace

TSweepPlan PlanFieldSweep(THysteresisFieldCmd cmd, int32_t mode) {
  TSweepPlan plan;
  plan.Mode = mode;
  plan.Type = kSweepField;
  const int32_t n = cmd.GetNumFields();
  FillPoints(plan, cmd, n);
  plan.Approach = cmd.FieldApproach;
  plan.EndMode = TruncSaturated(cmd.EndMode);
  // The end field is the entry at the 1-based HysEndFieldN, the same index that bounds the turning
  // points.
  plan.HasEndField = cmd.HysEndFieldN > 0;
  if (plan.HasEndField) plan.EndField = cmd.HysEndFields[static_cast<size_t>(cmd.HysEndFieldN - 1)];
  return plan;
}

TSweepPlan PlanTemperatureSweep(THysteresisTemprCmd cmd, int32_t mode) {
  TSweepPlan plan;
  plan.Mode = mode;
  plan.Type = kSweepTemperature;
  const int32_t n = cmd.GetNumFields();
  FillPoints(plan, cmd, n);
  plan.Approach = cmd.TemprApproach;
  return plan;
}

int32_t ChooseFieldSweepMode(THysteresisFieldCmd& cmd) {
  cmd.GetNumFields();
  int32_t m = kSweepStep;
  if (cmd.StepMode == 2) {
    m = kSweepScan;
    if (cmd.HysTimedContraint) {
      m = kSweepContinuous;
      cmd.Repetitions = 1;
    }
  }
  // MeasureType 0 overrides StepMode and records continuously even when stepping.
  if (cmd.MeasureType == 0) {
    m = kSweepContinuous;
    cmd.Repetitions = 1;
  }
  return m;
}

int32_t ChooseTemperatureSweepMode(THysteresisTemprCmd& cmd) {
  cmd.GetNumFields();
  int32_t m = kSweepStep;
  // Unlike the field version, Repetitions is left as it is here.
  if (cmd.StepMode == 2) m = cmd.HysTimedContraint ? kSweepContinuous : kSweepScan;
  if (cmd.MeasureType == 0) m = kSweepContinuous;
  return m;
}

double RemainingPlatformSeconds(const TSweepPlan& plan, int32_t activeN, double present, double ratePerS,
                                double waitS) {
  // A rate that is zero, negative, NaN or infinite gives -1.
  if (!(ratePerS > 0) || !std::isfinite(ratePerS)) return -1;
  const int32_t count = static_cast<int32_t>(plan.SweepTargets.size());
  double distance = 0;
  double from = present;
  int32_t ahead = 0;
  // Sums the legs from present through each target ahead. For example, present 0, targets
  // {100,-100}, rate 10/s and wait 5 s give 300/10 + 2*5 = 40 s.
  for (int32_t n = std::max(activeN, 1); n <= count; ++n) {
    const double to = plan.SweepTargets[static_cast<size_t>(n - 1)];
    // A NaN present leaves the first leg out.
    if (std::isfinite(from)) distance += std::fabs(to - from);
    from = to;
    ++ahead;
  }
  return distance / ratePerS + ahead * std::max(waitS, 0.0);
}
