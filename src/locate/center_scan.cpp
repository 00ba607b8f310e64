/*
 * Finds the sample's centre by sweeping the motor between two limits while the measurement module
 * reads the signal. A run holds several passes, and each pass moves back to the start, waits for
 * the module to measure and lets a TScanSample collect points until ScanInProgress turns false. It
 * then fits the in-phase and quadrature readings. Between passes the gain is raised or lowered by
 * factors of ten within 1 to 100, until a pass fits well, is loud enough, is overloaded with a
 * good fit, or the pass limit is reached. The last pass is written to the scan file and its fit
 * gives the centre and the offset. TCentreScanMark counts running scans for CentreScanRunning.
 */
#include "locate/center_scan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "bus/bus_state.h"
#include "bus/motor.h"
#include "bus/motor_table.h"
#include "common/clock.h"
#include "common/number_format.h"
#include "common/unset.h"
#include "common/wait.h"
#include "config/coil_config.h"
#include "config/install_folders.h"
#include "config/module_config.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/status.h"
#include "files/trace.h"
#include "locate/motor_positioning.h"
#include "locate/sample_position.h"
#include "locate/scan_sample.h"
#include "lockin/lockin_globals.h"
#include "lockin/orvx_module.h"
#include "measure/run_requests.h"

namespace {

// Gain steps are 1, 10 and 100; raising the gain stops at this value.
constexpr double kHighestGain = 100;
// A pass whose largest reading magnitude reaches this value is accepted even with a poor fit.
constexpr double kPeakAccept = 0.2;  // V
// 100 polls of 100 ms: the module gets about 10 s to report measuring before a pass gives up.
constexpr int32_t kStartPolls = 100;
constexpr double kStartPollMs = 100;
constexpr double kScanJoinBoundMs = 10000;

std::string RangeText(double gain) {
  // A higher gain means a smaller range: gain 1 gives "100", 10 gives "10", 100 gives "1".
  return gain >= 100 ? "1" : gain >= 10 ? "10" : "100";
}

// One sweep: raw points, both channel fits and the chosen fit, the readings handed to the fits,
// the overload flag, the peak magnitude and the gain it ran at.
struct TPass {
  std::vector<TScanPoint> Points;
  TScanFit FitR, FitI, Chosen;
  std::vector<double> InPhase, Quad;  // shifted readings
  bool UsingI = false;
  bool Overload = false;
  double Peak = 0;
  double Gain = 1;
};

// Appends to InPhase and Quad, so it must run once on a freshly reset pass. Peak is the largest
// hypot(I1, Q1); I1 0.12 with Q1 0.16 gives 0.2, which meets kPeakAccept.
void FitPass(TPass& pass, int32_t type, double estimate) {
  std::vector<double> x;
  for (const TScanPoint& p : pass.Points) {
    x.push_back(p.Position);
    pass.InPhase.push_back(p.I1);
    pass.Quad.push_back(p.Q1);
    pass.Peak = std::max(pass.Peak, std::hypot(p.I1, p.Q1));
  }
  const TFitLimits limits{gSettings.MarginalChiSquare, gSettings.FailureChiSquare};
  pass.FitR = FitScanCenter(x, type, pass.InPhase, estimate, limits);
  pass.FitI = FitScanCenter(x, type, pass.Quad, estimate, limits);
  // The fit with the lower State wins. When the States are equal, the one with the larger
  // amplitude magnitude wins, with R kept on a full tie.
  pass.UsingI =
      pass.FitI.State < pass.FitR.State ||
      (pass.FitI.State == pass.FitR.State && std::fabs(pass.FitI.Amplitude) > std::fabs(pass.FitR.Amplitude));
  pass.Chosen = pass.UsingI ? pass.FitI : pass.FitR;
  Trace(kTraceAcSteps, pass.UsingI ? "Using I " : "Using R ");
  Trace(kTraceAcSteps, Format("StateR = %d StateI = %d Chi2R = %g Chi2I = %g AmpR = %g AmpI = %g",
                              pass.FitR.State, pass.FitI.State, pass.FitR.Quality, pass.FitI.Quality,
                              pass.FitR.Amplitude, pass.FitI.Amplitude));
}

// The scan file, written whole through a temporary file: the last scan of its kind.
std::string WriteScanFile(const TPass& pass, int32_t type) {
  const std::filesystem::path name =
      gPaths.LogFilesFolder / (type == 2 ? "ScanDataAC.dat" : "ScanDataDC.dat");
  std::filesystem::path tmp = name;
  tmp += ".tmp";
  // The log folder may not exist yet when the first scan of an installation ends.
  std::error_code made;
  // The error is ignored here; if the folder cannot be made, opening the temporary file fails and
  // an empty name is returned.
  std::filesystem::create_directories(gPaths.LogFilesFolder, made);
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return {};
    f << "[Header]\r\n" << (type == 2 ? "TITLE,Scan AC data" : "TITLE,Scan DC data") << "\r\n[Data]\r\n";
    f << "Time(sec),dt(sec),Position(mm),Ideal(emu),M.in(emu),M.quad(emu),V.in(mV),V.quad(mV),V2.in(mV),"
         "V2.quad(mV),Z.in(mm),Z.quad(mm),Gain,Chi2\r\n";
    // The Ideal column is filled only when the chosen curve has one value per point; otherwise it
    // stays empty and the commas keep the columns aligned.
    const bool ideal = pass.Chosen.Curve.size() == pass.Points.size();
    for (size_t k = 0; k < pass.Points.size(); ++k) {
      const TScanPoint& p = pass.Points[k];
      // Times are in milliseconds: points at 1250 and 1500 ms give dt 0.25 s, and the first row's
      // dt is 0.
      const double dt = k == 0 ? 0 : (p.Time - pass.Points[k - 1].Time) / 1000.0;
      // A pass that ended on overload before fitting has no shifted readings, so the raw I1 and Q1
      // are written instead.
      const double mIn = k < pass.InPhase.size() ? pass.InPhase[k] : p.I1;
      const double mQuad = k < pass.Quad.size() ? pass.Quad[k] : p.Q1;
      std::string row = Format("%g,%g,%g,", p.Time / 1000.0, dt, p.Position);
      if (ideal) row += Format("%g", pass.Chosen.Curve[k]);
      row += Format(",%g,%g,%g,%g,%g,%g,%g,%g,%g,%g", mIn, mQuad, 1000 * p.I1, 1000 * p.Q1, 1000 * p.I2,
                    1000 * p.Q2, pass.FitR.Center, pass.FitI.Center, pass.Gain, pass.Chosen.Quality);
      f << row << "\r\n";
    }
    f.flush();
    // Checks the stream after the flush, so a write error from any row removes the temporary file.
    if (!f) {
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      return {};
    }
  }
  std::error_code ec;
  // The rename replaces the previous scan file of the same kind. On failure the temporary file is
  // removed and an empty name is returned.
  std::filesystem::rename(tmp, name, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return {};
  }
  return name.string();
}

