// The DC run's side of a field or temperature sweep: the plan taken from the working sweep command,
// the state machine fed with every point, and the safe state the platform is left in.
#include <cmath>

#include "common/clock.h"
#include "common/number_format.h"
#include "common/unset.h"
#include "measure/corrections.h"
#include "measure/run_measure.h"
#include "measure/run_progress.h"
#include "measure/run_requests.h"
#include "measure/sweep_commands.h"
#include "measure/sweep_machine.h"
#include "measure/sweep_platform.h"
#include "platform/window_messages.h"

bool TRunMeasure::PrepareSweep() {
  Sweep_.reset();
  SweepStop_ = false;
  TSweepPlan plan;
  if (fHysteresis < kSweepContinuous || fHysteresis > kSweepStep) {
    PostStatus(2, "Unknown sweep mode " + std::to_string(fHysteresis) + ", measure cancelled");
    return false;
  }
  if (fHysteresisType == kSweepField) {
    const THysteresisFieldCmd cmd = HysteresisFieldRunCommand();
    TraceDC("Field sweep " + cmd.GetFileString() + " mode " + std::to_string(fHysteresis));
    plan = PlanFieldSweep(cmd, fHysteresis);
  } else {
    const THysteresisTemprCmd cmd = HysteresisTemprRunCommand();
    TraceDC("Temperature sweep " + cmd.GetFileString() + " mode " + std::to_string(fHysteresis));
    plan = PlanTemperatureSweep(cmd, fHysteresis);
  }
  SweepPlatform_ = std::make_unique<TSweepPlatformChannel>(
      [this](double ms) { return WaitDC(ms); },
      [this](int32_t level, const std::string& text) { PostStatus(level, text); });
  Sweep_ = std::make_unique<TSweepMachine>(
      std::move(plan), *SweepPlatform_, [] { return ElapsedMilliseconds(); },
      [this](const std::string& text) { TraceDC(text); },
      [this](int32_t level, const std::string& text) { PostStatus(level, text); });
  if (!Sweep_->Start()) {
    // Refused at the first target: the magnet was not sent anywhere new.
    Sweep_.reset();
    return false;
  }
  return true;
}

bool TRunMeasure::SweepWritesPoint() {
  const TMeasurementData& d = fMeasure.fMeasureData;
  TSweepPoint point;
  point.StatusWord = d.fZntaFields2[kFieldStatusWord];
  if (IsUnset(point.StatusWord)) point.StatusWord = d.fZntaFields1[kFieldStatusWord];
  if (IsUnset(point.StatusWord)) point.StatusWord = 0;
  point.Field = Average2(d.fZntaFields2[kFieldField], d.fZntaFields1[kFieldField]);
  point.Temperature = Average2(d.fZntaFields2[kFieldTemperature], d.fZntaFields1[kFieldTemperature]);
  const TSweepDecision decision = Sweep_->OnPoint(point);
  if (decision.Failed) {
    // The platform refused the next target: the run ends at once, without "Measurement Complete.".
    PostToDCMeasureWindow(WM_OPT_MEASURE_STOPPED);
    MeasureState = 0;
    fMeasureFinished = ElapsedMilliseconds();
    SweepStop_ = true;
  }
  if (Sweep_->Done()) SweepStop_ = true;
  return decision.Write;
}

void TRunMeasure::SweepWriteFailed() {
  // Points that cannot be kept are not worth sweeping for: the sweep ends here and the field is held.
  // The run ends as a refused target ends it, so no "Measurement Complete." follows the failure.
  PostStatus(2, "Unable to write the sweep's data, measurement stopped");
  if (MeasureState.load() > 0) {
    PostToDCMeasureWindow(WM_OPT_MEASURE_STOPPED);
    MeasureState = 0;
    fMeasureFinished = ElapsedMilliseconds();
  }
  SweepStop_ = true;
}

void TRunMeasure::FillSweepProgress(TRunProgress& p) const {
  if (!Sweep_) return;
  const TMeasurementData& d = fMeasure.fMeasureData;
  TSweepPoint point;
  point.Field = Average2(d.fZntaFields2[kFieldField], d.fZntaFields1[kFieldField]);
  point.Temperature = Average2(d.fZntaFields2[kFieldTemperature], d.fZntaFields1[kFieldTemperature]);
  p.Sweep = Sweep_->Plan().Type == kSweepField ? "field sweep" : "temperature sweep";
  p.SweepDone = Sweep_->RowsWritten();
  p.SweepPlanned = Sweep_->Plan().PlannedPoints;
  p.PlatformRemainingS = Sweep_->RemainingPlatformS(point);
  p.Point = p.SweepDone;
  p.Planned = p.SweepPlanned;
  p.RemainingS = p.PlatformRemainingS;
}

void TRunMeasure::FinishSweep() {
  if (!Sweep_) return;
  const bool done = Sweep_->Done();
  const TSweepPlan& plan = Sweep_->Plan();
  if (!done && plan.Type == kSweepField) {
    TraceDC(std::string("Sweep ended in state ") + HysteresisStateName(Sweep_->State()) +
            ", holding the field");
    SweepPlatform_->HoldField(plan.SweepRate, plan.Approach);
  }
  Sweep_.reset();
  SweepPlatform_.reset();
  SweepStop_ = false;
}
