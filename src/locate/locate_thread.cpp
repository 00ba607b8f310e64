/*
 * Runs locate requests one at a time on a worker thread started with the first accepted request.
 * RequestLocate refuses while a measurement runs or another request is pending or running, claims
 * the motion for types that move the sample, and parks the request in gPending. The worker wakes
 * on Wake or every kPassMs, takes the request, runs RunLocateRequest, gives the motion back and
 * publishes the result through Finish. WaitForLocate blocks on gDone until gLast reaches the
 * wanted id. StopLocateThread raises the abort flag, joins the worker and releases whatever was
 * still pending.
 */
#include "locate/locate_thread.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "bus/motion_owner.h"
#include "common/clock.h"
#include "common/number_format.h"
#include "config/coil_config.h"
#include "files/current_datafile.h"
#include "files/datafile.h"
#include "files/status.h"
#include "locate/center_scan.h"
#include "locate/motor_positioning.h"
#include "locate/sample_position.h"
#include "measure/measurement_record.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"
#include "option/platform_access.h"
#include "platform/main_window_target.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/ui_loop.h"
#include "platform/window_messages.h"
#include "temperature/oven_host_state.h"

namespace {

// Longest the worker sleeps between checks of gPending when no wake arrives.
constexpr double kPassMs = 25;
// Real time: a request may be inside a bus transfer that only the library's time-out ends.
constexpr double kLocateJoinBoundRealMs = 10000;

// The destructor calls Shutdown in its body, before members such as Wake are destroyed.
class TLocate : public TThread {
 public:
  ~TLocate() override { Shutdown(); }
  TEvent Wake;

 protected:
  void Execute() override;
};

std::mutex gLocateLock;
std::condition_variable gDone;
std::optional<TLocateRequest> gPending;  // gLocateLock
uint64_t gPendingId = 0;                 // gLocateLock
uint64_t gPendingMotion = 0;             // gLocateLock: the pending request's claim on the motion
// Ids start at 1 and only grow, so 0 can mean refused and WaitForLocate can compare ids by order.
uint64_t gNextId = 1;                    // gLocateLock
bool gRunning = false;                   // gLocateLock
TLocateResult gLast;                     // gLocateLock
TCentreSettings gCentre;                 // gLocateLock
// Read and written without the lock, only from the UI thread.
TLocate* gThread = nullptr;              // UI thread

// gLast and gRunning change together under the lock, so a waiter that sees the new id also finds
// this request no longer counted by LocateBusy; the notify happens after the lock is released.
void Finish(const TLocateResult& r) {
  {
    std::lock_guard lk(gLocateLock);
    gLast = r;
    gRunning = false;
  }
  gDone.notify_all();
}

void PostCenter(double center) {
  TMessageData data;
  data.Number = center;
  PostToMainWindow(WM_OPT_CENTER, std::move(data));
}

void TLocate::Execute() {
  while (!Terminated()) {
    Wake.WaitFor(kPassMs);
    for (;;) {
      TLocateRequest req;
      TLocateResult result;
      uint64_t motion = 0;
      {
        std::lock_guard lk(gLocateLock);
        // Terminated is checked under the lock, so a stop leaves an untaken request in gPending
        // for StopLocateThread to release.
        if (!gPending || Terminated()) break;
        req = *gPending;
        result.Id = gPendingId;
        // Zeroing gPendingMotion hands the claim to this pass, so StopLocateThread cannot give
        // back a claim the worker is using.
        motion = std::exchange(gPendingMotion, 0);
        gPending.reset();
        gRunning = true;
      }
      RunLocateRequest(req, result);
      // The last motor command is behind the request: the motion is free before anyone learns it ended.
      GiveMotion(motion);
      Finish(result);
    }
  }
}

// What a request does with the sample; kNone for one that only records a centre.
TMotionTask MotionOf(int32_t type) {
  switch (type) {
    case kLocateTouchdown:
      return TMotionTask::kTouchdown;
    case kLocateAcScan:
    case kLocateDcScan:
      return TMotionTask::kScan;
    case kLocateMove:
      return TMotionTask::kMove;
    case kLocateHome:
      return TMotionTask::kHome;
    default:
      return TMotionTask::kNone;
  }
}

}  // namespace

