#include "seqcmd/locate_run_step.h"

#include <memory>
#include <utility>

#include "bus/motion_owner.h"
#include "common/number_format.h"
#include "config/coil_config.h"
#include "config/settings.h"
#include "files/log_stamp.h"
#include "files/status.h"
#include "files/trace.h"
#include "locate/center_scan.h"
#include "locate/locate_thread.h"
#include "locate/sample_position.h"
#include "measure/recentre.h"
#include "measure/run_commands.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"
#include "option/platform_access.h"
#include "platform/main_window_target.h"
#include "platform/window_messages.h"
#include "seqcmd/dc_measure_cmd.h"
#include "seqcmd/step_refusal.h"

namespace {

std::unique_ptr<TLocateCmd> gSequenceLocate;  // UI thread

TLocateCmd& Cmd() {
  if (!gSequenceLocate) gSequenceLocate = std::make_unique<TLocateCmd>();
  return *gSequenceLocate;
}

// A running DC run takes a centring between two points when it measures on and on (a continuous
// step); a counted or AC run would have the motor taken from under it.
bool ContinuousDCRunning() {
  return MeasureState.load() != 0 && ACRunState.load() == 0 && DCRunCommand().MeasureType == 0;
}

// The centring scan of the step, run here on the UI thread (the scan pumps messages while it waits).
void ScanHere(const TLocateCmd& cmd, int32_t kind) {
  const TMotionLease lease(TMotionTask::kScan);
  if (!lease.Held()) {
    ShowStatus(1, MotionRefusal(TMotionTask::kScan));
    return;
  }
  // Accepted: an older cancel is not this scan's.
  LocateAbort = false;
  double center = CenterPosition.load();
  double offset = 0;
  TScanOutcome outcome;
  const TScanRequest request{
      .Type = kind, .Interactive = false, .Amplitude = cmd.Amplitude, .Frequency = cmd.Frequency};
  const int32_t r = CenterScan(center, offset, request, outcome);
  if (r == 0) {
    CenterPosition = center;
    TMessageData data;
    data.Number = center;
    PostToMainWindow(WM_OPT_CENTER, std::move(data));
  } else if (r == kScanCancelled) {
    ShowStatus(1, "Centering scan was cancelled");
  } else {
    ShowStatus(1, "Unable to center sample");
  }
}

}  // namespace

const TLocateCmd& SequenceLocateCmd() {
  return Cmd();
}

void ResetSequenceLocateCmd() {
  gSequenceLocate.reset();
}

int32_t RunLocateSeqCmd(const std::string& params) {
  // Every release names this step, so a release that comes late can never free a later step's hold.
  const uint64_t step = CurrentHoldoffStep();
  try {
    // The hold was set before the step was handed here: even a step that does nothing lets go of it.
    if (GetSequenceStatus() == 0 || params.empty()) {
      ReleaseHoldoff(1.12, step);
      return 0;
    }
    if (RefuseStepOutOfRange(kClassLocate, params, step)) return 0;
    TLocateCmd& cmd = Cmd();
    cmd.ParseCommandString(params);
    cmd.DataFlags |= DefaultDataFlags.load();
    const int32_t k = cmd.MeasureType;
    Trace(kTraceSequence, "Locate sequence command " + std::to_string(k));

    switch (k) {
      case kLocateTouchdown:
        if (IsUnset(CoilCal.SampleOffset)) {
          ShowStatus(0, "Touchdowns are disabled" + NowDateTimeText());
          ReleaseHoldoff(1.13, step);
          return 0;
        }
        ShowStatus(0, "Locating sample by Touchdown " + NowDateTimeText());
        break;
      case kLocateAcScan:
        if (ChamberInHiVac()) {
          ShowStatus(102, "Cannot start sample centering when the chamber is in HiVac.");
          ReleaseHoldoff(1.14, step);
          return 0;
        }
        ShowStatus(0, "Locating sample by AC Scan " + NowDateTimeText());
        break;
      case kLocateDcScan:
        ShowStatus(0, "Locating sample by DC Scan " + NowDateTimeText());
        break;
      case kLocateSpecify:
        ShowStatus(0, Format("Defining sample location at %g mm", cmd.Location));
        break;
      case kLocateMove:
        ShowStatus(0, Format("Moving sample to location %g mm", cmd.Location));
        break;
      case kLocateHome:
        ShowStatus(0, "Locating motor home position " + NowDateTimeText());
        break;
      default:
        break;
    }

    const bool scan = k == kLocateAcScan || k == kLocateDcScan;
    if (IsMeasurementRunning()) {
      // Only a scan can be done between two points of a run, and only a continuous DC run does one;
      // anything else would move the motor under the run.
      if (scan && ContinuousDCRunning()) {
        CentreRequestKind = k;
        CentreRequest = true;
        TRunCentreSettings s = RunCentreSettings(TRunKind::DC);
        s.AutoCenter = cmd.AutoCenter != 0;
        SetRunCentreSettings(TRunKind::DC, s);
        SignalRunWakeEvent();
      } else {
        ShowStatus(1, "Cannot locate the sample while a measurement is running");
      }
      ReleaseHoldoff(1.5, step);
      return 0;
    }

    if (scan) {
      if (LocateBusy()) {
        ShowStatus(1, "A locate operation is already running");
      } else {
        ScanHere(cmd, k);
      }
      ReleaseHoldoff(1.16, step);
      return 0;
    }

    // The locate thread works on a copy: a later step may rewrite the command before it gets there.
    TLocateRequest request;
    request.Type = k;
    request.Location = cmd.Location;
    request.Amplitude = cmd.Amplitude;
    request.Frequency = cmd.Frequency;
    request.FromSequence = true;
    request.HoldoffStep = step;
    request.AutoCenter = cmd.AutoCenter != 0;
    request.DeltaTime = cmd.fDeltaTime;
    request.DeltaTemperature = cmd.fDeltaTemperature;
    request.DeltaField = cmd.fDeltaField;
    // A refused request has its hold released by RequestLocate.
    RequestLocate(request);
  } catch (...) {
    ReleaseHoldoff(1.17, step);
  }
  return 0;
}
