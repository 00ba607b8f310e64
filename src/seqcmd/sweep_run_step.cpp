// The sequence steps that start a field sweep ("ORV2MH") or a temperature sweep ("ORV2MT") in the DC
// run. A sweep always holds the sequence until the run ends: the run releases the step once.
#include <cmath>
#include <string>
#include <type_traits>

#include "common/unset.h"
#include "config/settings.h"
#include "files/status.h"
#include "files/trace.h"
#include "locate/sample_position.h"
#include "measure/recentre.h"
#include "measure/run_commands.h"
#include "measure/run_measure.h"
#include "measure/run_requests.h"
#include "measure/sweep_commands.h"
#include "measure/sweep_plan.h"
#include "option/holdoff.h"
#include "option/platform_access.h"
#include "platform/ui_loop.h"
#include "seqcmd/cancel_measurement.h"
#include "seqcmd/measure_run_steps.h"
#include "seqcmd/platform_limits.h"
#include "seqcmd/step_refusal.h"

namespace {

bool Positive(double v) {
  return std::isfinite(v) && v > 0;
}

bool Within(double v, double lo, double hi) {
  return std::isfinite(v) && v >= lo && v <= hi;
}

// What a field sweep needs to plan a finite list inside the magnet's range; "" when it has it.
std::string FieldSweepFault(const THysteresisFieldCmd& c) {
  if (!Positive(c.SweepRate) || !Positive(c.Duration) ||
      (c.MeasureType != 0 && c.CountChecked != 1 && !Positive(std::fabs(c.FieldIncrement))))
    return "The sweep rate, point duration and field increment must be above 0.";
  const double lo = FieldLimitMin.load(), hi = FieldLimitMax.load();
  if (!Within(c.HysHMin, lo, hi) || !Within(c.HysHo, lo, hi) || !Within(c.HysHMax, lo, hi))
    return "The sweep's fields lie outside the magnet's limits.";
  return "";
}

std::string TemperatureSweepFault(const THysteresisTemprCmd& c) {
  if (!Positive(c.SweepRate) || !Positive(c.Duration) ||
      (c.MeasureType != 0 && c.CountChecked != 1 && !Positive(std::fabs(c.TemprIncrement))))
    return "The sweep rate, point duration and temperature increment must be above 0.";
  if (!Within(c.StartTempr, TempLimitMin.load(), TempLimitMax.load()) ||
      !Within(c.EndTempr, TempLimitMin.load(), TempLimitMax.load()))
    return "The sweep's temperatures lie outside the platform's limits.";
  return "";
}

// The part every sweep step shares once its command is read and checked: the refusals, then the
// start request. `store` puts the command where the run takes it from.
// The trace numbers of a step's releases: refused before the start, previous run still going, high
// vacuum.
struct TReleaseIds {
  double Refused, Busy, HiVac;
};

template <typename Cmd, typename Store>
int32_t StartSweep(uint64_t step, TReleaseIds ids, Cmd& work, int32_t type, const std::string& fault,
                   Store store) {
  if (IsUnset(CenterPosition.load())) {
    ShowStatus(102, "The Sample must be centered before measuring.");
    ReleaseHoldoff(ids.Refused, step);
    return 0;
  }
  if (!fault.empty()) {
    ShowStatus(102, fault);
    ReleaseHoldoff(ids.Refused, step);
    return 0;
  }
  if (work.runACMeasureCommand == 1) {
    ShowStatus(102, "AC points during a sweep is not available in this version");
    ReleaseHoldoff(ids.Refused, step);
    return 0;
  }
  if (!CancelMeasurement(3)) {
    ReleaseHoldoff(ids.Busy, step);
    return 0;
  }
  if (ChamberInHiVac()) {
    PostStatus(102, "Cannot start a measurement when the chamber is in HiVac.");
    ReleaseHoldoff(ids.HiVac, step);
    return 0;
  }
  TakeSequenceDataMap(work.QmapFile, work.QmapFlags);
  // (Showing the AC measure window and locking the DC window's controls come with the windows.)
  int32_t mode = 0;
  if constexpr (std::is_same_v<Cmd, THysteresisFieldCmd>)
    mode = ChooseFieldSweepMode(work);
  else
    mode = ChooseTemperatureSweepMode(work);
  work.runRzmCommand = 1;
  Trace(kTraceSequence, "Sweep sequence command mode " + std::to_string(mode));

  // A sweep always waits for its run, which releases this step once when it ends. Everything the run
  // reads as it starts is in place before the start request.
  DCHoldoffStep = step;
  DCSequenceWaiting = true;
  SetRunCentreSettings(TRunKind::DC,
                       {work.AutoCenter > 0, work.fDeltaTime, work.fDeltaTemperature, work.fDeltaField});
  store(work);
  SetDCRunCommand(work);
  SetDCRunSweep(mode, type);
  if (!RequestDCStart()) {
    // Something else has the sample motion (the refusal is on the status line): the sweep does not
    // start and its step is let go once.
    int32_t unusedMode = 0, unusedType = 0;
    TakeDCRunSweep(unusedMode, unusedType);
    DCSequenceWaiting = false;
    DCHoldoffStep = 0;
    ReleaseHoldoff(ids.Busy, step);
    return 0;
  }
  ui::ProcessMessages();
  return 0;
}

template <typename Cmd>
void ReadStep(Cmd& work, const std::string& params) {
  work.ParseCommandString(params);
  work.DataFlags |= DefaultDataFlags.load();
  work.interactive = 0;
}

}  // namespace

int32_t RunHysFieldSeqCmd(const std::string& params) {
  const uint64_t step = CurrentHoldoffStep();
  try {
    if (RefuseStepOutOfRange(kClassHysField, params, step)) return 0;
    // Read into a copy of the working command: the fields the text omits keep the last sweep's values,
    // and the run under way keeps its own copy.
    THysteresisFieldCmd work = HysteresisFieldRunCommand();
    ReadStep(work, params);
    const std::string editor = work.GetEditorString();
    ShowStatus(0, "Starting " + editor.substr(0, editor.find("AutoCenter")));
    RefreshFieldLimits();
    return StartSweep(step, {1.6, 1.7, 1.8}, work, 1, FieldSweepFault(work),
                      [](const THysteresisFieldCmd& c) { SetHysteresisFieldRunCommand(c); });
  } catch (...) {
    if (!DCStartRequest.load()) ReleaseHoldoff(1.6, step);
  }
  return 0;
}

int32_t RunHysTemprSeqCmd(const std::string& params) {
  const uint64_t step = CurrentHoldoffStep();
  try {
    if (RefuseStepOutOfRange(kClassHysTempr, params, step)) return 0;
    ShowStatus(0, "Starting Temperature Measuring");
    THysteresisTemprCmd work = HysteresisTemprRunCommand();
    ReadStep(work, params);
    RefreshTemperatureLimits();
    return StartSweep(step, {1.9, 1.11, 1.12}, work, 2, TemperatureSweepFault(work),
                      [](const THysteresisTemprCmd& c) { SetHysteresisTemprRunCommand(c); });
  } catch (...) {
    if (!DCStartRequest.load()) ReleaseHoldoff(1.9, step);
  }
  return 0;
}
