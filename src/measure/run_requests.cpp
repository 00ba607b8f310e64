/*
 * Defines the shared request and state flags, and serialises two things under locks: taking and
 * giving back the sample motion for a run, and calling the wake hook. A start takes the motion
 * first, then clears any leftover stop and raises its start flag under gRunMotionLock. It wakes
 * the thread only after that lock is released. The thread gives the token back only when no start
 * is pending and both run states are 0.
 */
#include "measure/run_requests.h"

#include <mutex>

#include "bus/motion_owner.h"
#include "files/status.h"

std::atomic<bool> ACStartRequest{false};
std::atomic<bool> ACStopRequest{false};
std::atomic<bool> ACPauseRequest{false};
std::atomic<bool> ACHoldoffPending{false};
std::atomic<int32_t> ACRunState{0};
std::atomic<bool> ACSequenceWaiting{false};
std::atomic<uint64_t> ACHoldoffStep{0};
std::atomic<bool> DCStartRequest{false};
std::atomic<bool> DCStopRequest{false};
std::atomic<bool> DCPauseRequest{false};
std::atomic<bool> DCSequenceWaiting{false};
std::atomic<uint64_t> DCHoldoffStep{0};
std::atomic<int32_t> MeasureState{0};
std::atomic<bool> MeasurementThreadBusy{false};
std::atomic<bool> CentreRequest{false};
std::atomic<int32_t> CentreRequestKind{0};
std::atomic<bool> LocateAbort{false};

namespace {
std::mutex gWakeLock;
std::function<void()> gWakeHook;
// A run's claim on the motion and its start request are raised together, and the thread's idle check
// and give-back happen together: a claim is never given back between a start's claim and its flag.
std::mutex gRunMotionLock;
// Token of the last start that took the motion; 0 once it has been given back.
uint64_t gRunMotionToken = 0;  // gRunMotionLock

bool RequestStart(TMotionTask task, std::atomic<bool>& stop, std::atomic<bool>& start) {
  {
    std::lock_guard lk(gRunMotionLock);
    const uint64_t token = TakeMotion(task);
    // A token of 0 is a refusal: no flag changes, and the refusal is posted to the status line.
    if (token == 0) {
      PostStatus(1, MotionRefusal(task));
      return false;
    }
    gRunMotionToken = token;
    // Cleared with the stop so that a cancel left from an earlier locate cannot end this run.
    LocateAbort = false;
    stop = false;
    start = true;
  }
  // Signalled outside the lock, so the woken thread's give-back check never finds gRunMotionLock
  // still held by the starter.
  SignalRunWakeEvent();
  return true;
}
}  // namespace

bool IsMeasurementRunning() {
  return MeasurementThreadBusy.load() || ACRunState.load() != 0 || MeasureState.load() != 0;
}

bool RequestACStart() {
  return RequestStart(TMotionTask::kACRun, ACStopRequest, ACStartRequest);
}

bool RequestDCStart() {
  return RequestStart(TMotionTask::kDCRun, DCStopRequest, DCStartRequest);
}

void GiveRunMotionWhenIdle() {
  std::lock_guard lk(gRunMotionLock);
  // Any pending start or non-zero state keeps the token.
  if (ACStartRequest.load() || DCStartRequest.load() || ACRunState.load() != 0 || MeasureState.load() != 0)
    return;
  GiveMotion(gRunMotionToken);
  gRunMotionToken = 0;
}

void GiveRunMotion() {
  std::lock_guard lk(gRunMotionLock);
  GiveMotion(gRunMotionToken);
  gRunMotionToken = 0;
}

void SetRunWakeHook(std::function<void()> hook) {
  std::lock_guard lk(gWakeLock);
  gWakeHook = std::move(hook);
}

void SignalRunWakeEvent() {
  // The hook is copied and called without gWakeLock, so SetRunWakeHook can replace or clear it
  // during a signal; the copy keeps its captured event alive.
  std::function<void()> hook;
  {
    std::lock_guard lk(gWakeLock);
    hook = gWakeHook;
  }
  if (hook) hook();
}

void ResetRunRequests() {
  ACStartRequest = false;
  ACStopRequest = false;
  ACPauseRequest = false;
  ACHoldoffPending = false;
  ACSequenceWaiting = false;
  ACHoldoffStep = 0;
  DCSequenceWaiting = false;
  DCHoldoffStep = 0;
  ACRunState = 0;
  DCStartRequest = false;
  DCStopRequest = false;
  DCPauseRequest = false;
  MeasureState = 0;
  MeasurementThreadBusy = false;
  CentreRequest = false;
  CentreRequestKind = 0;
  LocateAbort = false;
  SetRunWakeHook({});
  // The run's token is given back before the motion owner itself is reset.
  GiveRunMotion();
  ResetMotionOwner();
}
