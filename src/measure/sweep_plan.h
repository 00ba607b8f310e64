#pragma once
#include <cstdint>
#include <vector>

class THysteresisFieldCmd;
class THysteresisTemprCmd;

// Sweep modes: how a sweep records its points.
enum : int32_t {
  kSweepContinuous = 1,  // points while the platform moves between turning points, thinned by KeepRatio
  kSweepScan = 2,        // one point (per repetition) as the moving platform passes each planned field
  kSweepStep = 3,        // the platform stops at every planned field, which is measured when it has settled
};

// Sweep kinds.
enum : int32_t {
  kSweepField = 1,
  kSweepTemperature = 2,
};

// What a sweep run needs of its command, taken once when the run starts. Targets and scan fields are
// 0-based here; the run's indexes into them (fActiveFieldN, fActiveScanFieldN) stay 1-based.
struct TSweepPlan {
  int32_t Mode = 0;
  int32_t Type = 0;
  std::vector<double> SweepTargets;  // where the platform is sent, in order
  std::vector<double> ScanFields;    // the fields (temperatures) recorded on the way (scan mode only)
  int32_t RepsMax = 1;               // points recorded per target or scan field
  double KeepRatio = 100;            // %, continuous mode: share of the moving points written
  double WaitTime = 0;               // s, wait at a target before it is measured
  double SweepRate = 0;              // Oe/s (field) or K/min (temperature)
  double Approach = 0;               // approach argument of the FIELD / TEMP command
  int32_t StepMode = 2;
  int32_t EndMode = 0;
  bool HasEndField = false;  // a field sweep sends its end field once done
  double EndField = 0;
  int32_t PlannedPoints = 0;  // rows the sweep is expected to write (an estimate in continuous mode)
};

// The plans of the two sweep commands in sweep mode `mode` (1..3). Both call GetNumFields.
TSweepPlan PlanFieldSweep(THysteresisFieldCmd cmd, int32_t mode);
TSweepPlan PlanTemperatureSweep(THysteresisTemprCmd cmd, int32_t mode);

// The mode a sequence step picks for a command: step to every point unless the command sweeps
// (StepMode 2), where a count cut to the sweep time, or timed points (MeasureType 0), record
// continuously. Calls GetNumFields first, so the cut is this command's and never a stale one. The field
// command's Repetitions becomes 1 when it records continuously.
int32_t ChooseFieldSweepMode(THysteresisFieldCmd& cmd);
int32_t ChooseTemperatureSweepMode(THysteresisTemprCmd& cmd);

// Option time, s, the platform still needs from `present` through the targets from the 1-based
// `activeN` on, at `rate` (per s), plus `waitS` at each target still ahead. -1 for an unusable rate.
double RemainingPlatformSeconds(const TSweepPlan& plan, int32_t activeN, double present, double ratePerS,
                                double waitS);