// Module set-up of one scan kind.
struct TScanSetup {
  double Drive = 0, Frequency = 0, Averaging = 0;
};

}  // namespace

namespace {
std::atomic<int32_t> gScansRunning{0};
}  // namespace

TCentreScanMark::TCentreScanMark() {
  // A counter rather than a flag, so overlapping scans keep CentreScanRunning true until the last
  // mark is destroyed.
  ++gScansRunning;
}

TCentreScanMark::~TCentreScanMark() {
  --gScansRunning;
}

bool CentreScanRunning() {
  return gScansRunning.load() > 0;
}

int32_t CenterScan(double& center, double& offset, const TScanRequest& request, TScanOutcome& outcome) {
  const TCentreScanMark mark;
  outcome = TScanOutcome{};
  SetLocateRow("");
  TMotor* m = Motor();
  TORVXModule* o = OrvxModule();
  // Assigns and returns the same code, as every exit below does, so outcome.Result always matches
  // the return value.
  if (m == nullptr || o == nullptr) return outcome.Result = kScanFailed;
  const bool ac = request.Type == 2;
  const std::string kind = ac ? "AC" : "DC";
  const TMotorCalibration& c = MotorCal;
  o->StopMeasurement(false);
  o->NullCoil(0);
  double gain = 1;
  PostStatus(0, "Scanning sample center at range " + RangeText(gain) + "mV");
  m->SetAmplitude(0);
  WaitMotorSettle(c.ScanDCfrequency);
  TScanSetup setup;
  if (ac && request.Interactive) {
    // Interactive AC takes drive and frequency from the module calibration and averages over the
    // DC cycles: 10 cycles at 2 Hz gives 5 s. A zero frequency falls back to 0.1.
    setup = {ModCal.ScanAmplitude, ModCal.ScanFrequency,
             c.ScanDCfrequency > 0 ? c.ScanDCcycles / c.ScanDCfrequency : 0.1};
  } else if (ac) {
    setup = {request.Amplitude, request.Frequency, c.ScanACduration};
  } else {
    // DC has no drive field and measures at the motor's oscillation frequency.
    setup = {0, c.ScanDCfrequency, c.ScanDCfrequency > 0 ? c.ScanDCcycles / c.ScanDCfrequency : 0.1};
  }
  o->WriteGain(gain);
  o->SetAveragingTime(TAveraging{.Mode = 0, .Duration = setup.Averaging});
  o->SetDriveField(setup.Drive);
  o->SetDriveFrequency(setup.Frequency);
  m->SendSDO(motor_param::kVelocity, c.MoveVelocity);
  // With no centre known yet, the fits start from 5.0.
  const double estimate = IsUnset(CenterPosition.load()) ? 5.0 : CenterPosition.load();
  // The DC oscillation amplitude e narrows the sweep by 2e at each end; AC sweeps without
  // oscillating.
  const double e = ac ? 0 : c.ScanDCamplitude;
  if (ac) {
    double home = 0;
    HomeMotor(home);
    o->WriteGain(-2);
    int32_t ns = 0;
    double ratio = 0, phase = 0;
    o->NullSignal(setup.Drive, setup.Frequency, setup.Averaging, 0, 0, ns, ratio, phase);
  }
  // Sweep limits; a real motor sweeps downward.
  const double lo = c.MinPosition + 2 * e, hi = std::max(lo, c.MaxPosition - 2 * e);
  double from = std::clamp(c.MinPosition + 2 * e, lo, hi);
  double to = std::clamp(c.MinPosition + c.ScanRange - 2 * e, lo, hi);
  const bool simulatedMotor = m->IsSimulated();
  // The swap applies only to a real motor; a simulated one always sweeps from the lower limit
  // upward.
  if (!simulatedMotor && c.ScanDown != 0) std::swap(from, to);
  MoveSample(from);
  m->SendSDO(motor_param::kCurrentLimit, c.MeasureCurrentLimit);
  if (!ac) {
    // DC starts the oscillation before measuring starts, with the module's drive frequency set to
    // match it.
    m->SetOscillation({.Amplitude = e, .Frequency = c.ScanDCfrequency});
    o->SetDriveFrequency(c.ScanDCfrequency);
    m->SetAmplitude(e);
    WaitMotorSettle(c.ScanDCfrequency);
    m->StartOscillate();
    MotorWaitMs(1000);
  }
  o->WriteGain(gain);
  o->SetMeasureMode(ac ? 1 : 2);
  MotorWaitMs(1000);
  o->SetDriveField(setup.Drive);
  o->StartMeasurement("Scan1 " + kind);
  MotorWaitMs(1000);

  // PDO mode needs the setting and both devices to be real.
  const bool pdoMode = gSettings.PdoScan != 0 && !simulatedMotor && !o->IsSimulated();
  TPass pass, previous;
  // A cancel raised before the scan or while it set up ends it before the first sweep.
  bool havePrevious = false, cancelled = LocateAborted();
  int32_t result = kScanOk;
  for (int32_t n = 0; !cancelled; ++n) {
    // Counts passes as they start, so a pass cut short still counts.
    outcome.Passes = n + 1;
    pass = TPass{};
    pass.Gain = gain;
    m->SendSDO(motor_param::kVelocity, c.MoveVelocity);
    // A simulated motor is told its starting point before each pass.
    if (simulatedMotor) SimScanPosition = from;
    MoveSample(from);
    m->SendSDO(motor_param::kVelocity, c.ScanVelocity);
    // Waiting for the module to measure.
    int32_t polls = 0;
    // Waits for status 2 or a cancel; a cancel is checked next, so it is never reported as a
    // timeout.
    while (o->GetMeasureStatus() != 2 && polls < kStartPolls && !LocateAborted()) {
      WaitMs(kStartPollMs);
      ++polls;
    }
    if (LocateAborted()) {
      cancelled = true;
      break;
    }
    if (polls >= kStartPolls) {
      PostStatus(1, "Timeout waiting for measuring to start");
      result = kScanNotMeasuring;
      break;
    }
    {
      auto sample = std::make_unique<TScanSample>();
      sample->fScanTarget = to;
      sample->fScanDuration = setup.Averaging;
      sample->fStartTime = ElapsedMilliseconds();
      sample->AcDc = request.Type;
      sample->PdoMode = pdoMode;
      sample->Drive = setup.Drive;
      sample->Frequency = setup.Frequency;
      // Set before Start so the wait below does not end at once. It ends when the flag turns
      // false, on a cancel, or on thread termination.
      ScanInProgress = true;
      if (!sample->Start()) {
        ScanInProgress = false;
        result = kScanFailed;
        break;
      }
      while (ScanInProgress.load() && !LocateAborted() && !CurrentThreadTerminated()) WaitMs(100);
      if (LocateAborted() || CurrentThreadTerminated()) sample->Terminate();
      // The buffer is read only once the acquisition has ended.
      if (!sample->WaitFor(kScanJoinBoundMs)) {
        // A sample that did not end within 10 s is handed to TThread::Release instead of being
        // destroyed here.
        TThread::Release(sample.release(), 0);
        ScanInProgress = false;
        result = kScanFailed;
        break;
      }
      ScanInProgress = false;
      pass.Points = std::move(sample->Points);
      pass.Overload = sample->Overload.load();
    }
    if (LocateAborted() || CurrentThreadTerminated()) {
      cancelled = true;
      break;
    }
    // Overload at gain 1 cannot be cured by a lower gain, so the scan ends as railed.
    if (pass.Overload && gain <= 1) {
      PostStatus(1, "Signal exceeded maximum readable value at lowest gain");
      result = kScanRailed;
      break;
    }
    // After a gain increase caused the overload, the earlier pass at the lower gain is used. It
    // was already fitted, so its fit becomes the result.
    if (pass.Overload && havePrevious && previous.Gain < gain) {
      PostStatus(0, "Signal exceeded maximum readable value, using previous scan");
      pass = previous;
      outcome.PreviousUsed = true;
      break;
    }
    FitPass(pass, request.Type, estimate);
    const double q = pass.Chosen.Quality;
    // A pass without overload ends the scan when its fit is good, its peak reaches 0.2 V, the gain
    // is at its top, or the pass limit is reached.
    if (!pass.Overload && (q >= gSettings.GoodChiSquare || pass.Peak >= kPeakAccept || gain >= kHighestGain ||
                           n + 1 >= kMaxScanPasses))
      break;
    if (!pass.Overload) {
      // Quiet pass: the gain goes up ten times, 1 to 10 to 100.
      gain = std::min(gain * 10, kHighestGain);
      Trace(kTraceAcSteps, "Scan range " + kind);
    } else if (q < gSettings.GoodChiSquare) {
      gain /= 10;
      if (gain < 1) {
        result = kScanRailed;
        break;
      }
      Trace(kTraceAcSteps, "Scan railed2 " + kind);
    } else {
      // Overloaded but with a good fit: this pass is kept as the result.
      break;
    }
    if (n + 1 >= kMaxScanPasses) break;
    PostStatus(0, "Changing range to " + RangeText(gain) + "mV");
    o->WriteGain(gain);
    // The pass is saved before the next sweep so that a later overload can return to it.
    previous = pass;
    havePrevious = true;
  }
  // Every exit from the loop comes here, so the module stops, the drive field is nulled and the
  // motor stops oscillating even on a cancel or failure.
  o->StopMeasurement(false);
  o->NullCoil(0);
  m->SetAmplitude(0);
  SimScanPosition = kNoSimScan;
  outcome.FinalGain = pass.Gain;
  outcome.Fit = pass.Chosen;
  if (cancelled) return outcome.Result = kScanCancelled;
  // A failed scan that still collected points writes its file; a cancelled scan writes none.
  if (!pass.Points.empty()) outcome.ScanFileName = WriteScanFile(pass, request.Type);
  if (result != kScanOk) return outcome.Result = result;
  // A fit that did not find the centre is a failed scan: the centre stays where it was.
  if (pass.Chosen.State >= kFitFailed || gBus.OrvxFault.load() != 0) return outcome.Result = kScanFailed;
  outcome.Marginal = pass.Chosen.State == kFitMarginal;
  center = pass.Chosen.Center;
  // The offset is measured from the lowest motor position. MinPosition 0, centre 12.5 and
  // CoilCenter 10 give an offset of -2.5.
  offset = c.MinPosition - (center - CoilCal.CoilCenter);
  outcome.Center = center;
  outcome.Offset = offset;
  BuildLocateRow(request.Type, center);
  return outcome.Result = kScanOk;
}
