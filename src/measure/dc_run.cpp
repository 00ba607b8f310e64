// The DC magnetization run: a request taken from the working command, the set-up of motor and lock-in,
// and the loop of points that writes one data row per point.
#include <algorithm>
#include <cmath>

#include "bus/motor.h"
#include "bus/motor_table.h"
#include "common/clock.h"
#include "common/number_format.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/datafile.h"
#include "locate/motor_positioning.h"
#include "locate/sample_position.h"
#include "lockin/lockin_globals.h"
#include "lockin/orvx_module.h"
#include "lockin/orvx_module_table.h"
#include "measure/dc_frequency.h"
#include "measure/measure_globals.h"
#include "measure/min_max.h"
#include "measure/run_commands.h"
#include "measure/run_measure.h"
#include "measure/run_progress.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"
#include "option/platform_access.h"
#include "platform/window_messages.h"
#include "seqcmd/dc_measure_cmd.h"

namespace {

// A negative count is never decremented, so the count never reaches zero and the run goes on until
// something stops it.
constexpr int32_t kEndless = -9;
constexpr double kResultsNoticeMs = 500;  // an endless run tells the DC window at most this often
// Pause between stopping and restarting the lock-in after a railed point.
constexpr double kRailedRestartMs = 1000;
constexpr int32_t kLockinDCMode = 2;

// NaN on either side counts as a difference, because the test is written as not-within-tolerance;
// a tolerance of 0 flags any change.
bool Differs(double a, double b, double tolerance) {
  return !(std::fabs(a - b) <= tolerance);
}

}  // namespace

// Each pending start request gets one set-up and one point loop; a start raised during a run
// begins another run after it, and the clean-up below runs once at the end.
void TRunMeasure::RunDCRequest() {
  TORVXModule* mod = OrvxModule();
  if (mod != nullptr) {
    mod->Trace1(2);
    mod->StopMeasurement(true);
  }
  while (DCStartRequest.load() && !Terminated()) {
    // A stop raised after the start (while the module was being stopped above) ends the run before
    // its first point; the start that raised it cleared any older stop.
    if (DCStopRequest.load()) {
      DCStartRequest = false;
      PostToDCMeasureWindow(WM_OPT_MEASURE_STOPPED);
      break;
    }
    fMeasurementRunning = true;
    MeasurementThreadBusy = true;
    Sequence_.Reset();
    if (ModulesOffline()) ResetModulesAndReconnect();
    MeasureState = 1;
    DCStartRequest = false;
    fMeasureFinished = 0;
    fUpdateTimer = ElapsedMilliseconds();
    LastAcquire = 0;
    // The run works on its own copy: a step may already be editing the command for the next run.
    SetupFromDCCommand(DCRunCommand());
    // A sweep plans its targets and sends the platform to the first one before the points begin.
    if (fHysteresisType > 0 && !PrepareSweep()) {
      // LastAcquire 1 marks the refused sweep, so "Measurement Complete" is not posted below.
      LastAcquire = 1;
      break;
    }
    // A failed StartDC is only traced; the point loop still starts, and its points report the
    // failure.
    if (const int32_t r = StartDC(); r != 0) TraceDC("StartDC result " + std::to_string(r));
    if (DCStopRequest.load()) break;
    PostStatus(0, "Measuring DC Moment");
    // Points are spaced by the averaging time, but at least 1 s: 0.5 s gives 1000 ms, 3 s gives
    // 3000 ms.
    fIntervalTime = fMeasure.fMeasureSetup.fDuration > 1 ? fMeasure.fMeasureSetup.fDuration * 1000 : 1000;
    mod = OrvxModule();
    // kInitDone is 1 only for the duration of the point loop.
    if (mod != nullptr) mod->SendSDO(orvx_param::kInitDone, 1);
    DCMeasureLoop();
    mod = OrvxModule();
    if (mod != nullptr) mod->SendSDO(orvx_param::kInitDone, 0);
    FinishSweep();
  }
  FinishSweep();
  // MotorGuardStops zeroes MeasureState and posts the stop itself, so a guard stop skips this
  // block.
  if (MeasureState.load() > 0) {
    MeasureState = 0;
    PostToDCMeasureWindow(WM_OPT_MEASURE_STOPPED);
    fMeasureFinished = ElapsedMilliseconds();
    // Completion is posted only when LastAcquire is still 0 and no stop was requested: a failed,
    // cancelled or refused last point suppresses it.
    if (LastAcquire == 0 && !DCStopRequest.load()) PostStatus(0, "Measurement Complete.");
  }
  fHysteresis = 0;
  fHysteresisType = 0;
  fContinuous = false;
  // Whatever ended the run (its count, a stop, a guard error, a refusal), a sequence step that waits
  // for it is let go once, unless a new request already took over the step.
  if (!DCStartRequest.load() && DCSequenceWaiting.exchange(false)) ReleaseHoldoff(2.1, DCHoldoffStep.load());
}

