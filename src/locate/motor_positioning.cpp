/*
 * Moves the sample on the motor. Each routine sets velocity, oscillation amplitude and current
 * limit through SDO writes, then hands each leg to MoveMotorTo, which sends a target and polls
 * until it is reached, the current shows a stall, the motor stops or a deadline passes. Touchdown
 * rests on the bottom stop to derive the centre; HomeMotor and CalibrateTravel drive to the stops
 * to measure the travel; ShutdownMotor lowers the sample before switching it off. Every loop
 * checks LocateAborted. Successful locates leave a formatted data row in gLocateRow for LocateRow.
 */
#include "locate/motor_positioning.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "bus/motor.h"
#include "bus/motor_table.h"
#include "common/clock.h"
#include "common/number_format.h"
#include "config/coil_config.h"
#include "config/motor_config.h"
#include "files/status.h"
#include "files/trace.h"
#include "locate/sample_position.h"
#include "lockin/orvx_module.h"
#include "measure/measurement_record.h"
#include "measure/run_requests.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "platform/thread.h"
#include "temperature/oven_host_state.h"

using namespace motor_param;

// Set only after a touchdown whose ramp-up wrote every current step.
std::atomic<double> LastTouchdownTime{UnsetValue};
std::atomic<double> LastTouchdownTemperature{UnsetValue};
std::atomic<double> LastTouchdownField{UnsetValue};

namespace {

std::mutex gRowLock;
std::string gLocateRow;

constexpr double kPollMs = 5;
constexpr double kLinearPollMs = 250;
constexpr double kMoveSettleMs = 200;
constexpr double kMaxMoveMs = 30000;
constexpr double kSettleBoundMs = 2000;
// The motor answers 4 while it cannot take a new origin yet.
constexpr int32_t kRedefineBusy = 4;

std::string G5(double v) {
  return Format("%.5g", v);
}

// On a failed read the value is whatever ReadSDO left in `v`, which starts at 0.
double Read(TMotor& m, int32_t param, int32_t* status = nullptr) {
  double v = 0;
  const int32_t st = m.ReadSDO(param, v);
  if (status) *status = st;
  return v;
}

// Current limit ramps: from `from` in steps of kCurrentStep every kCurrentStepMs. Returns the first
// failing status (0 when every write went through).
int32_t RampDown(TMotor& m, double from) {
  int32_t err = 0;
  double c = from;
  // Stops after kMaxCurrentSteps, once below one step, or on abort; the final write of 0 happens
  // in every case. With a step of 0.1 from 0.35 it writes 0.35, 0.25, 0.15, then 0.
  for (int32_t k = 0; k < kMaxCurrentSteps && c >= kCurrentStep && !LocateAborted(); ++k) {
    if (const int32_t st = m.SendSDO(kCurrentLimit, c); st != 0 && err == 0) err = st;
    MotorWaitMs(kCurrentStepMs);
    c -= kCurrentStep;
  }
  if (const int32_t st = m.SendSDO(kCurrentLimit, 0.0); st != 0 && err == 0) err = st;
  return err;
}

// Has no final write: the last value written is the highest step not above `to`, so callers pass a
// bound slightly above the limit to keep rounding from dropping the last step.
int32_t RampUp(TMotor& m, double from, double to) {
  int32_t err = 0;
  double c = from;
  for (int32_t k = 0; k < kMaxCurrentSteps && c <= to && !LocateAborted(); ++k) {
    if (const int32_t st = m.SendSDO(kCurrentLimit, c); st != 0 && err == 0) err = st;
    MotorWaitMs(kCurrentStepMs);
    c += kCurrentStep;
  }
  return err;
}

}  // namespace

std::string LocateRow() {
  std::lock_guard lk(gRowLock);
  return gLocateRow;
}

void SetLocateRow(const std::string& row) {
  std::lock_guard lk(gRowLock);
  gLocateRow = row;
}

bool LocateAborted() {
  return LocateAbort.load() || CurrentThreadTerminated();
}

