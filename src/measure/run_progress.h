#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One line of progress per measured point, published by the AC and DC runs (measurement thread) and
// read by whoever shows progress (the bench host's `run`, a front end). Points are numbered from 1 in
// the order published since the last reset; readers ask for what came after the last number they saw.

struct TRunProgress {
  uint64_t Serial = 0;     // set by PublishRunProgress: 1, 2, 3 ... since the last reset
  std::string Kind;        // "AC" or "DC"
  int32_t Point = 0;       // point number within its run, from 1
  int32_t Planned = 0;     // points the run plans; 0 when it runs until stopped
  double Field = 0;        // Oe
  double Temperature = 0;  // K
  double Moment = 0;       // emu (AC: the in-phase moment)
  double Quadrature = 0;   // emu (AC: the out-of-phase moment; DC: the quadrature moment)
  double Drive = 0;        // AC drive amplitude, Oe (0 for DC)
  double Frequency = 0;    // AC drive frequency or DC motor frequency, Hz
  bool Valid = false;      // false for a failed point (its row is still written)
  int32_t Status = 0;      // the point's measure status code when not valid
  double ElapsedS = 0;     // option time since the run started, s
  double RemainingS = -1;  // estimated option time left, s; -1 when unknown (endless run)
  // A field or temperature sweep: "field sweep" or "temperature sweep" (empty otherwise), the rows it
  // has written of those it plans, and the platform time its remaining targets need, s (-1 unknown).
  std::string Sweep;
  int32_t SweepDone = 0;
  int32_t SweepPlanned = 0;
  double PlatformRemainingS = -1;
};

// Thread-safe. Keeps the newest 1,000 points: a reader that polls at every point or wait (the bench
// host, a front end) never falls that far behind, and the store is full within a day of runs.
void PublishRunProgress(TRunProgress progress);
// Every point with a Serial above `after`, oldest first.
std::vector<TRunProgress> RunProgressSince(uint64_t after);
// Serial of the newest point (0 when none).
uint64_t LastRunProgressSerial();
void ResetRunProgress();

// The option time a counted run still needs once `done` of its `planned` points are out, s; -1 when
// that is unknown (an endless run, no point yet). The points still to come follow at the pace seen so
// far: the average spacing from the first point to the latest (`sinceFirstS`). After the first point
// alone, at the larger of the run's planned spacing and what the first point took: the next can start
// no sooner than either.
double RemainingRunTimeS(int32_t done, int32_t planned, double sinceFirstS, double plannedSpacingS,
                         double firstPointS);

// The line the bench host prints for a point, e.g.
// "DC point 3/5  H=1000 Oe  T=300 K  m=3.072e-05 emu  elapsed 2.0 s  remaining 2.0 s"; a sweep's
// points add e.g. "  field sweep 12/61  platform 1500.0 s left".
std::string FormatRunProgress(const TRunProgress& p);