void TRunMeasure::SetupFromDCCommand(const TDCMeasureCmd& cmd) {
  // Must run before the reset below, because fContinuous at the end depends on the sweep it takes;
  // the reset returns any field the command does not set to its default.
  TakeDCRunSweep(fHysteresis, fHysteresisType);
  TMeasurementSetup& s = fMeasure.fMeasureSetup;
  s = TMeasurementSetup{};
  s.fMeasureType = kMeasureDC;
  s.fDataFlags = cmd.DataFlags;
  s.fQmapFlags = cmd.QmapFlags;
  fMeasure.fCenter = CenterPosition.load();
  s.fDuration = cmd.Duration;
  s.fRepetitions = cmd.Repetitions;
  s.fFrequency = cmd.Frequency;
  s.fAmplitude = cmd.Amplitude;
  s.fAutorangeMode = cmd.AutorangeMode;
  s.fFixedGain = cmd.FixedGain;
  fMeasure.fInteractive = cmd.interactive == 1;
  // A sweep is always continuous; otherwise MeasureType 0 selects an endless run and any other
  // type a counted one.
  fContinuous = fHysteresis != 0 || cmd.MeasureType == 0;
}

// Touches motor and lock-in only as far as the setup changed; returns 0 when the module status
// afterwards is 2 or above 6, and 101 otherwise.
int32_t TRunMeasure::StartDC() {
  TORVXModule* mod = OrvxModule();
  TMotor* motor = Motor();
  if (mod == nullptr || motor == nullptr) {
    PostStatus(101, "DC measurement is not available without the motor and the measurement module");
    return 101;
  }
  const TMeasurementSetup& s = fMeasure.fMeasureSetup;
  const TDCFrequencies f = DCLockinFrequency(s.fFrequency);
  MotorFrequency_ = f.Motor;

  // Why the lock-in must be restarted, from what the module reports.
  bool restart = false;
  // Statuses -1 and 6 need no restart by themselves, 2 restarts only when the mode is not DC, and
  // 3, 4 and any other value restart.
  switch (const int32_t status = mod->GetMeasureStatus()) {
    case -1:
    case 6:
      break;
    case 2: {
      int32_t mode = 0;
      mod->GetMeasureMode(mode);
      restart = mode != kLockinDCMode;
      break;
    }
    case 3:
    case 4:
      PostStatus(2, "ORVX Lockin is railed, attempting to restart");
      restart = true;
      break;
    default:
      (void)status;
      restart = true;
      break;
  }
  bool move = false, oscillate = false;
  double position = 0;
  const double centre = CenterPosition.load();
  // An unreadable motor position forces the move, the oscillation and the restart.
  if (motor->ReadSDO(motor_param::kActualPosition, position) != 0) {
    move = oscillate = restart = true;
  } else {
    // Changes are judged against the last values set, at 0.01 tolerance; any averaging-time change
    // or a nonzero drive field restarts the lock-in, and a new lock-in frequency also
    // re-oscillates the motor.
    move = Differs(position, centre, 0.01);
    oscillate = Differs(MotorAmplitudeSet.load(), s.fAmplitude, 0.01) ||
                Differs(MotorFrequencySet.load(), f.Motor, 0.01);
    if (Differs(AveragingTimeSet.load(), s.fDuration, 0) || DriveFieldSet.load() != 0) restart = true;
    if (Differs(DriveFrequencySet.load(), f.Lockin, 0.01)) restart = oscillate = true;
  }
  // The lock-in is stopped before the motor is moved or retuned and before the lock-in is
  // reconfigured.
  if (move || oscillate || restart) mod->StopMeasurement(false);
  motor->SendSDO(motor_param::kCurrentLimit, MotorCal.MeasureCurrentLimit);
  if (move) {
    PostStatus(0, "Moving motor to " + FormatFixed(centre, 2) + " mm ...");
    motor->SendSDO(motor_param::kVelocity, MotorCal.TouchdownSlowVelocity);
    MoveMotorTo(0.05, 0, centre);
  }
  if (move || oscillate) motor->SetOscillation({.Amplitude = s.fAmplitude, .Frequency = f.Motor});
  double motorFrequency = 0;
  // An unreadable or non-positive motor frequency falls back to the requested frequency, not to
  // f.Motor; the result feeds the point data and the averaging set-up.
  if (motor->ReadSDO(motor_param::kFrequency, motorFrequency) != 0 || !(motorFrequency > 0))
    motorFrequency = s.fFrequency;
  fMeasure.fMeasureData.fMotorFrequency = motorFrequency;
  MotorFrequency_ = motorFrequency;
  if (restart) {
    mod->SetAveragingTime(
        TAveraging{.Mode = 0, .Duration = s.fDuration, .Cycles = 0, .Frequency = motorFrequency});
    mod->SetDriveField(0);
    mod->SetDriveFrequency(f.Lockin);
    mod->WriteGain(s.fAutorangeMode != 0 ? -2.0 : s.fFixedGain);
    mod->SetMeasureMode(kLockinDCMode);
    mod->StartMeasurement("run DC");
    // On real hardware the first average plus 100 ms is waited out, cut short by a cancel; the
    // zeroed result number lets AcquireDC accept the next number above 1.
    if (!mod->IsSimulated()) WaitDC(s.fDuration * 1000 + 100);
    LastResultNumber = 0;
  }
  switch (const int32_t status = mod->GetMeasureStatus()) {
    case 2:
      return 0;
    case 3:
      PostStatus(101, "Signal railed while starting measurment, measure cancelled");
      return 101;
    case 4:
      PostStatus(101, "Signal railed during measurment, measure cancelled");
      return 101;
    default:
      if (status > 6) return 0;
      PostStatus(101, "ORVX Module error, unable to start measurement code 1." + std::to_string(status) +
                          ". Try to deactivate and reactivate the Option" +
                          " It may be necessary to power cycle the ORVX module");
      return 101;
  }
}

