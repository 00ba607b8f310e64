#include <cmath>
#include <string>

#include "common/unset.h"
#include "config/settings.h"
#include "files/status.h"
#include "files/trace.h"
#include "locate/sample_position.h"
#include "measure/recentre.h"
#include "measure/run_commands.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"
#include "option/platform_access.h"
#include "platform/main_window_target.h"
#include "platform/measure_window_hooks.h"
#include "platform/ui_loop.h"
#include "seqcmd/cancel_measurement.h"
#include "seqcmd/dc_measure_cmd.h"
#include "seqcmd/measure_run_steps.h"
#include "seqcmd/step_refusal.h"

int32_t RunDCSeqCmd(const std::string& params) {
  // Every release below names this step, so a late release can never free a later step's hold.
  const uint64_t step = CurrentHoldoffStep();
  try {
    if (RefuseStepOutOfRange(kClassDC, params, step)) return 0;
    Trace(kTraceSequence, "DC Measurement sequence command 1");
    TDCMeasureCmd probe;
    probe.ParseCommandString(params);
    const int32_t measureType = probe.MeasureType;
    if (probe.StartStop == 1) {
      Trace(kTraceSequence, "Stopping Measurement RunSeqCmd (03)");
      ShowStatus(0, "Stopping Measurement");
      if (CancelMeasurement(3)) ShowStatus(0, "Idle");
      ReleaseDCWindowStart();
      DCSequenceWaiting = false;
      ReleaseHoldoff(1.1, step);
      return 0;
    }
    if (!PlatformFieldReadable() && gSettings.OverrideMagnetError == 0) {
      ShowStatus(2, "No magnet field reading, cannot start the DC measurement.");
      ReleaseHoldoff(1.2, step);
      return 0;
    }
    if (IsUnset(CenterPosition.load())) {
      ShowStatus(2, "The Sample must be centered before measuring.");
      ReleaseHoldoff(1.3, step);
      return 0;
    }
    Trace(kTraceSequence, "DC Measurement sequence command 2");
    if (!CancelMeasurement(3)) {
      ReleaseHoldoff(1.4, step);
      return 0;
    }

    Trace(kTraceSequence, "DC Measurement sequence command 2a");
    // Read into a copy of the working command (fields the text omits keep the last run's values),
    // stored only now that the previous run has stopped.
    TDCMeasureCmd work = DCRunCommand();
    work.MeasureType = measureType;
    work.ParseCommandString(params);
    work.DataFlags |= DefaultDataFlags.load();
    work.interactive = 0;
    Trace(kTraceSequence, "DC Measurement sequence command 2b");
    TakeSequenceDataMap(work.QmapFile, work.QmapFlags);
    work.runRzmCommand = 1;
    work.runACMeasureCommand = 0;
    Trace(kTraceSequence, "DC Measurement sequence command 3");
    ShowDCWindowForSequence(work);
    Trace(kTraceSequence, "DC Measurement sequence command 4");
    const bool counted = measureType != 0;
    ShowStatus(0, counted ? "Running Multiple Measurements" : "Starting Continuous Measuring");
    NotifyMainWindowCaptionChanged();

    // Who releases the hold is settled before the run can start: a counted run releases this step
    // once at its end; a continuous step releases it here and the run never does.
    DCHoldoffStep = counted ? step : 0;
    DCSequenceWaiting = counted;
    // The run reads its command and centring settings as soon as it starts: both are in place before
    // the start request.
    SetRunCentreSettings(TRunKind::DC,
                         {work.AutoCenter > 0, work.fDeltaTime, work.fDeltaTemperature, work.fDeltaField});
    SetDCRunCommand(work);
    if (!RequestDCStart()) {
      // Something else has the sample motion (the refusal is on the status line): nothing starts, and
      // the step is let go once.
      DCSequenceWaiting = false;
      DCHoldoffStep = 0;
      ReleaseDCWindowStart();
      ReleaseHoldoff(1.4, step);
      return 0;
    }
    ui::ProcessMessages();
    if (!counted) ReleaseHoldoff(1.5, step);
  } catch (...) {
    if (!DCStartRequest.load()) ReleaseHoldoff(1.6, step);
  }
  return 0;
}