TCentreSettings LastCentreSettings() {
  std::lock_guard lk(gLocateLock);
  return gCentre;
}

bool LocateBusy() {
  std::lock_guard lk(gLocateLock);
  return gPending.has_value() || gRunning;
}

uint64_t RequestLocate(const TLocateRequest& request) {
  // Every refusal posts its reason and lets a sequence step go, so the sequence is not held for a
  // request that never runs.
  auto refuse = [&request](const std::string& text) {
    PostStatus(1, text);
    if (request.FromSequence) ReleaseHoldoff(3.1, request.HoldoffStep);
    return uint64_t{0};
  };
  // Locate and measurement never drive the motor and the module at the same time.
  if (IsMeasurementRunning()) return refuse("Cannot locate the sample while a measurement is running");
  const TMotionTask task = MotionOf(request.Type);
  uint64_t id = 0;
  bool busy = false;
  {
    std::lock_guard lk(gLocateLock);
    busy = gPending || gRunning;
    uint64_t motion = 0;
    // TakeMotion runs only when nothing is busy and the type moves the sample; if it yields 0, id
    // stays 0 and the refusal below uses MotionRefusal's text.
    if (!busy && (task == TMotionTask::kNone || (motion = TakeMotion(task)) != 0)) {
      id = gNextId++;
      gPending = request;
      gPendingId = id;
      gPendingMotion = motion;
      // Accepted: an older cancel is not this request's, and a cancel from now on ends it, however
      // long it waits to start and between its routines.
      LocateAbort = false;
    }
  }
  if (busy) return refuse("A locate operation is already running");
  if (id == 0) return refuse(MotionRefusal(task));
  if (gThread == nullptr) {
    gThread = new TLocate();
    gThread->Start();
  }
  gThread->Wake.Set();
  return id;
}

// Example: waiting for id 5 when gLast jumps to 6 ends the loop with false and `result` holding
// request 6. The deadline is in option time, and the 10 ms real-time waits make the clock get
// rechecked even without a notify.
bool WaitForLocate(uint64_t id, double boundMs, TLocateResult& result) {
  const double deadline = ElapsedMilliseconds() + boundMs;
  std::unique_lock lk(gLocateLock);
  while (gLast.Id < id) {
    if (ElapsedMilliseconds() >= deadline) return false;
    gDone.wait_for(lk, RealDuration(10));
  }
  result = gLast;
  return gLast.Id == id;
}

bool StopLocateThread() {
  // Raised first so a running routine returns at its next LocateAborted check before the join.
  LocateAbort = true;
  TThread* t = gThread;
  gThread = nullptr;
  const bool ended = TThread::Release(t, TThread::RealTimeBound(kLocateJoinBoundRealMs));
  if (!ended) ShowStatus(2, "The locate thread did not stop");
  std::lock_guard lk(gLocateLock);
  // Only a request the worker never took is still here; its step's holdoff and its motion claim
  // are released.
  if (gPending && gPending->FromSequence) ReleaseHoldoff(3.1, gPending->HoldoffStep);
  gPending.reset();
  GiveMotion(std::exchange(gPendingMotion, 0));
  return ended;
}