// Each pass checks HiVac, offline modules, pause and the interval wait, recentres, then acquires,
// processes and writes one point; the loop ends on a cancel, a guard stop, a sweep stop or the
// count.
void TRunMeasure::DCMeasureLoop() {
  const TMeasurementSetup& s = fMeasure.fMeasureSetup;
  fDCCount = 1;
  TraceDC("Starting RzmMeasure - HysteresisState = NONE");
  int32_t count = kEndless;
  if (fHysteresis == 0 && !fContinuous) {
    fContinuous = true;
    // Repetitions are truncated and clamped to 1..2e9: 0 gives 1 point, 2.7 gives 2.
    count = std::max<int32_t>(1, static_cast<int32_t>(std::clamp(std::trunc(s.fRepetitions), 1.0, 2e9)));
  }
  // Endless runs report 0 planned points.
  PlannedPoints = count > 0 ? count : 0;
  PointsDone = 0;
  RunStart = ElapsedMilliseconds();
  fMeasureNumber = 1;
  StartFields = UnsetFields();
  if (TORVXModule* mod = OrvxModule()) mod->StartMeasureFlags = s.fDataFlags;
  Guard_.Restart(ElapsedMilliseconds());
  double previousStart = 0;
  bool first = true;
  for (;;) {
    if (ChamberInHiVac()) {
      PostStatus(2, "System has entered HiVac, measuring terminated.");
      break;
    }
    if (ModulesOffline()) {
      ResetModulesAndReconnect();
      StartDC();
    }
    if (WaitWhileDCPaused()) {
      LastAcquire = 4;
      break;
    }
    // From the second point on, the start waits for the previous start plus the interval: with
    // 1000 ms, a previous start at 5000 and now 5300, it waits 700 ms; an overrun waits nothing.
    if (fContinuous && !first && WaitDC(previousStart + fIntervalTime - ElapsedMilliseconds())) {
      LastAcquire = 4;
      break;
    }
    first = false;
    // Taken before recentring, so time spent recentring is counted within the interval.
    previousStart = ElapsedMilliseconds();
    PointStartAt = previousStart;
    RecentreIfDue();
    if (IsDCCancelled()) {
      LastAcquire = 4;
      break;
    }

    TFields fields = UnsetFields();
    GetSystemData(fields);
    fMeasure.ClearData();
    fMeasure.fMeasureData.fFrequency = MotorFrequency_;
    fMeasure.fMeasureData.fMotorFrequency = MotorFrequency_;
    MinMaxStart(fields[kFieldTemperature]);
    const int32_t r = AcquireDC();
    double minT = 0, maxT = 0, avgT = 0;
    MinMaxStop(minT, maxT, avgT);
    LastAcquire = r;
    TMeasurementData& d = fMeasure.fMeasureData;
    d.fValid = r == 0;
    // A failure's status is its code without the sign, e.g. -2 gives 2.
    fMeasure.fMeasureResults.fMeasureStatus = r == 0 ? 0 : std::abs(r);
    // A cancel is no communication fault; the other failures are taken as modules gone offline.
    if (r == -2 || r == -3 || r == -5) MarkModulesOffline();
    // A railed point restarts the lock-in after a 1 s pause and the loop carries on.
    if (r == -1) {
      if (TORVXModule* mod = OrvxModule()) {
        mod->StopMeasurement(false);
        WaitDC(kRailedRestartMs);
        mod->StartMeasurement("run DC railed");
      }
    }
    // An invalid point is not processed but still gets a row and a number.
    if (d.fValid) fMeasure.ProcessDC();
    if (avgT > 0) {
      d.fTemperature = avgT;
      d.fMinTemperature = minT;
      d.fMaxTemperature = maxT;
    }
    d.measurementNumber = fMeasureNumber;
    std::string row;
    fMeasure.FormatDataRow(row);
    fMeasureNumber += 1;
    WriteDCPoint(r, row);
    fMeasure.fMeasureResults.fComment.clear();
    fMeasure.fMeasureResults.fSysTemperature = UnsetValue;
    // A guard stop returns without the StopMeasurement below, since MotorGuardStops stops the
    // module itself.
    if (MotorGuardStops()) return;
    // A cancelled point ends the loop even in a counted run.
    if (r == 4 || SweepStop_) break;
    if (count > 0) --count;
    if (!(fContinuous && count != 0)) break;
  }
  if (TORVXModule* mod = OrvxModule()) mod->StopMeasurement(true);
}

