#include <string>

#include "common/unset.h"
#include "files/status.h"
#include "files/trace.h"
#include "locate/sample_position.h"
#include "measure/recentre.h"
#include "measure/run_commands.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"
#include "option/platform_access.h"
#include "platform/measure_window_hooks.h"
#include "platform/ui_loop.h"
#include "seqcmd/ac_measure_cmd.h"
#include "seqcmd/cancel_measurement.h"
#include "seqcmd/measure_run_steps.h"
#include "seqcmd/step_refusal.h"

int32_t RunACSeqCmd(const std::string& params) {
  // The step this call answers for: every release below names it, so nothing released late can free
  // the hold of a later step.
  const uint64_t step = CurrentHoldoffStep();
  try {
    if (RefuseStepOutOfRange(kClassAC, params, step)) return 0;
    TACMeasureCmd probe;
    probe.ParseCommandString(params);
    if (probe.StartStop == 1) {
      Trace(kTraceSequence, "Stopping Measurement RunSeqCmd (05)");
      ShowStatus(0, "Stopping Measurement");
      if (CancelMeasurement(3)) ShowStatus(0, "Idle");
      ReleaseACWindowStart();
      DCSequenceWaiting = false;
      ReleaseHoldoff(1.23, step);
      return 0;
    }

    // The text is read into a copy of the working command, so the fields it omits keep the last run's
    // values; the copy replaces the working command only once the previous run has stopped, because
    // that run may still be reading its command until then.
    TACMeasureCmd work = ACRunCommand();
    work.ParseCommandString(params);

    if (IsUnset(CenterPosition.load())) {
      ShowStatus(102, "The Sample must be centered before measuring.");
      ReleaseHoldoff(1.24, step);
      return 0;
    }
    if (ChamberInHiVac()) {
      PostStatus(102, "Cannot start a measurement when the chamber is in HiVac.");
      ReleaseHoldoff(1.25, step);
      return 0;
    }
    if (!CancelMeasurement(3)) {
      ReleaseHoldoff(1.26, step);
      return 0;
    }

    work.ac_ScanType = 1;
    work.interactive = 0;
    TakeSequenceDataMap(work.QmapFile, work.QmapFlags);
    ShowACWindowForSequence(work);

    const bool counted = work.MeasureType != 0;
    // Who releases the hold is settled before the run can start: a counted run releases this step
    // once at its end; a continuous step releases it here and the run never does.
    ACHoldoffStep = counted ? step : 0;
    ACSequenceWaiting = counted;
    ACHoldoffPending = counted;
    if (!counted) {
      DCSequenceWaiting = false;
      ReleaseHoldoff(1.27, step);
    }
    // The run reads its centring settings as soon as it starts: they are in place before the start
    // request.
    SetRunCentreSettings(TRunKind::AC,
                         {work.AutoCenter > 0, work.fDeltaTime, work.fDeltaTemperature, work.fDeltaField});
    SetACRunCommand(work);
    if (!RequestACStart()) {
      // Something else has the sample motion (the refusal is on the status line): nothing starts. A
      // continuous step was let go above; a counted one is let go here, once.
      ACSequenceWaiting = false;
      ACHoldoffPending = false;
      ACHoldoffStep = 0;
      ReleaseACWindowStart();
      if (counted) ReleaseHoldoff(1.26, step);
      return 0;
    }
    ui::ProcessMessages();
  } catch (...) {
    // Nothing was started: the step must not hold the sequence.
    if (!ACStartRequest.load()) ReleaseHoldoff(1.28, step);
  }
  return 0;
}