// The measurement check is repeated because one may have started between acceptance and this run;
// that case gives -2.
int32_t RunLocateRequest(const TLocateRequest& req, TLocateResult& result) {
  result.Type = req.Type;
  int32_t r = 1;
  const bool scan = req.Type == kLocateAcScan || req.Type == kLocateDcScan;
  if (IsMeasurementRunning()) {
    PostStatus(1, "Cannot locate the sample while a measurement is running");
    r = -2;
  } else if (LocateAborted()) {
    // Cancelled while it waited to start: it never moves.
    PostStatus(1, scan ? "Centering scan was cancelled" : "Locate operation was cancelled");
    r = scan ? kScanCancelled : 1;
  } else {
    // Starts from the current centre and stores it back only when `centred` is set, so a failed
    // routine leaves CenterPosition as it was.
    double center = CenterPosition.load();
    bool centred = false;
    switch (req.Type) {
      case kLocateTouchdown:
        r = Touchdown(center);
        // Touchdown returns 1 both when aborted and when the sample offset is unset; the message
        // is only for the latter.
        if (r == 1 && IsUnset(CoilCal.SampleOffset)) PostStatus(1, "Touchdowns are disabled");
        centred = r == 0;
        break;
      case kLocateAcScan:
      case kLocateDcScan: {
        double offset = 0;
        TScanOutcome outcome;
        // A window's scan takes its AC drive from the calibration, a sequence step's from the
        // request.
        TScanRequest s{.Type = req.Type,
                       .Interactive = !req.FromSequence,
                       .Amplitude = req.Amplitude,
                       .Frequency = req.Frequency};
        r = CenterScan(center, offset, s, outcome);
        result.Quality = outcome.Fit.Quality;
        result.Marginal = outcome.Marginal;
        result.ScanFile = outcome.ScanFileName;
        if (r == kScanCancelled)
          PostStatus(1, "Centering scan was cancelled");
        else if (r != 0)
          PostStatus(1, "Unable to center sample");
        centred = r == 0;
        break;
      }
      case kLocateSpecify:
        center = req.Location;
        BuildLocateRow(kLocateSpecify, center);
        r = 0;
        centred = true;
        break;
      // Move and Home never set `centred`, so they change neither CenterPosition nor the data
      // file.
      case kLocateMove:
        r = MoveSample(req.Location);
        break;
      case kLocateHome: {
        double position = 0;
        r = HomeMotor(position);
        break;
      }
      default:
        r = 1;
        break;
    }
    if (centred) {
      CenterPosition = center;
      PostCenter(center);
      UpdateDatafile(req.Type, center);
    }
  }
  // Store the deltas before the notice goes out, so the window never shows the previous request's.
  {
    std::lock_guard lk(gLocateLock);
    // Stored for every request that reached this point, including failed and cancelled ones.
    gCentre = {req.AutoCenter, req.DeltaTime, req.DeltaTemperature, req.DeltaField};
  }
  PostToMainWindow(WM_OPT_LOCATE_DELTAS);
  PostStatus(0, "Locate operation complete");
  // Only the sequence step that asked is let go; a window's request holds nothing.
  if (req.FromSequence) ReleaseHoldoff(3.1, req.HoldoffStep);
  // Center and Touchdown are read after the request, so a failure reports the unchanged values.
  result.Result = r;
  result.Center = CenterPosition.load();
  result.Touchdown = TouchdownPosition.load();
  return r;
}

// Builds a locate record from the current system fields and appends it to the current data file;
// an I/O error is only posted, and 0 is returned either way. A LocateType of 7 is recorded as 2,
// any other as 3.
int32_t UpdateDatafile(int32_t LocateType, double Location) {
  TFields f{};
  GetSystemData(f);
  TRzmMeasurement rec;
  rec.fInteractive = false;
  rec.fMeasureSetup.fMeasureType = kMeasureLocate;
  rec.fMeasureSetup.fLocateType = LocateType == 7 ? 2 : 3;
  rec.fMeasureSetup.fDuration = UnsetValue;
  TMeasurementData& d = rec.fMeasureData;
  d.fZntaFields1 = d.fZntaFields2 = f;
  d.fZntaSysPres = GetPlatformPressure();
  d.fTime = f[0];
  // The oven host's last temperature replaces system field 2 while it is active.
  d.fTemperature = gOvenHost.Active.load() ? gOvenHost.LastTemperature.load() : f[2];
  d.fField = f[3];
  d.fPosition = Location;
  d.fMinTemperature = d.fMaxTemperature = d.fMinField = d.fMaxField = d.fChamberTemp = UnsetValue;
  d.measurementNumber = UnsetInt;
  rec.fMeasureResults.fMeasureStatus = UnsetInt;
  d.fValid = true;
  std::string row;
  rec.FormatDataRow(row);
  const std::string file = CurrentDataFileName();
  if (const int32_t e = AppendDataRow(1, file, row); e != 0)
    PostStatus(1, "Unable to add Locate to datafile, I/O error " + std::to_string(e) + ", " + file);
  return 0;
}