// PointsDone counts only written rows; the last-point record is updated for every point, while
// progress is published only for written ones.
void TRunMeasure::WriteDCPoint(int32_t r, const std::string& row) {
  const TMeasurementData& d = fMeasure.fMeasureData;
  const TMeasurementResults& res = fMeasure.fMeasureResults;
  // A sweep decides at this point whether and how the row is written; without one every row is.
  const bool write = Sweep_ == nullptr || SweepWritesPoint();
  if (write) {
    const std::string file = CurrentDataFileName();
    if (const int32_t e = AppendDataRow(fMeasure.fInteractive ? 0 : 1, file, row); e != 0) {
      PostStatus(1, "Unable to add DC measure to datafile, I/O error " + std::to_string(e) + ", " + file);
      if (Sweep_ != nullptr) SweepWriteFailed();
    }
    ++PointsDone;
  }
  TLastDCPoint last;
  last.Valid = d.fValid;
  last.MeasureNumber = d.measurementNumber;
  last.Status = res.fMeasureStatus;
  last.Temperature = d.fTemperature;
  last.Field = d.fField;
  last.Moment = res.fMoment;
  last.MomentQ = res.fMomentQ;
  last.MStdDev = res.fMStdDev;
  last.RowText = row;
  SetLastDCPoint(last);

  const double now = ElapsedMilliseconds();
  TRunProgress p;
  p.Kind = "DC";
  p.Point = d.measurementNumber;
  p.Planned = PlannedPoints;
  p.Field = d.fField;
  p.Temperature = d.fTemperature;
  p.Moment = d.fValid ? res.fMoment : 0;
  p.Quadrature = d.fValid ? res.fMomentQ : 0;
  p.Frequency = d.fFrequency;
  p.Valid = d.fValid;
  p.Status = res.fMeasureStatus;
  p.ElapsedS = (now - RunStart) / 1000.0;
  // The first written point fixes the origin of the remaining-time estimate and the time one point
  // took.
  if (write && PointsDone == 1) {
    FirstPointAt = now;
    FirstPointTook = now - PointStartAt;
  }
  p.RemainingS = RemainingRunTimeS(PointsDone, PlannedPoints, (now - FirstPointAt) / 1000.0,
                                   fIntervalTime / 1000.0, FirstPointTook / 1000.0);
  // A sweep takes many more points than it writes: its progress lines are the written ones.
  FillSweepProgress(p);
  if (write) PublishRunProgress(p);

  // Counted runs notify the DC window after every good point; endless runs and sweeps do so at
  // most every 500 ms.
  if (r == 0 && (PlannedPoints > 0 || now - fUpdateTimer >= kResultsNoticeMs)) {
    fUpdateTimer = now;
    PostToDCMeasureWindow(WM_OPT_DC_RESULTS);
  }
}

bool TRunMeasure::MotorGuardStops() {
  std::vector<std::string> texts;
  const double now = ElapsedMilliseconds();
  const int32_t error =
      Guard_.Check(now, MotorHeatsinkTemp.load(), MotorBoardTemp.load(), gSettings.MaxSinkTemperature,
                   gSettings.MaxBoardTemperature, gSettings.ShutdownTemperatureDelay, texts);
  if (error == 0) return false;
  if (TMotor* motor = Motor()) motor->SendSDO(motor_param::kAmplitude, 0.0);
  // The zeroed set amplitude makes a later StartDC see the amplitude as changed and oscillate the
  // motor again.
  MotorAmplitudeSet = 0;
  for (const auto& t : texts) PostStatus(2, t);
  PostToDCMeasureWindow(WM_OPT_MEASURE_STOPPED);
  MeasureState = 0;
  fMeasureFinished = now;
  Guard_.Restart(now);
  if (TORVXModule* mod = OrvxModule()) mod->StopMeasurement(true);
  return true;
}
