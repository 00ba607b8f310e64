#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "locate/scan_fit.h"

// The centring scan: the sample is swept through the pick-up coils while the measurement module reads
// the coil signal, and the curve is fitted with the coil's ideal response. AC (2): constant speed with
// a drive field; DC (3): the motor oscillates the sample while it moves.

// Results of CenterScan.
enum : int32_t {
  kScanOk = 0,
  kScanFailed = 1,  // aborted, or the fit failed
  kScanNotMeasuring = 2,
  kScanRailed = 3,  // signal too large at the lowest gain
  kScanCancelled = 9,
};

// One scan point: time since the start (ms), position (mm), both channels (V) and how many readings
// were merged into it.
struct TScanPoint {
  double Time = 0, Position = 0;
  double I1 = 0, Q1 = 0, I2 = 0, Q2 = 0;
  double Weight = 1;
};
inline constexpr size_t kMaxScanPoints = 1024;

// Appends a reading, or merges it into the last point when its channel-1 values are the same (time and
// position become the weighted means). False when the buffer is full.
bool AddScanPoint(std::vector<TScanPoint>& points, const TScanPoint& p);

struct TScanRequest {
  int32_t Type = 3;         // 2 AC, 3 DC
  bool Interactive = true;  // AC drive from the calibration; else the sequence step's
  double Amplitude = 0;     // Oe, AC drive of a sequence step
  double Frequency = 0;     // Hz
};

struct TScanOutcome {
  int32_t Result = kScanFailed;
  double Center = 0, Offset = 0;
  TScanFit Fit;               // the chosen fit of the last pass
  bool Marginal = false;      // the centre comes from a marginal fit
  bool PreviousUsed = false;  // an overload made the scan keep the previous pass
  int32_t Passes = 0;
  double FinalGain = 1;
  std::string ScanFileName;  // empty when it could not be written
};

// Held for the length of a centring scan on whichever thread runs it (the locate thread, a window or
// wizard on the UI thread, a run's re-centring): the motor and the module are the scan's until it
// ends, so the measurement thread's idle stop waits rather than stopping the motor under it.
class TCentreScanMark {
 public:
  TCentreScanMark();
  ~TCentreScanMark();
  TCentreScanMark(const TCentreScanMark&) = delete;
  TCentreScanMark& operator=(const TCentreScanMark&) = delete;
};
bool CentreScanRunning();

// Runs a scan on the calling thread (the acquisition runs on its own worker). `center` and `offset`
// change only on success.
int32_t CenterScan(double& center, double& offset, const TScanRequest& request, TScanOutcome& outcome);

// The most sweeps one scan makes while it changes the input range.
inline constexpr int32_t kMaxScanPasses = 6;
