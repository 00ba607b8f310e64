// The AC susceptibility run: settings over the amplitude and frequency lists, points, gain and rows.
#include "measure/ac_measure.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "bus/motor.h"
#include "bus/motor_table.h"
#include "common/clock.h"
#include "common/guarded.h"
#include "common/number_format.h"
#include "common/wait.h"
#include "config/coil_config.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/current_datafile.h"
#include "files/datafile.h"
#include "files/datafile_io.h"
#include "files/status.h"
#include "files/trace.h"
#include "locate/sample_position.h"
#include "lockin/orvx_module.h"
#include "measure/ac_run.h"
#include "measure/ac_script.h"
#include "measure/offline_reset.h"
#include "measure/recentre.h"
#include "measure/run_commands.h"
#include "measure/run_progress.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "platform/thread.h"
#include "platform/window_messages.h"
#include "seqcmd/sequence_cmd.h"

// Gain carried between points and runs while autoranging; StartModule replaces any non-positive
// value with 1.
std::atomic<double> LastGain{1};

namespace {
// Guarded copies let other threads read the last point and running setup, and post to the window,
// while a run goes on.
TGuarded<TLastACPoint> gLast;
TGuarded<TWindowRef> gWindow;
TGuarded<TACRunningSetup> gSetup;

constexpr double kPauseStepMs = 25;
constexpr double kWaitStepMs = 25;
constexpr double kDriveChangeWaitMs = 250;
constexpr double kMotorStopWaitMs = 4000;
constexpr double kWindowUpdateMs = 1000;
}  // namespace

TLastACPoint LastACPoint() {
  return gLast.Get();
}

void SetLastACPoint(const TLastACPoint& point) {
  gLast.Set(point);
}

TACRunningSetup ACRunningSetup() {
  return gSetup.Get();
}

void SetACRunningSetup(const TACRunningSetup& setup) {
  gSetup.Set(setup);
}

void SetACMeasureWindow(TWindowRef window) {
  gWindow.Set(std::move(window));
}

void PostToACMeasureWindow(uint32_t msg) {
  gWindow.Get().PostMessage(msg);
}

TACMeasure::TACMeasure() : Run_(std::make_unique<TACRun>()) {}
TACMeasure::~TACMeasure() = default;

// Both arguments are ignored.
void TACMeasure::StartMeasure(int32_t, bool) {
  Run_->StartMeasure();
}

// ---------------------------------------------------------------------------------------------------

TORVXModule* TACRun::Module() const {
  return OrvxModule();
}

void TACRun::TraceAC(const std::string& text) const {
  Trace(kTraceAcSteps, text);
}

void TACRun::PostStatus(int32_t level, const std::string& text) {
  fStatus.Post(level, text);
}

bool TACRun::StopRequested() const {
  // Unlike IsCancelled, this does not check the sequence, so RunWait ends early only on a stop
  // request, option state -1 or thread termination.
  return ACStopRequest.load() || gOption.OptionState.load() == -1 || CurrentThreadTerminated();
}

bool TACRun::IsCancelled() {
  if (StopRequested()) return true;
  // A run a sequence started ends with that sequence.
  return !fMeasure.fInteractive && Sequence_.SequenceGone();
}

// Waits in slices of at most 25 ms. It returns false as soon as a stop is seen and true once the
// time is up; zero or a negative time returns true at once unless a stop is already raised.
bool TACRun::RunWait(double ms) {
  const double end = ElapsedMilliseconds() + ms;
  for (;;) {
    if (StopRequested()) return false;
    const double left = end - ElapsedMilliseconds();
    if (left <= 0) return true;
    WaitMs(std::min(left, kWaitStepMs));
  }
}