// Distance over velocity, with a 1.5 margin plus 3 s, capped at kMaxMoveMs. Example: 20 mm at 2
// mm/s gives 10000 × 1.5 + 3000 = 18000 ms. A speed that is not positive falls back to
// TouchdownVelocity, and to the cap if that is not positive either.
double MoveTimeoutMs(double vect, double velocity) {
  const double v = velocity > 0 ? velocity : MotorCal.TouchdownVelocity;
  const double t = (v > 0 ? std::fabs(vect) * 1000.0 / v : kMaxMoveMs) * 1.5 + 3000.0;
  return std::min(t, kMaxMoveMs);
}

// Returns 6 without a motor, 1 when the motor is off or the locate was aborted, otherwise the
// status of the last SDO transfer.
int32_t MoveMotorTo(double tolerance, double direction, double target) {
  TMotor* m = Motor();
  if (m == nullptr) return 6;
  int32_t on = 0;
  m->ReadSDO(kMode, on);
  if (on == 0 || LocateAborted()) return 1;
  int32_t last = 0;
  const double actual = Read(*m, kActualPosition, &last);
  double vect = target - actual;
  // A zero direction, or one against the real displacement, is replaced by the displacement, so
  // only its sign matters afterwards.
  if (direction == 0 || (direction > 0) != (vect > 0)) direction = vect;
  const double travel = std::fabs(MotorCal.MaxTravel);
  // The clamped distance only feeds the timeout; the target is sent as given.
  vect = std::clamp(vect, -travel, travel);
  int32_t vst = 0;
  const double velocity = Read(*m, kVelocityRead, &vst);
  double timeout = MoveTimeoutMs(vect, vst == 0 ? velocity : 0);
  last = m->SendSDO(kTargetPosition, target);
  // A failed target write gives a zero timeout, so the polling ends after its first pass.
  if (last != 0) timeout = 0;
  MotorWaitMs(kMoveSettleMs);
  const double deadline = ElapsedMilliseconds() + timeout;
  // Upward, a current above the limit less the tolerance counts as a stall; downward, one below
  // minus the tolerance does.
  const double maxC = Read(*m, kCurrentLimit) - tolerance;
  const double cutC = -tolerance;
  Trace(kTraceTouchdown,
        "*UpDn = " + G5(direction) + " Timo = " + G5(timeout) + " Vect = " + G5(vect) +
            " Velo = " + G5(velocity) + " Targ = " + G5(target) + " MaxC = " + G5(maxC) +
            " CutC = " + G5(cutC) + " MSta = " + G5(on),
        false);
  // Trace only: ±1 reached, ±2 stalled, 3 stopped otherwise in current mode, 4 linear mode.
  int32_t mode = 0;
  if (MotorCal.LinearMode != 0) {
    mode = 4;
    for (;;) {
      if (LocateAborted()) return 1;
      int32_t status = 0;
      last = m->ReadSDO(kMoving, status);
      if (status == 2 || status == 0 || ElapsedMilliseconds() >= deadline) break;
      MotorWaitMs(kLinearPollMs);
    }
  } else {
    mode = 3;
    for (;;) {
      if (LocateAborted()) return 1;
      const double current = Read(*m, kCurrent, &last);
      const double position = Read(*m, kActualPosition, &last);
      Trace(kTraceTouchdown, " Posn = " + G5(position) + " Curr = " + G5(current), false);
      if (last != 0) break;
      if (direction > 0) {
        // Within 0.1 mm of the target counts as arrived.
        if (position > target - 0.1) {
          mode = 1;
          break;
        }
        if (current > maxC) {
          mode = 2;
          break;
        }
      } else {
        if (position < target + 0.1) {
          mode = -1;
          break;
        }
        if (current < cutC) {
          mode = -2;
          break;
        }
      }
      int32_t status = 0;
      last = m->ReadSDO(kMoving, status);
      if (last != 0 || status == 0 || ElapsedMilliseconds() >= deadline) break;
      MotorWaitMs(kPollMs);
    }
  }
  Trace(kTraceTouchdown, " Mode = " + std::to_string(mode), true);
  if (std::abs(mode) == 2) {
    int32_t stillOn = 0;
    m->ReadSDO(kMode, stillOn);
    // Stalled against a stop: hold where it stands instead of pushing on.
    if (stillOn != 0) last = m->SendSDO(kTargetPosition, Read(*m, kActualPosition));
  }
  // The result is only the last transfer's status, so a stop by stall or deadline with good
  // transfers returns 0.
  MotorWaitMs(kMoveSettleMs);
  return last;
}

