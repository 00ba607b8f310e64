#include "measure/run_requests.h"

#include <mutex>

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
}  // namespace

bool IsMeasurementRunning() {
  return MeasurementThreadBusy.load() || ACRunState.load() != 0 || MeasureState.load() != 0;
}

void RequestACStart() {
  ACStopRequest = false;
  ACStartRequest = true;
  SignalRunWakeEvent();
}

void RequestDCStart() {
  DCStopRequest = false;
  DCStartRequest = true;
  SignalRunWakeEvent();
}

void SetRunWakeHook(std::function<void()> hook) {
  std::lock_guard lk(gWakeLock);
  gWakeHook = std::move(hook);
}

void SignalRunWakeEvent() {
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
}
