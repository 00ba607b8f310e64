#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/window.h"

class TACRun;

// The AC susceptibility run. One object exists, owned by the measurement thread, which calls
// StartMeasure whenever an AC start is requested, so AC and DC measurements never overlap.
class TACMeasure {
 public:
  TACMeasure();
  ~TACMeasure();
  TACMeasure(const TACMeasure&) = delete;
  TACMeasure& operator=(const TACMeasure&) = delete;

  // Runs while ACStartRequest is set (measurement thread). The arguments do not change the behaviour.
  void StartMeasure(int32_t initialCount, bool reuseLast);

 private:
  std::unique_ptr<TACRun> Run_;
};

// The AC measure window the run notifies (WM_OPT_AC_SETUP when a setting starts, WM_OPT_AC_RESULTS
// after a point, WM_OPT_MEASURE_STOPPED when the run stops). Posts only; a reference to a closed window
// drops them. Any thread.
void SetACMeasureWindow(TWindowRef window);
void PostToACMeasureWindow(uint32_t msg);

// The running setting's averaging and drive, as the AC window shows them on WM_OPT_AC_SETUP. The run
// stores it just before it posts that notice; one lock.
struct TACRunningSetup {
  int32_t DurationMode = 0;  // 0 time, 1 cycles, 2 the longer of both
  double Duration = 0;       // s
  double Cycles = 0;
  double Frequency = 0;  // Hz
  double Amplitude = 0;  // Oe
  double FixedGain = 1;
};
TACRunningSetup ACRunningSetup();
void SetACRunningSetup(const TACRunningSetup& setup);

// Last gain chosen by autorange; starts at 1 (the measurement thread turns a 0 into 1 before a run).
extern std::atomic<double> LastGain;

// What the AC window shows of the last point. Written by the run, read by the window; one lock.
struct TLastACPoint {
  bool Valid = false;
  double Temperature = 0;
  double Field = 0;
  double Moment = 0;    // fACMoment
  double Phase = 0;     // fACPhase
  double MStdDev = 0;   // |fACMStdDev|
  std::string RowText;  // the point's data row
};
TLastACPoint LastACPoint();
void SetLastACPoint(const TLastACPoint& point);