// A cancel posts the stopped message even when no pause happened; "resumed" is posted only after
// an actual pause.
void TACRun::WaitWhilePaused() {
  bool paused = false;
  while (ACPauseRequest.load() && !IsCancelled()) {
    paused = true;
    WaitMs(kPauseStepMs);
  }
  if (IsCancelled()) {
    PostToACMeasureWindow(WM_OPT_MEASURE_STOPPED);
  } else if (paused) {
    PostStatus(0, "Measuring resumed");
  }
}

void TACRun::SetupFromCommand() {
  TMeasurementSetup& s = fMeasure.fMeasureSetup;
  // Starting from a default setup means nothing from an earlier run carries over. Data flags are
  // the command's OR'd with the defaults.
  s = TMeasurementSetup{};
  s.fMeasureType = kMeasureAC;
  s.fDataFlags = fCmd.DataFlags | DefaultDataFlags.load();
  s.fQmapFlags = fCmd.QmapFlags;
  fMeasure.fCenter = CenterPosition.load();
  s.fACDurationMode = fCmd.ac_durationMode;
  s.fACDuration = fCmd.ac_duration;
  s.fCycles = fCmd.ac_cycles;
  s.fRepetitions = fCmd.Repetitions;
  s.fACFrequency = fCmd.ac_frequency;
  s.fACDriveAmplitude = fCmd.ac_amplitude;
  s.fAutorangeMode = fCmd.ac_autorangeMode;
  s.fFixedGain = fCmd.ac_fixedGain;
  fMeasure.fInteractive = fCmd.interactive == 1;
  // Sequence tracking is reset so that SequenceGone refers to the sequence of this run.
  Sequence_.Reset();
  s.fACMeasureMethod = fCmd.ac_measureMethod;
  s.nAutoNulling = fCmd.ac_Nulling;
  s.fTargetPhase = fCmd.ac_DrTargetPhase;
  const std::string file = CurrentDataFileName();
  // A missing data file only warns; rows still go to the default file.
  if (file.empty() || !datafile_io::Exists(file))
    PostStatus(1, "No datafile specified, appending to Default.");
}

void TACRun::ApplyDrive() {
  TORVXModule* m = Module();
  if (m == nullptr) return;
  const TMeasurementSetup& s = fMeasure.fMeasureSetup;
  m->SetAveragingTime(TAveraging{.Mode = s.fACDurationMode,
                                 .Duration = s.fACDuration,
                                 .Cycles = s.fCycles,
                                 .Frequency = s.fACFrequency});
  m->SetDriveField(s.fACDriveAmplitude);
  m->SetDriveFrequency(s.fACFrequency);
}

// Applies the measuring current limit and stops an oscillating motor, waiting 4 s for a real one.
// It then sets the gain, picks the current amplitude and frequency, and starts the module. Only
// fromStart resets the indexes and the sequencing order, so a restart after an offline reset
// resumes where the run was.
void TACRun::StartModule(bool fromStart) {
  TMeasurementSetup& s = fMeasure.fMeasureSetup;
  if (TMotor* motor = gOption.IsNimb() ? nullptr : Motor()) {
    motor->SendSDO(motor_param::kCurrentLimit, MotorCal.MeasureCurrentLimit);
    int32_t mode = 0;
    if (motor->ReadSDO(motor_param::kMode, mode) == 0 && mode == kMotorOscillating) {
      motor->SetAmplitude(0);
      if (!motor->IsSimulated()) RunWait(kMotorStopWaitMs);
    }
  }
  TORVXModule* m = Module();
  if (!(LastGain.load() > 0)) LastGain = 1;
  // Autorange starts from the carried gain; fixed-gain runs use the command's gain.
  fGain = s.fAutorangeMode != 0 ? LastGain.load() : s.fFixedGain;
  if (m != nullptr) m->WriteGain(fGain);
  fLastReadGain = fGain;
  // Scan type 1 (either list longer than one) decides whether PerformMultiMeasure releases the
  // step's hold itself.
  fCmd.ac_ScanType = fAmplitudes.size() > 1 || fFrequencies.size() > 1 ? 1 : 0;
  if (fromStart) {
    FrequencyFirst = fCmd.ac_sequencing != 0;
    AmplitudeIndex = FrequencyIndex = 0;
  }
  s.fACDriveAmplitude = fAmplitudes[static_cast<size_t>(AmplitudeIndex)];
  s.fACFrequency = fFrequencies[static_cast<size_t>(FrequencyIndex)];
  if (m == nullptr) return;
  ApplyDrive();
  m->SetMeasureMode(CoilCal.CalCoilModeNormal);
  // A failed start is reported and the module stopped, but the run carries on and its points then
  // fail.
  if (const int32_t r = m->StartMeasurement("AC"); r != 0) {
    PostStatus(2, "ORVX Module error, unable to start measurement code 4." + std::to_string(r) +
                      ". Try to deactivate and reactivate the Option" +
                      " It may be necessary to power cycle the ORVX module");
    m->StopMeasurement(true);
  }
}