// The period is 1050/frequency ms, clamped to 0..10000; the amplitude is polled every max(period,
// 50) ms until two reads differ by under 0.015 after at least max(10 periods, 500 ms), or 2000 ms
// pass, a read fails or the locate is aborted. Example: 10 Hz gives polls every 105 ms and a
// minimum of 1050 ms. Frequency 0 gives one 10 s wait, after which the bound ends it.
int32_t WaitMotorSettle(double frequency) {
  TMotor* m = Motor();
  if (m == nullptr) return 6;
  double period = frequency != 0 ? 1050.0 / frequency : 10000.0;
  period = std::clamp(period, 0.0, 10000.0);
  const double step = std::max(period, 50.0);
  const double minimum = std::max(10.0 * period, 500.0);
  int32_t st = 0;
  double previous = Read(*m, kAmplitude, &st);
  // A simulated motor returns after the first read without waiting.
  if (m->IsSimulated()) return st;
  const double start = ElapsedMilliseconds();
  while (!LocateAborted()) {
    MotorWaitMs(step);
    const double now = Read(*m, kAmplitude, &st);
    const double waited = ElapsedMilliseconds() - start;
    if ((std::fabs(now - previous) < 0.015 && waited >= minimum) || waited >= kSettleBoundMs || st != 0)
      break;
    previous = now;
  }
  return st;
}

int32_t Touchdown(double& center) {
  SetLocateRow("");
  // Cleared at the start so a failed touchdown never leaves an older bottom behind.
  TouchdownPosition = UnsetValue;
  if (IsUnset(CoilCal.SampleOffset)) return 1;
  TMotor* m = Motor();
  if (m == nullptr) return 6;
  const TMotorCalibration& c = MotorCal;
  m->SendSDO(kVelocity, c.TouchdownVelocity);
  m->SetAmplitude(c.TouchdownAmplitude);
  WaitMotorSettle(c.TouchdownFrequency);
  const double saved = Read(*m, kCurrentLimit);
  m->SendSDO(kCurrentLimit, c.TouchdownCurrentLimit);
  m->StartOscillate();
  // Moves first to at most 2.5 mm above the bottom at full speed, then slowly to 5 mm below, with
  // a tight 0.01 tolerance so the downward stall is caught.
  const double start = std::min(Read(*m, kActualPosition), c.MinPosition + 2.5);
  if (const int32_t r = MoveMotorTo(0.05, 0, start); r != 0) return r;
  m->SendSDO(kVelocity, c.TouchdownSlowVelocity);
  if (const int32_t r = MoveMotorTo(0.01, -1, std::min(start - 5, c.MinPosition - 5)); r != 0) return r;
  // Resting on the stop by its own weight before the position is taken.
  m->SetAmplitude(0);
  WaitMotorSettle(c.TouchdownFrequency);
  RampDown(*m, c.TouchdownCurrentLimit);
  MotorWaitMs(1000);
  if (LocateAborted()) return 1;
  int32_t st = 0;
  const double bottom = Read(*m, kActualPosition, &st);
  if (st != 0) return st;
  TouchdownPosition = bottom;
  Trace(kTraceTouchdown, "Bottom position = " + FormatG(bottom), true);
  m->SendSDO(kVelocity, c.TouchdownVelocity);
  // Ramps from 10 % of the touchdown limit before lifting off the stop, then restores the limit
  // saved before the touchdown.
  const int32_t rampError = RampUp(*m, 0.1 * c.TouchdownCurrentLimit, c.TouchdownCurrentLimit + 0.001);
  m->SendSDO(kCurrentLimit, saved);
  if (const int32_t r = MoveMotorTo(0.05, 0, bottom + 5); r != 0) return r;
  // Example: a bottom at 12 mm with SampleOffset 30 and CoilCenter 20 gives a centre of 2 mm.
  center = bottom - (CoilCal.SampleOffset - CoilCal.CoilCenter);
  BuildLocateRow(1, center);
  if (rampError == 0) {
    TFields f{};
    GetSystemData(f);
    LastTouchdownTime = CanTimeStamp();
    LastTouchdownTemperature = f[2];
    LastTouchdownField = f[3];
  }
  return 0;
}

