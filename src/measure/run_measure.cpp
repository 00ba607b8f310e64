#include "measure/run_measure.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "bus/motion_owner.h"
#include "bus/motor.h"
#include "common/clock.h"
#include "common/guarded.h"
#include "common/wait.h"
#include "config/settings.h"
#include "files/status.h"
#include "files/trace.h"
#include "locate/center_scan.h"
#include "locate/locate_thread.h"
#include "lockin/orvx_module.h"
#include "measure/ac_measure.h"
#include "measure/measure_globals.h"
#include "measure/run_requests.h"
#include "measure/sweep_machine.h"
#include "measure/sweep_platform.h"
#include "option/holdoff.h"
#include "option/option_globals.h"
#include "platform/window_messages.h"

namespace {

constexpr double kPassMs = 25;
// However fast the option's clock runs, an idle pass lasts at least this much real time: a request
// wakes the thread at once anyway, and a fast clock must not turn the idle loop into a spin.
constexpr double kMinRealPassMs = 10;
constexpr double kMotorRestMs = 5000;

TGuarded<TLastDCPoint> gLast;
TGuarded<TWindowRef> gWindow;

std::atomic<int32_t> gSweepMode{0};
std::atomic<int32_t> gSweepType{0};

TRunMeasure* gThread = nullptr;  // UI thread

bool MotorSimulated() {
  return (gOption.SimulationMask.load() & kSimMotor) != 0;
}

}  // namespace

TLastDCPoint LastDCPoint() {
  return gLast.Get();
}

void SetLastDCPoint(const TLastDCPoint& point) {
  gLast.Set(point);
}

void SetDCMeasureWindow(TWindowRef window) {
  gWindow.Set(std::move(window));
}

void PostToDCMeasureWindow(uint32_t msg) {
  gWindow.Get().PostMessage(msg);
}

void SetDCRunSweep(int32_t mode, int32_t type) {
  gSweepMode = mode;
  gSweepType = type;
}

void TakeDCRunSweep(int32_t& mode, int32_t& type) {
  mode = gSweepMode.exchange(0);
  type = gSweepType.exchange(0);
}

TRunMeasure::TRunMeasure() : AC_(std::make_unique<TACMeasure>()) {
  fDCCount = 1;
  fMeasureFinished = 0;
  SampleOffsetPending = false;
  CentreRequest = false;
}

TRunMeasure::~TRunMeasure() {
  // The body runs on this object: it must have ended before any member goes.
  Shutdown(-1);
}

void TRunMeasure::PostStatus(int32_t level, const std::string& text) {
  Status_.Post(level, text);
}

void TRunMeasure::TraceDC(const std::string& text) {
  Trace(kTraceHysteresis, text);
}

void TRunMeasure::Execute() {
  while (!Terminated()) {
    fMeasurementRunning = false;
    MeasurementThreadBusy = false;
    const double pass = std::max(kPassMs, kMinRealPassMs * GetTimeScale());
    RunWakeEvent->WaitFor(pass);
    if (Terminated()) break;
    SampleOffsetPending = true;
    try {
      Pass();
    } catch (const std::exception& e) {
      HandleException(e.what());
    } catch (...) {
      HandleException("unknown error");
    }
    if (fMeasurementRunning) {
      // The module is left stopped after every measurement, with no drive field.
      if (TORVXModule* mod = OrvxModule()) mod->StopMeasurement(true);
    }
    // The motion stays the run's until its last motor command is behind it.
    GiveRunMotionWhenIdle();
  }
  GiveRunMotion();
  if (const uint64_t step = DCHoldoffStep.load(); DCSequenceWaiting.exchange(false) && step != 0)
    ReleaseHoldoff(2.3, step);
  MeasureState = 0;
  DCStartRequest = false;
  DCPauseRequest = false;
  DCStopRequest = false;
  MeasurementThreadBusy = false;
}

void TRunMeasure::Pass() {
  if (ACStartRequest.load()) {
    RunACRequest();
    return;
  }
  if (DCStartRequest.load()) RunDCRequest();
  MotorIdleStop();
}