void TACRun::RestartModule() {
  TORVXModule* m = Module();
  if (m == nullptr) return;
  if (m->StartMeasurement("AC") != 0)
    PostStatus(
        2,
        "ORVX Module error, unable to complete measurement. Try to deactivate and reactivate the Option. "
        "It may be necessary to power cycle the ORVX module");
}

// Each loop pass serves one start request with a fresh command; a start raised during a pass
// causes another pass. Every exit goes through EndRun.
void TACRun::StartMeasure() {
  while (ACStartRequest.load()) {
    ACRunState = 1;
    ACStartRequest = false;
    fUpdateTimer = ElapsedMilliseconds();
    fRunStart = fUpdateTimer;
    // The step that started this run: every release below names it, so a late one never frees a later
    // step's hold.
    fHoldoffStep = ACHoldoffStep.load();
    fSequenceWaiting = ACSequenceWaiting.exchange(false);
    // A stop raised after the start, while the thread was still stopping the module, ends the run here
    // and lets its step go; the start that raised it cleared any older stop.
    if (ACStopRequest.load()) break;
    fStatus.Reset();
    fCmd = ACRunCommand();
    // Empty lists stand for the command's single amplitude or frequency: a run never indexes an empty
    // list.
    fAmplitudes = fCmd.ScanAmplitudes.empty() ? std::vector<double>{fCmd.ac_amplitude} : fCmd.ScanAmplitudes;
    fFrequencies =
        fCmd.ScanFrequencies.empty() ? std::vector<double>{fCmd.ac_frequency} : fCmd.ScanFrequencies;
    SetupFromCommand();
    StartModule(true);
    PostStatus(0, "Measuring AC Magnetization, Drives=" + JoinNumbers(fAmplitudes) +
                      ", Frequencies=" + JoinNumbers(fFrequencies));
    PerformMultiMeasure(fMeasure.fMeasureSetup.nAutoNulling);
    if (IsCancelled()) break;
    // Another start came in while this pass ran: the step that started this pass is let go now, before
    // the next pass takes over the hold of its own step.
    if (ACStartRequest.load()) ReleaseHolds();
  }
  EndRun();
}

void TACRun::ReleaseHolds() {
  // Exactly one release for the step that started the pass, whichever path gets there first.
  if (ACHoldoffStep.load() == fHoldoffStep && ACHoldoffPending.exchange(false))
    ReleaseHoldoff(4.1, fHoldoffStep);
  // The sequence-waiting release is separate and is cleared as it is done, so it happens at most
  // once per pass.
  if (fSequenceWaiting) {
    fSequenceWaiting = false;
    ReleaseHoldoff(4.2, fHoldoffStep);
  }
}