// Drives 10 mm past MaxPosition so the move ends on the top stop, takes travel as the position
// counter minus MinPosition, stores it as MaxTravel when above 1 mm, then backs down to 2 mm below
// MaxPosition. Once a motor exists, every path ends with the measuring current limit.
int32_t HomeMotor(double& position) {
  SetLocateRow("");
  TMotor* m = Motor();
  if (m == nullptr) return 6;
  const TMotorCalibration& c = MotorCal;
  m->SetAmplitude(0);
  m->SendSDO(kVelocity, c.HomeVelocity);
  m->SendSDO(kCurrentLimit, c.HomeCurrentLimit);
  m->SetAmplitude(c.HomeAmplitude);
  WaitMotorSettle(c.HomeFrequency);
  m->StartOscillate();
  int32_t result = MoveMotorTo(0.05, +1, c.MaxPosition + 10);
  if (result == 0) {
    m->SetAmplitude(0);
    WaitMotorSettle(c.HomeFrequency);
    MotorWaitMs(500);
    int32_t st = 0;
    const double travel = Read(*m, kPositionCounter, &st) - c.MinPosition;
    if (st == 0 && travel > 1) {
      MotorCal.MaxTravel = travel;
      result = MoveMotorTo(0.05, -1, c.MaxPosition - 2);
      // Reports the centre the bottom stop would give with the same formula as Touchdown, or the
      // current centre when the sample offset is unset.
      position = !IsUnset(CoilCal.SampleOffset) ? c.MinPosition - (CoilCal.SampleOffset - CoilCal.CoilCenter)
                                                : CenterPosition.load();
    } else {
      result = st != 0 ? st : 1;
    }
  }
  m->SendSDO(kCurrentLimit, c.MeasureCurrentLimit);
  return result;
}

// Finds the bottom by driving to -10, letting the sample rest with the current ramped to zero for
// 5 s and reading the counter, then lifts 1.5 mm and oscillates up to the top stop; MaxTravel is
// top minus bottom.
int32_t CalibrateTravel(bool redefineTop) {
  TMotor* m = Motor();
  if (m == nullptr) return 6;
  TMotorCalibration& c = MotorCal;
  // A check that is cancelled measured no travel: the calibration stays as it was and the motor is
  // left still, at its measuring current.
  const TMotorCalibration before = c;
  auto cancelled = [&] {
    if (!LocateAborted()) return false;
    MotorCal = before;
    m->SetAmplitude(0);
    m->SendSDO(kCurrentLimit, before.MeasureCurrentLimit);
    return true;
  };
  m->SetAmplitude(0);
  m->SendSDO(kVelocity, c.HomeVelocity);
  m->SetAmplitude(c.HomeAmplitude);
  WaitMotorSettle(c.ScanDCfrequency);
  m->SendSDO(kCurrentLimit, c.HomeCurrentLimit);
  m->StartOscillate();
  MoveMotorTo(0.05, -1, -10);
  if (cancelled()) return kTravelCancelled;
  m->SetAmplitude(0);
  WaitMotorSettle(c.HomeFrequency);
  RampDown(*m, c.HomeCurrentLimit);
  MotorWaitMs(5000);
  if (cancelled()) return kTravelCancelled;
  const double bottom = Read(*m, kPositionCounter);
  c.MinPosition = bottom;
  MoveMotorTo(0.05, +1, bottom);
  RampUp(*m, kCurrentStep, c.HomeCurrentLimit - 0.055);
  MoveMotorTo(0.05, +1, bottom + 1.5);
  if (cancelled()) return kTravelCancelled;
  m->SetAmplitude(c.HomeAmplitude);
  WaitMotorSettle(c.HomeFrequency);
  m->StartOscillate();
  MoveMotorTo(0.05, +1, c.MaxPosition + 10);
  if (cancelled()) return kTravelCancelled;
  m->SetAmplitude(0);
  const double top = Read(*m, kPositionCounter);
  c.MaxTravel = top - bottom;
  c.MinPosition = bottom;
  // From here on the travel is measured (and a redefined top changes the motor's frame): the check
  // completes, whatever is raised meanwhile.
  if (redefineTop) {
    m->SendSDO(kMode, kMotorOn);
    MotorWaitMs(1000);
    int32_t st = 0;
    // Up to six tries, 1 s apart, while the motor answers kRedefineBusy; any other status ends the
    // tries.
    for (int32_t k = 0; k < 6; ++k) {
      MotorWaitMs(1000);
      st = m->SendSDO(kPositionCounter, c.MaxPosition);
      if (st != kRedefineBusy) break;
    }
    if (st != 0) {
      TCAN::ErrorStatus(1, Format("Cannot redefine motor top at %.3f", c.MaxPosition));
    } else {
      // The bottom was read in the old frame: the top is MaxPosition now.
      c.MinPosition = c.MaxPosition - c.MaxTravel;
    }
    m->StartOscillate();
  }
  MoveMotorTo(0.05, -1, c.MaxPosition - 2);
  m->SendSDO(kCurrentLimit, c.MeasureCurrentLimit);
  // Checked first: a travel shorter than half CoilCC returns 2 even when it is also below
  // MinTravel.
  if (c.MaxTravel < CoilCal.CoilCC / 2) return 2;
  if (c.MaxTravel < c.MinTravel) return 1;
  return 0;
}

