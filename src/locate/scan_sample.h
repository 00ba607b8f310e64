#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "locate/center_scan.h"
#include "platform/thread.h"

// The acquisition of one sweep: moves the motor to the sweep end and records the module's readings
// with the motor's position, polled or from the captured process-data streams. The calling thread
// reads the points only after the thread has been joined.
class TScanSample : public TThread {
 public:
  TScanSample() = default;
  ~TScanSample() override { Shutdown(); }

  double fScanTarget = 0;    // mm
  double fScanDuration = 0;  // s, one reading
  double fStartTime = 0;     // ElapsedMilliseconds at the start
  int32_t AcDc = 3;          // 2 AC, 3 DC
  bool PdoMode = false;
  double Drive = 0, Frequency = 0;  // what a simulated module is asked for

  std::vector<TScanPoint> Points;
  std::atomic<bool> Overload{false};
  // PDO mode: 1 a motion-status read failed, 2 cancelled.
  int32_t Flags = 0;

 protected:
  void Execute() override;

 private:
  void Polled();
  int32_t AcquireScan();
  void PointsFromCapture();
};