void TACRun::EndRun() {
  // While a DC measurement runs, neither the completion message nor the window's stop is posted.
  // Holds are released only if a pass began.
  const bool dcRunning = MeasureState.load() == 1;
  if (ACRunState.load() > 0) {
    if (!dcRunning) PostStatus(0, "Measuring completed");
    fMeasureFinished = ElapsedMilliseconds();
    ReleaseHolds();
    if (!dcRunning) PostToACMeasureWindow(WM_OPT_MEASURE_STOPPED);
  }
  ACPauseRequest = false;
  ACStartRequest = false;
  ACStopRequest = false;
  // Last of all: a cancel waiting for this run sees it stopped only when nothing here can undo a
  // request raised after it.
  ACRunState = 0;
}

// Each setting measures its points and then advances the amplitude and frequency indexes. A
// continuous run loops until cancelled; the others stop once the indexes wrap. Example: 2
// amplitudes, 3 frequencies and 4 repetitions plan 24 points.
void TACRun::PerformMultiMeasure(int32_t nulling) {
  const TMeasurementSetup& s = fMeasure.fMeasureSetup;
  const bool nimb = gOption.IsNimb();
  fContinuous = fCmd.MeasureType != 1;
  fPointsPerSetting = 1;
  if (!fContinuous) {
    // Repetitions are truncated, and any count outside 1 to 999999 becomes 1.
    const double reps = std::trunc(s.fRepetitions);
    fPointsPerSetting = reps >= 1 && reps < 1e6 ? static_cast<int32_t>(reps) : 1;
  }
  fPlanned =
      fContinuous ? 0 : static_cast<int32_t>(fAmplitudes.size() * fFrequencies.size()) * fPointsPerSetting;
  fMeasureNumber = 1;
  fPointsDone = 0;
  // NIMB always nulls at least once; non-NIMB without nulling clears the coil's null instead.
  if (nulling == 0 && nimb) nulling = 1;
  fNulling = nulling;
  if (nulling <= 0 && !nimb) {
    if (TORVXModule* m = Module()) m->NullCoil(0);
  }
  // Invalidated so the first point never uses a reference from an earlier run.
  fRef.LastCalibValid = false;
  fScript = ACInitialScript(s.fACMeasureMethod, nulling, nimb);
  bool done = false;
  while (!done) {
    if (NeedsRecentre(RunCentreSettings(TRunKind::AC))) {
      Recentre("run AC TD", fMeasure.fCenter, [this] { return IsCancelled(); });
      if (IsCancelled()) return;
    }
    TraceAC(Format("AC measuring started drive=%g Oe freq=%g Hz", s.fACDriveAmplitude, s.fACFrequency));
    if (ChamberInHiVac()) {
      PostStatus(2, "System has entered HiVac, measuring terminated.");
      return;
    }
    // Offline modules are reset and then restarted without resetting the indexes.
    if (ModuleOffline.load() || MotorOffline.load()) {
      ResetOfflineModules();
      StartModule(false);
    }
    WaitWhilePaused();
    if (IsCancelled()) return;
    SetACRunningSetup(
        {s.fACDurationMode, s.fACDuration, s.fCycles, s.fACFrequency, s.fACDriveAmplitude, s.fFixedGain});
    PostToACMeasureWindow(WM_OPT_AC_SETUP);
    for (int32_t i = 0; i < fPointsPerSetting; ++i)
      if (!MeasurePoint()) return;

    const bool wrapped = AdvanceACIndexes(AmplitudeIndex, FrequencyIndex, fAmplitudes.size(),
                                          fFrequencies.size(), FrequencyFirst);
    const double amplitude = fAmplitudes[static_cast<size_t>(AmplitudeIndex)];
    const double frequency = fFrequencies[static_cast<size_t>(FrequencyIndex)];
    // A new amplitude or frequency invalidates the reference and starts over from the initial
    // script. A single-value list keeps the current script and reference.
    if (amplitude != s.fACDriveAmplitude || frequency != s.fACFrequency) {
      fMeasure.fMeasureSetup.fACDriveAmplitude = amplitude;
      fMeasure.fMeasureSetup.fACFrequency = frequency;
      fRef.LastCalibValid = false;
      ApplyDrive();
      RestartModule();
      fScript = ACInitialScript(s.fACMeasureMethod, nulling, nimb);
      RunWait(kDriveChangeWaitMs);
    }
    done = wrapped && !fContinuous;
    if (IsCancelled()) return;
  }
  // One release per held step: a scan lets its sequence go on here, and the flag then tells the end of
  // the run that it is done.
  if (fCmd.ac_ScanType == 1 && MeasureState.load() != 1 && ACHoldoffStep.load() == fHoldoffStep &&
      ACHoldoffPending.exchange(false))
    ReleaseHoldoff(4.3, fHoldoffStep);
}

