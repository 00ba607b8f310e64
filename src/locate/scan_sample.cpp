/*
 * Acquires one centring sweep on its own thread. Execute picks the polled loop or the process-data
 * capture by PdoMode and clears ScanInProgress after either one. The polled loop sends the target,
 * then reads the motor position and a module result each period and stops when motion ends, on a
 * cancel, or when the sweep bound passes. The capture path turns the streams on, waits for motion
 * to end, turns them off, then pairs each channel-1 reading with a time-interpolated motor
 * position. AddScanPoint caps Points at kMaxScanPoints and merges repeated readings into one
 * weighted point.
 */
#include "locate/scan_sample.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "bus/motor.h"
#include "bus/motor_table.h"
#include "common/clock.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "locate/motor_positioning.h"
#include "lockin/lockin_globals.h"
#include "lockin/orvx_module.h"

namespace {

// A stepped simulated scan advances its target by this much per poll.
constexpr double kSimStepMm = 0.5;
constexpr double kSimPeriodMs = 10;
constexpr double kCapturePollMs = 100;
constexpr int32_t kOverloadStatus = 4;
// A sweep never takes longer than this (the slowest scan covers 75 mm at 0.1 mm/s).
constexpr double kSweepBoundMs = 15 * 60 * 1000.0;

// An overloaded reading is pinned to the ADC limit with its own sign, e.g. -0.3 with AdcMaxVoltage
// 10 gives -10.
double Rail(double v) {
  return std::copysign(gSettings.AdcMaxVoltage, v);
}

// Writes one byte to subindex 2 of the given object: AcquireScan writes 255 before the sweep and 0
// after, ignoring the status.
int32_t WriteTransmissionType(int32_t node, int32_t index, int32_t type) {
  const uint8_t b[1] = {static_cast<uint8_t>(type)};
  return TCAN::WriteSDO(node, index, 2, 1, b, 1);
}

}  // namespace

// Equal I1 and Q1 count as the same reading and are merged by weight, e.g. 10 mm and 10.4 mm, both
// weight 1, give 10.2 mm with weight 2. Returns false only when a new point would pass
// kMaxScanPoints; a merge succeeds even at the cap.
bool AddScanPoint(std::vector<TScanPoint>& points, const TScanPoint& p) {
  if (!points.empty() && points.back().I1 == p.I1 && points.back().Q1 == p.Q1) {
    TScanPoint& last = points.back();
    const double w = last.Weight + p.Weight;
    last.Time = (last.Time * last.Weight + p.Time * p.Weight) / w;
    last.Position = (last.Position * last.Weight + p.Position * p.Weight) / w;
    last.Weight = w;
    return true;
  }
  if (points.size() >= kMaxScanPoints) return false;
  points.push_back(p);
  return true;
}

void TScanSample::Execute() {
  if (PdoMode)
    Flags = AcquireScan();
  else
    Polled();
  ScanInProgress = false;
}

void TScanSample::Polled() {
  TMotor* m = Motor();
  TORVXModule* o = OrvxModule();
  if (m == nullptr || o == nullptr) return;
  const bool simulated = m->IsSimulated();
  // Only a simulated motor with an active SimScanPosition is stepped; otherwise the sweep end is
  // sent once and the motor travels there itself.
  const bool stepped = simulated && SimScanPosition.load() != kNoSimScan;
  m->SendSDO(motor_param::kTargetPosition, stepped ? SimScanPosition.load() : fScanTarget);
  // Poll period: the AC duration, or DC cycles over DC frequency, or 0.1 s if that frequency is
  // not positive; e.g. 10 cycles at 5 Hz gives 2000 ms.
  const double periodMs =
      1000.0 *
      (AcDc == 2 ? MotorCal.ScanACduration
                 : (MotorCal.ScanDCfrequency > 0 ? MotorCal.ScanDCcycles / MotorCal.ScanDCfrequency : 0.1));
  while (!Terminated() && !LocateAborted() && ElapsedMilliseconds() - fStartTime < kSweepBoundMs) {
    double position = 0;
    m->ReadSDO(motor_param::kActualPosition, position);
    TORVXDataBlock block;
    TRawMeasureResults raw;
    raw.measureType = AcDc == 2 ? 1 : 2;
    raw.pointType = AcDc == 2 ? 1 : 0;
    raw.drive = Drive;
    raw.frequency = Frequency;
    const int32_t st = o->ReadResults(block, raw);
    if (st == 0) {
      TScanPoint p;
      p.Time = ElapsedMilliseconds() - fStartTime;
      p.Position = position;
      p.I1 = block.InPhaseVoltage;
      p.Q1 = block.QuadVoltage;
      p.I2 = block.InPhaseVoltageCh2;
      p.Q2 = block.QuadVoltageCh2;
      if (block.measureStatus == kOverloadStatus) {
        Overload = true;
        p.I1 = Rail(p.I1);
        p.Q1 = Rail(p.Q1);
      }
      // At the cap a new point is dropped without a signal and the loop keeps polling.
      AddScanPoint(Points, p);
    }
    bool moving = false;
    // The loop ends after the step that passes fScanTarget, e.g. from 0 to 2 mm the targets 0.5
    // through 2 keep moving and 2.5 stops.
    if (stepped) {
      const double next = SimScanPosition.load() + kSimStepMm;
      SimScanPosition = next;
      m->SendSDO(motor_param::kTargetPosition, next);
      moving = next <= fScanTarget;
    } else {
      int32_t status = 0;
      // A failed status read counts as stopped.
      moving = m->ReadSDO(motor_param::kMoving, status) == 0 && status != 0;
    }
    if (!moving) break;
    // A simulated motor polls every 10 ms, whatever the scan period.
    if (SleepOrStop(simulated ? kSimPeriodMs : periodMs)) break;
  }
}

