#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "measure/sweep_plan.h"

class TSweepPlatform;

// Sweep states (HysteresisState).
enum class THysteresisState : int32_t {
  NONE = 0,
  HOMING = 1,
  WAITING = 2,
  MEASURE = 3,
  NEW_TARGET = 4,
  FINAL = 5,
  DONE = 6,
  ERROR = 7,
};
const char* HysteresisStateName(THysteresisState state);

// What the platform reported around one DC point.
struct TSweepPoint {
  double StatusWord = 0;   // the platform status word (temperature byte 0, field byte 1); 0 = none
  double Field = 0;        // Oe
  double Temperature = 0;  // K
};

// What the run does with the point it just took.
struct TSweepDecision {
  bool Write = false;   // append the point's row
  bool Failed = false;  // the platform refused the next target: the run ends now
};

// The per-point state machine of a field or temperature sweep inside the DC run: it decides whether the
// platform has reached the current target, whether the point is written, and when the platform is sent
// on. Measurement thread; one object per sweep run.
class TSweepMachine {
 public:
  using TTrace = std::function<void(const std::string&)>;
  using TPost = std::function<void(int32_t level, const std::string& text)>;
  using TClock = std::function<double()>;  // option time, ms
  TSweepMachine(TSweepPlan plan, TSweepPlatform& platform, TClock clock, TTrace trace, TPost post);

  // Sends the platform to the first target and enters HOMING. False when the platform refused.
  bool Start();
  // One DC point.
  TSweepDecision OnPoint(const TSweepPoint& point);

  THysteresisState State() const { return State_; }
  bool Done() const { return State_ == THysteresisState::DONE; }
  const TSweepPlan& Plan() const { return Plan_; }
  int32_t RowsWritten() const { return RowsWritten_; }
  // Option time, s, the platform still needs for the targets ahead (-1 when unknown).
  double RemainingPlatformS(const TSweepPoint& point) const;

  // Run state, named as the run names it; 1-based indexes.
  int32_t fActiveFieldN = 1;
  int32_t fActiveScanFieldN = 1;
  int32_t fHysteresisRepsCount = 0;
  int32_t fDCCount = 1;
  double fKeepCount = 0;
  double TargetStep = 0;
  double LastTarget = 0;
  double LastSetTime = 0;  // option time, ms

 private:
  void Enter(THysteresisState state);
  // True when the platform has settled (temperature status 1, field status 1 or 4) and any wait at the
  // target is over.
  bool Ready(int32_t tempStatus, int32_t fieldStatus);
  int32_t MeasureState(int32_t tempStatus, int32_t fieldStatus, double field);
  // Records the point at a reached target; the scan list moves past the target's own entry.
  void RecordAtTarget(TSweepDecision& d);
  void RecordAtScanFields(double present, TSweepDecision& d);
  bool SendTarget(bool first);
  // NEW_TARGET, FINAL and ERROR act at once; they never wait for a point.
  void Settle(TSweepDecision& d);
  void ResetCounters();

  TSweepPlan Plan_;
  TSweepPlatform& Platform_;
  TClock Clock_;
  TTrace Trace_;
  TPost Post_;
  THysteresisState State_ = THysteresisState::NONE;
  bool WaitStarted_ = false;
  double fStartWaiting = 0;  // option time the wait at a target began, ms
  int32_t RowsWritten_ = 0;
};