// Autorange starts from the carried gain and, on a railed point, divides by 10 at most twice while
// the gain is above 1. Example: 1000 rails, then 100 rails, then 10 is measured, and its code is
// returned even if it rails again.
int32_t TACRun::AcquireWithGain() {
  TORVXModule* m = Module();
  TMeasurementSetup& s = fMeasure.fMeasureSetup;
  int32_t code = 0;
  if (s.fAutorangeMode != 0) {
    if (fGain != LastGain.load()) {
      fGain = LastGain.load();
      if (m != nullptr) {
        m->WriteGain(fGain);
        m->StartMeasurement("AC");
      }
      TraceAC("PerformMultiMeasure Switch AR to last = " + FormatG(fGain));
    }
    code = AcquireData(fScript, fMeasure.fMeasureData);
    TraceAC("PerformMultiMeasureAR err = " + std::to_string(code));
    // A railed input is tried again at a tenth of the gain, at most twice.
    for (int retry = 0; retry < 2 && code == kAcqRailed && fGain > 1 && !IsCancelled(); ++retry) {
      fGain /= 10;
      LastGain = fGain;
      if (m != nullptr) {
        m->WriteGain(fGain);
        m->StartMeasurement("AC");
      }
      TraceAC("PerformMultiMeasure Switch AR to fixed = " + FormatG(fGain));
      fMeasure.ClearData();
      code = AcquireData(fScript, fMeasure.fMeasureData);
      TraceAC("PerformMultiMeasureARFR gain= " + FormatG(fGain) + " err = " + std::to_string(code));
    }
  } else {
    fGain = s.fFixedGain;
    code = AcquireData(fScript, fMeasure.fMeasureData);
    TraceAC("PerformMultiMeasureFR gain= " + FormatG(fGain) + " err = " + std::to_string(code));
    TraceAC("MaxSig, MaxCal " + FormatG(fMeasure.fMeasureData.fMaxPickupSignal) + ", " +
            FormatG(fMeasure.fMeasureData.fMaxCalibSignal));
  }
  return code;
}

// Returns false only when cancelled, so invalid points are still written and the run goes on.
bool TACRun::MeasurePoint() {
  fMeasure.ClearData();
  const int32_t code = AcquireWithGain();
  if (code == kAcqCancelled || IsCancelled()) return false;
  TMeasurementData& d = fMeasure.fMeasureData;
  TMeasurementResults& r = fMeasure.fMeasureResults;
  if (code == kAcqOk) {
    // The script advances only after a good point; a failed point keeps the script, so the next
    // point repeats it.
    fScript = ACFollowingScript(fScript);
    d.fValid = true;
    if (CoilCal.bogusT == 1) {
      d.fTemperature = BogusTemperature;
      // Example: 8, 9, 10, then steps of 2: 12, 14.
      BogusTemperature += BogusTemperature >= 10 ? 2 : 1;
    }
    fMeasure.ProcessAC();
  } else {
    d.fValid = false;
    // Positive codes are failures too: a zero-duration three-point set is invalid data from the
    // module, a combination that came out not finite an internal error.
    const int32_t status = code == kAcqZeroDuration ? 5 : code > 0 ? 6 : std::abs(code);
    r.fMeasureStatus = status;
    PostStatus(101, MeasureStatusMessage(status));
    if (TORVXModule* m = Module()) {
      // After a failure the module is stopped, its coil null cleared, and the measurement started
      // again.
      m->StopMeasurement(false);
      m->NullCoil(0);
    }
    RestartModule();
  }
  WriteRow();
  // Autorange runs only after good points, and only in mode 1.
  if (code == kAcqOk && fMeasure.fMeasureSetup.fAutorangeMode == 1) Autorange();
  return !IsCancelled();
}