// Returns 1 when there is no motor; otherwise flags: 1 a motion-status read failed, 2 cancelled.
// Passing the sweep bound sets no flag.
int32_t TScanSample::AcquireScan() {
  TMotor* m = Motor();
  if (m == nullptr) return 1;
  const int32_t orvx = gBus.OrvxNode.load(), motor = gBus.MotorNode.load();
  // Capture is off and reset before the streams are enabled, and turned on before the target is
  // sent, so the sweep's first samples are kept.
  gBus.ScanCaptureOn = false;
  gBus.ResetScanCapture();
  WriteTransmissionType(orvx, 0x1801, 255);
  WriteTransmissionType(orvx, 0x1802, 255);
  WriteTransmissionType(motor, 0x1800, 255);
  gBus.ScanCaptureOn = true;
  m->SendSDO(motor_param::kTargetPosition, fScanTarget);
  int32_t flags = 0;
  TORVXModule* o = OrvxModule();
  while (ElapsedMilliseconds() - fStartTime < kSweepBoundMs) {
    if (Terminated() || LocateAborted()) {
      flags |= 2;
      break;
    }
    if (o != nullptr && o->GetMeasureStatus() == kOverloadStatus) Overload = true;
    int32_t status = 0;
    if (m->ReadSDO(motor_param::kMoving, status) != 0) {
      flags |= 1;
      break;
    }
    if (status == 0) break;
    if (SleepOrStop(kCapturePollMs)) {
      flags |= 2;
      break;
    }
  }
  // Teardown and conversion run after a cancel or a failed read too, so a partial sweep still
  // gives points.
  gBus.ScanCaptureOn = false;
  WriteTransmissionType(orvx, 0x1801, 0);
  WriteTransmissionType(orvx, 0x1802, 0);
  WriteTransmissionType(motor, 0x1800, 0);
  PointsFromCapture();
  ScanInProgress = false;
  return flags;
}

// Each channel-1 reading gets the motor position at its time (linear between the motor's samples; both
// streams carry the library's time stamps, so no offset between them).
void TScanSample::PointsFromCapture() {
  const int32_t nm = gBus.ScanMotor.Count.load(std::memory_order_acquire);
  const int32_t n1 = gBus.ScanCh1.Count.load(std::memory_order_acquire);
  const int32_t n2 = gBus.ScanCh2.Count.load(std::memory_order_acquire);
  // Without motor samples or channel-1 readings no points are added.
  if (nm == 0 || n1 == 0) return;
  const auto& mot = gBus.ScanMotor.Entries;
  const double t0 = gBus.ScanCh1.Entries[0].TimeStamp;
  // j carries over from reading to reading and only moves forward.
  int32_t j = 0;
  for (int32_t k = 0; k < n1; ++k) {
    const TScanChannelEntry& e = gBus.ScanCh1.Entries[static_cast<size_t>(k)];
    while (j + 1 < nm && mot[static_cast<size_t>(j + 1)].TimeStamp <= e.TimeStamp) ++j;
    // The motor streams its position in metres.
    double z = mot[static_cast<size_t>(j)].Position * 1000.0;
    // Between two motor samples the position is linear in time, e.g. 0.010 m at 1.0 s and 0.012 m
    // at 1.2 s give 11 mm at 1.1 s. Before the first sample or after the last, the nearest
    // sample's position stands.
    if (j + 1 < nm) {
      const TScanMotorEntry& a = mot[static_cast<size_t>(j)];
      const TScanMotorEntry& b = mot[static_cast<size_t>(j + 1)];
      if (b.TimeStamp > a.TimeStamp && e.TimeStamp >= a.TimeStamp)
        z = 1000.0 * (a.Position +
                      (b.Position - a.Position) * (e.TimeStamp - a.TimeStamp) / (b.TimeStamp - a.TimeStamp));
    }
    // Phase in degrees; amplitude 2 at 90° gives I1 ≈ 0 and Q1 = 2.
    const double phi = e.Phase * std::numbers::pi / 180.0;
    TScanPoint p;
    p.Time = (e.TimeStamp - t0) * 1000.0;
    p.Position = z;
    p.I1 = e.Amplitude * std::cos(phi);
    p.Q1 = e.Amplitude * std::sin(phi);
    // Channel 2 is paired by index, not by time; past its count I2 and Q2 keep their defaults.
    if (k < n2) {
      const TScanChannelEntry& c = gBus.ScanCh2.Entries[static_cast<size_t>(k)];
      const double phi2 = c.Phase * std::numbers::pi / 180.0;
      p.I2 = c.Amplitude * std::cos(phi2);
      p.Q2 = c.Amplitude * std::sin(phi2);
    }
    if (!AddScanPoint(Points, p)) break;
  }
}