int32_t MoveSample(double position) {
  TMotor* m = Motor();
  if (m == nullptr) return 6;
  // The upper bound is never below MinPosition; with MinPosition 5 and MaxPosition 3, every target
  // becomes 5.
  const double p =
      std::clamp(position, MotorCal.MinPosition, std::max(MotorCal.MinPosition, MotorCal.MaxPosition));
  m->SendSDO(kVelocity, MotorCal.MoveVelocity);
  return MoveMotorTo(0.05, 0, p);
}

int32_t ShutdownMotor() {
  // Cleared first so an earlier abort does not cut the lowering move short, since MoveMotorTo
  // returns at once while LocateAborted is true.
  LocateAbort = false;
  if (TORVXModule* o = OrvxModule()) o->StopMeasurement(false);
  TMotor* m = Motor();
  if (m == nullptr || m->IsSimulated() || !BusOpen()) return 0;
  MotorWaitMs(1000);
  int32_t on = 0;
  m->ReadSDO(kMode, on);
  if (on > 0) {
    if (gOption.OptionState.load() == -1) ShowStatus(-99, "Lowering and shutting off motor, please wait");
    const TMotorCalibration& c = MotorCal;
    m->SetAmplitude(0);
    WaitMotorSettle(c.TouchdownFrequency);
    m->SendSDO(kVelocity, c.TouchdownVelocity);
    m->SendSDO(kCurrentLimit, c.TouchdownCurrentLimit);
    MotorWaitMs(500);
    // Lowers by at least 75 mm below where the sample stands, so the move ends on the bottom stop.
    const double travel = std::max(c.MaxTravel, 75.0);
    MoveMotorTo(0.05, -1, Read(*m, kActualPosition) - travel);
    m->SendSDO(kMode, kMotorOff);
  }
  return 0;
}

// Builds a locate record like UpdateDatafile's, but with the centre stored, min and max set to the
// current values and measurement number 1; the row is kept for LocateRow instead of being
// appended.
void BuildLocateRow(int32_t locateType, double center) {
  TFields f{};
  GetSystemData(f);
  TRzmMeasurement rec;
  rec.fInteractive = false;
  rec.fCenter = center;
  rec.fMeasureSetup.fMeasureType = kMeasureLocate;
  rec.fMeasureSetup.fLocateType = locateType;
  TMeasurementData& d = rec.fMeasureData;
  d.fZntaFields1 = d.fZntaFields2 = f;
  d.fTime = f[0];
  d.fTemperature = gOvenHost.Active.load() ? gOvenHost.LastTemperature.load() : f[2];
  d.fField = f[3];
  d.fPosition = center;
  d.fMinTemperature = d.fMaxTemperature = d.fTemperature;
  d.fMinField = d.fMaxField = d.fField;
  d.measurementNumber = 1;
  d.fValid = true;
  std::string row;
  rec.FormatDataRow(row);
  SetLocateRow(row);
}