void TACRun::WriteRow() {
  TMeasurementData& d = fMeasure.fMeasureData;
  TMeasurementResults& r = fMeasure.fMeasureResults;
  // The number is set before formatting, and the counters advance for invalid rows too.
  const int32_t number = fMeasureNumber;
  d.measurementNumber = number;
  std::string row;
  fMeasure.FormatDataRow(row);
  ++fMeasureNumber;
  ++fPointsDone;
  r.fComment.clear();
  TLastACPoint last;
  last.Valid = d.fValid;
  last.Temperature = d.fTemperature;
  last.Field = d.fField;
  last.Moment = r.fACMoment;
  last.Phase = r.fACPhase;
  last.MStdDev = CAbs(r.fACMStdDev);
  last.RowText = row;
  SetLastACPoint(last);
  const std::string file = CurrentDataFileName();
  if (const int32_t e = AppendDataRow(fMeasure.fInteractive ? 0 : 1, file, row); e != 0)
    PostStatus(2, "Unable to add AC measuure to datafile, I/O error " + std::to_string(e) + ", " + file);

  TRunProgress p;
  p.Kind = "AC";
  p.Point = number;
  p.Planned = fPlanned;
  p.Field = d.fField;
  p.Temperature = d.fTemperature;
  p.Moment = d.fValid ? r.fACMomentRI.R : 0;
  p.Quadrature = d.fValid ? r.fACMomentRI.I : 0;
  p.Drive = fMeasure.fMeasureSetup.fACDriveAmplitude;
  p.Frequency = fMeasure.fMeasureSetup.fACFrequency;
  p.Valid = d.fValid;
  p.Status = r.fMeasureStatus;
  const double elapsed = ElapsedMilliseconds() - fRunStart;
  p.ElapsedS = elapsed / 1000.0;
  // Mean time per point times the points left. Example: 60 s after 3 of 10 points gives 140 s.
  // Continuous runs report -1.
  p.RemainingS = fPlanned > 0 ? elapsed / fPointsDone * std::max(0, fPlanned - fPointsDone) / 1000.0 : -1;
  PublishRunProgress(p);

  const double now = ElapsedMilliseconds();
  // Window updates are limited to one per second; a clock not past the last update also posts.
  if (now <= fUpdateTimer || now - fUpdateTimer >= kWindowUpdateMs) {
    PostToACMeasureWindow(WM_OPT_AC_RESULTS);
    fUpdateTimer = now;
  }
}

void TACRun::Autorange() {
  const TMeasurementData& d = fMeasure.fMeasureData;
  // The larger of the two maxima decides, with unset values counted as 0. A changed gain is
  // written, the measurement restarted, and the gain stored both as LastGain and as the run's
  // fixed gain.
  const double s = std::max(IsUnset(d.fMaxCalibSignal) ? 0.0 : d.fMaxCalibSignal,
                            IsUnset(d.fMaxPickupSignal) ? 0.0 : d.fMaxPickupSignal);
  TraceAC("PerformMultiMeasureAR max signal = " + FormatG(s));
  const double gain =
      NextAutorangeGain(fGain, s, gSettings.AutorangeHigh, gSettings.AutorangeLow, gSettings.AdcMaxVoltage);
  if (gain == fGain) return;
  if (TORVXModule* m = Module()) {
    m->WriteGain(gain);
    m->StartMeasurement("AC");
  }
  fGain = gain;
  LastGain = gain;
  SetACRunFixedGain(gain);
  TraceAC("PerformMultiMeasureAR set gain= " + FormatG(gain));
}