void TRunMeasure::RunACRequest() {
  TORVXModule* mod = OrvxModule();
  if (mod != nullptr) mod->Trace1(1);
  fMeasurementRunning = true;
  MeasurementThreadBusy = true;
  if (LastGain.load() == 0) LastGain = 1;
  if (mod != nullptr) mod->StopMeasurement(false);
  AC_->StartMeasure(1, false);
  ACStartRequest = false;
}

void TRunMeasure::MotorIdleStop() {
  if (CentreRequest.load() || !(fMeasureFinished > 0)) return;
  if (ElapsedMilliseconds() - fMeasureFinished <= gSettings.MotorIdleTimeout) return;
  // A centring scan or a locate has the motor now (a wizard's scan, a locate step): the idle stop
  // waits for it instead of stopping the oscillation under the scan.
  if (CentreScanRunning() || LocateBusy()) return;
  // The stop drives the motor: it waits while anything else has the motion.
  const TMotionLease lease(TMotionTask::kIdleStop);
  if (!lease.Held()) return;
  // Once per run: the next idle stop waits for the next run to end.
  fMeasureFinished = 0;
  TMotor* motor = Motor();
  if (motor == nullptr || gOption.IsNimb()) return;
  // The motor is this thread's while it stops: a locate waits.
  MeasurementThreadBusy = true;
  TraceDC("Motor idle, stopping the oscillation");
  motor->SetAmplitude(0);
  WaitMotorSettled();
  if (!fContinuous && !MotorSimulated()) WaitMs(kMotorRestMs);
}

void TRunMeasure::HandleException(const std::string& what) {
  PostStatus(2, "Exception: " + what + " Unable to Measure");
  MeasureState = 0;
  PostToDCMeasureWindow(WM_OPT_MEASURE_STOPPED);
  PostStatus(2, "Measurement terminated due to error");
  try {
    // A sweep cut short this way leaves the magnet holding the field it reached.
    FinishSweep();
  } catch (...) {
  }
  try {
    if (TMotor* motor = Motor()) {
      motor->SetAmplitude(0);
      WaitMotorSettled();
    }
    if (!fContinuous && !MotorSimulated()) WaitMs(kMotorRestMs);
  } catch (...) {
  }
  // Only a hold that a run's own step took is let go, by its number. A run started from a window (or a
  // continuous step, which let its hold go at once) has step 0, and a release of step 0 would free
  // whichever step holds the sequence now: a locate, a wizard's scan, the next step.
  const uint64_t dcStep = DCHoldoffStep.load();
  if (DCSequenceWaiting.exchange(false) && dcStep != 0) ReleaseHoldoff(2.2, dcStep);
  // An AC run that failed this way is not started again at the next pass, and its step is let go.
  // Every flag is cleared, whichever of them was set.
  const bool started = ACStartRequest.exchange(false);
  const bool held = ACHoldoffPending.exchange(false);
  const bool waiting = ACSequenceWaiting.exchange(false);
  const uint64_t acStep = ACHoldoffStep.load();
  if ((started || held || waiting) && acStep != 0) ReleaseHoldoff(2.2, acStep);
  ACRunState = 0;
}

void StartRunMeasure() {
  if (gThread != nullptr) return;
  gThread = new TRunMeasure();
  std::shared_ptr<TEvent> wake = gThread->RunWakeEvent;
  SetRunWakeHook([wake] { wake->Set(); });
  gThread->Start();
}

bool StopRunMeasure(double boundRealMs) {
  TRunMeasure* t = gThread;
  gThread = nullptr;
  if (t == nullptr) return true;
  SetRunWakeHook({});
  // Every wait of the body ends on the stop request and every bus transfer on the library's own
  // time-out, so the body ends promptly; the bound is real time whatever the option's clock does.
  const bool ended = TThread::Release(t, TThread::RealTimeBound(boundRealMs));
  if (!ended) ShowStatus(2, "The measurement thread did not stop");
  return ended;
}

bool RunMeasureActive() {
  return gThread != nullptr && !gThread->Finished();
}
