#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/fields.h"
#include "measure/measurement_record.h"
#include "measure/motor_guard.h"
#include "measure/run_status.h"
#include "measure/sequence_watch.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/window.h"

class TACMeasure;
class TDCMeasureCmd;
class TSweepMachine;
class TSweepPlatform;
struct TRunProgress;
class TMotor;
class TORVXModule;

// The option's one measurement thread. It idles in short passes and carries out what the windows and
// sequence steps request through the flags of run_requests.h: an AC run (TACMeasure) or a DC run, in
// which the sample oscillates on the motor and the lock-in averages the pick-up signal, one data row
// and one raw row per point. AC and DC runs are thereby serialised; all module and motor traffic of a
// measurement happens here. The thread also stops the motor's oscillation after a long idle spell.
//
// Created with the hardware at bring-up and ended before the hardware is released (StopRunMeasure).
class TRunMeasure : public TThread {
 public:
  TRunMeasure();
  ~TRunMeasure() override;

  // Signalled by SignalRunWakeEvent: a request is picked up at once instead of at the next pass.
  // Shared with the wake hook, which may still be running when the thread object is gone.
  std::shared_ptr<TEvent> RunWakeEvent = std::make_shared<TEvent>();

 protected:
  void Execute() override;

 private:
  // One pass of the thread body.
  void Pass();
  void RunACRequest();
  void RunDCRequest();
  void MotorIdleStop();
  void HandleException(const std::string& what);

  // The DC run (dc_run.cpp).
  void SetupFromDCCommand(const TDCMeasureCmd& cmd);
  int32_t StartDC();
  void DCMeasureLoop();
  void WriteDCPoint(int32_t result, const std::string& row);
  bool MotorGuardStops();

  // One DC point and the waits of the run (dc_acquire.cpp).
  int32_t AcquireDC();
  bool IsDCCancelled();
  // True when the run was cancelled while (or before) it waited.
  bool WaitWhileDCPaused();
  int32_t WaitMotorSettled();
  // Waits `ms` of option time in steps, ending early on a cancel or the thread's end. True when cut.
  bool WaitDC(double ms);

  // Centring and recovery inside a run (dc_recovery.cpp).
  void RecentreIfDue();
  void CentreOnRequest();
  void ResetModulesAndReconnect();
  bool ModulesOffline() const;
  void MarkModulesOffline();

  // A field or temperature sweep inside the DC run (sweep_run.cpp).
  // Plans the sweep of the working sweep command and sends the platform to its first target.
  bool PrepareSweep();
  // Whether the point just taken is written; ends the run when the sweep is done or failed.
  bool SweepWritesPoint();
  void SweepWriteFailed();
  void FillSweepProgress(TRunProgress& p) const;
  // The sweep is over: one that ends before it is done leaves the field held where it is.
  void FinishSweep();

  void PostStatus(int32_t level, const std::string& text);
  void TraceDC(const std::string& text);

  // The AC run, made with the thread on the UI thread (it reads the coil defaults the bring-up sets)
  // and used only by the body.
  std::unique_ptr<TACMeasure> AC_;
  TRunStatus Status_;
  TMotorGuard Guard_;

  double fIntervalTime = 1000;  // ms between the starts of two points
  double fUpdateTimer = 0;      // when the DC window was last told of results
  int32_t fMeasureNumber = 1;
  bool fContinuous = false;
  int32_t fHysteresis = 0;
  int32_t fHysteresisType = 0;
  int32_t fDCCount = 1;
  bool fMeasurementRunning = false;
  TRzmMeasurement fMeasure;
  double fMeasureFinished = 0;  // when the last DC run ended; 0 while one runs or after the idle stop

  // State of the DC run under way.
  int32_t LastResultNumber = 0;
  int32_t LastAcquire = 0;     // the last point's result (4 when the run was cancelled between points)
  double MotorFrequency_ = 0;  // the motor's oscillation frequency as it reads back, Hz
  TFields StartFields = UnsetFields();
  TFields EndFields = UnsetFields();
  TComplex MotorAmplitudePhasor = kUnsetComplex;
  TComplex MotorAmplitudePhasor2 = kUnsetComplex;
  double RunStart = 0;        // option time of the run's start, for the progress lines
  int32_t PlannedPoints = 0;  // a counted run's points; 0 when endless
  int32_t PointsDone = 0;
  double PointStartAt = 0;  // option time the present point started
  double FirstPointAt = 0;  // option time the first point was written, and what it took (ms)
  double FirstPointTook = 0;
  TSequenceWatch Sequence_;

  std::unique_ptr<TSweepPlatform> SweepPlatform_;
  std::unique_ptr<TSweepMachine> Sweep_;
  bool SweepStop_ = false;  // the sweep ends the run after the present point
};

// Creates and starts the thread when it does not exist, and installs the wake hook. UI thread.
void StartRunMeasure();
// Tells the thread to end and joins it within `boundRealMs` of real time (long enough for a motor
// wait that runs to its end during removal plus a few bus time-outs). True when it ended (or none
// ran). When it did not end in time the thread is detached and left running: the caller must not free
// the hardware objects it may still be using. UI thread.
bool StopRunMeasure(double boundRealMs = 20000);
// The thread exists and has not ended.
bool RunMeasureActive();

// A sweep step hands its mode (1-3) and kind (1 field, 2 temperature) to the next DC start, which
// takes them (and clears them) as it sets up.
void SetDCRunSweep(int32_t mode, int32_t type);
void TakeDCRunSweep(int32_t& mode, int32_t& type);

// What the DC window shows of the last DC point. Written by the run, read by the window; one lock.
struct TLastDCPoint {
  bool Valid = false;
  int32_t MeasureNumber = 0;
  int32_t Status = 0;
  double Temperature = 0;
  double Field = 0;
  double Moment = 0;   // fMoment, emu
  double MomentQ = 0;  // fMomentQ, emu
  double MStdDev = 0;  // emu
  std::string RowText;
};
TLastDCPoint LastDCPoint();
void SetLastDCPoint(const TLastDCPoint& point);

// The DC measure window the run notifies (WM_OPT_DC_RESULTS after a point, WM_OPT_MEASURE_STOPPED
// when the run stops). Posts only; a reference to a closed window drops them. Any thread.
void SetDCMeasureWindow(TWindowRef window);
void PostToDCMeasureWindow(uint32_t msg);
