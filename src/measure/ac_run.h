#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fields.h"
#include "measure/ac_combine.h"
#include "measure/measurement_record.h"
#include "measure/run_status.h"
#include "measure/sequence_watch.h"
#include "seqcmd/ac_measure_cmd.h"

class TORVXModule;

// The AC run's state and steps (measurement thread only). TACMeasure owns one; its parts are split
// over ac_measure.cpp (run, settings, points, gain) and ac_acquire.cpp (acquisition steps).
class TACRun {
 public:
  void StartMeasure();

  // Result codes of a point's acquisition (AcquireData).
  enum : int32_t {
    kAcqOk = 0,
    kAcqFloatingPoint = 1,  // a combination came out not finite
    kAcqZeroDuration = 3,   // the three-point scheme's bottom points share a time stamp
    kAcqCancelled = 4,
    kAcqRailed = -1,
    kAcqUnreadable = -2,
    kAcqLockinFailed = -3,
  };

 private:
  // ---- the run (ac_measure.cpp) ----
  void SetupFromCommand();
  // Motor current limit, motor oscillation off, gain, and the drive of the present setting; with
  // `fromStart` the setting goes back to the first amplitude and frequency.
  void StartModule(bool fromStart);
  void ApplyDrive();
  void PerformMultiMeasure(int32_t nulling);
  // One point of the present setting; false when the run was cancelled.
  bool MeasurePoint();
  int32_t AcquireWithGain();
  void Autorange();
  void WriteRow();
  void RestartModule();
  bool IsCancelled();
  // The cheap part of IsCancelled (no host query): stop request, removal, worker stop.
  bool StopRequested() const;
  void WaitWhilePaused();
  // Waits ms of option time; false when a stop request (or removal) ended it early.
  bool RunWait(double ms);
  void TraceAC(const std::string& text) const;
  void PostStatus(int32_t level, const std::string& text);
  void EndRun();
  // Lets go of the host sequence held for the step that started the pass (once; never another step's).
  void ReleaseHolds();

  // ---- acquisition (ac_acquire.cpp) ----
  int32_t AcquireData(const std::string& script, TMeasurementData& data);
  int32_t AcquireAcData(TMeasurementData& data, char letter);
  int32_t WaitForNewMeasure(int32_t& status);
  void MoveToPoint(char kind);
  int32_t NullBackground();
  int32_t Combine(const std::string& scheme, const std::vector<TMeasurementData>& slots, TMeasurementData& R);
  TACCombineConstants Constants() const;

  TORVXModule* Module() const;

  // The run's own copy of its command (the working command may be edited for the next step).
  TACMeasureCmd fCmd;
  std::vector<double> fAmplitudes, fFrequencies;
  TRzmMeasurement fMeasure;
  TMeasurementData mLast;
  TACReference fRef;
  TRunStatus fStatus;
  TSequenceWatch Sequence_;
  std::string fScript;
  int32_t fNulling = 0;
  int32_t AmplitudeIndex = 0, FrequencyIndex = 0;
  bool FrequencyFirst = true;
  bool fContinuous = false;
  int32_t fPointsPerSetting = 1;
  int32_t fPlanned = 0;
  int32_t fMeasureNumber = 1;
  int32_t fPointsDone = 0;
  bool fSequenceWaiting = false;
  uint64_t fHoldoffStep = 0;
  double fGain = 1;
  double fLastReadGain = 1;
  double fUpdateTimer = 0;
  double fRunStart = 0;
  double fMeasureFinished = 0;
  double BogusTemperature = 2;
  // Acquisition state of the point under way.
  double fMaxPickup = 0, fMaxCalib = 0;
  TFields fBefore{};
  bool fHaveBefore = false;
};
