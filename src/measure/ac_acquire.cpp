// The AC run's acquisition steps: positions, lock-in results, waveform and nulling actions, and the
// combination of a point's steps.
#include <algorithm>
#include <cmath>

#include "bus/motor.h"
#include "bus/motor_table.h"
#include "common/clock.h"
#include "common/number_format.h"
#include "config/coil_config.h"
#include "files/current_datafile.h"
#include "files/datafile.h"
#include "locate/motor_positioning.h"
#include "locate/sample_position.h"
#include "lockin/orvx_module.h"
#include "measure/ac_run.h"
#include "measure/ac_script.h"
#include "measure/corrections.h"
#include "measure/measure_globals.h"
#include "measure/min_max.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "temperature/oven_host_state.h"

namespace {

// Upper bound on how long WaitForNewMeasure keeps polling a status that is neither measuring, idle
// nor unreadable; a measuring status is never cut off by it.
constexpr double kNewDataBoundMs = 10000;
constexpr double kStatusPollMs = 250;
constexpr double kNumberRetryMs = 100;
// A motor reading within this distance of the target counts as already there, so MoveToPoint skips
// both the move and the settling wait; the same value is the tolerance handed to MoveMotorTo.
constexpr double kPositionToleranceMm = 0.02;
// At most this many step readings are kept per point for Combine; the longest scheme Combine
// accepts needs five.
constexpr size_t kMaxSlots = 8;
// Values of GetMeasureStatus. WaitForNewMeasure treats measuring as progress and idle as a stall
// at once, and reports railed only after the new-data bound has run out.
constexpr int32_t kLockinMeasuring = 2;
constexpr int32_t kLockinIdle = 0;
constexpr int32_t kLockinRailed = 4;

// Both bottom letters of a script: 'B' reads at the bottom, while 'b' also processes waveform 2
// before its reading.
bool IsBottom(char ch) {
  return ch == 'B' || ch == 'b';
}

}  // namespace

// Built afresh on every call, so a change to the coil calibration or the option takes effect from
// the next combination on.
TACCombineConstants TACRun::Constants() const {
  TACCombineConstants k;
  k.SensitivityK = CoilCal.SensitivityK;
  k.CalCoilRatioR = CoilCal.CalCoilRatioR;
  k.Nimb = gOption.IsNimb();
  k.TwoPointAC = CoilCal.TwoPointAC != 0;
  return k;
}

// Target is CenterPosition plus half the coil spacing CoilCC for 'T', minus half for 'B', and the
// centre itself for any other letter. Example: centre 30 mm, CoilCC 10 mm gives T at 35 mm and B
// at 25 mm. Nothing moves on NIMB or without a motor.
void TACRun::MoveToPoint(char kind) {
  if (gOption.IsNimb()) return;
  TMotor* motor = Motor();
  if (motor == nullptr) return;
  double offset = 0;
  if (kind == 'T') offset = CoilCal.CoilCC / 2;
  if (kind == 'B') offset = -CoilCal.CoilCC / 2;
  const double target = CenterPosition.load() + offset;
  double position = 0;
  // A failed position read never skips the move; only a good reading inside the tolerance does.
  if (motor->ReadSDO(motor_param::kActualPosition, position) == 0 &&
      std::fabs(position - target) <= kPositionToleranceMm)
    return;
  MoveMotorTo(kPositionToleranceMm, 0, target);
  if (motor->IsSimulated()) return;
  // The sample's move disturbs the lock-in's average: one averaging time and a margin go by first.
  double averaging = 1;
  // An unreadable averaging time counts as 1 s. Example: 2 s of averaging waits 4000 ms, and a
  // failed read waits 3000 ms.
  if (TORVXModule* m = Module(); m == nullptr || m->GetAveragingTime(averaging) != 0) averaging = 1;
  RunWait(averaging * 1000 + 2000);
}

// The calibration reference is cleared before anything else, even when there is no module (code 6)
// or nulling fails. fNulling is passed as the module's nulling count. A failure only posts a
// warning; the code is returned, but the 'N' step in AcquireData does not look at it.
int32_t TACRun::NullBackground() {
  TORVXModule* m = Module();
  fRef.LastCalibValid = false;
  if (m == nullptr) return 6;
  const TMeasurementSetup& s = fMeasure.fMeasureSetup;
  int32_t status = 0;
  double ratio = 0, phase = 0;
  const int32_t r = m->NullSignal(s.fACDriveAmplitude, s.fACFrequency, s.fACDuration, fNulling,
                                  s.fTargetPhase, status, ratio, phase);
  TraceAC(Format("AC measured nulling N=%d err=%d drive=%g Oe freq=%g Hz", fNulling, r, s.fACDriveAmplitude,
                 s.fACFrequency));
  if (r != 0)
    PostStatus(1, "Failed to null the background signal prior to measuring. Accuracy will be reduced.");
  PostStatus(
      -1, Format("Nulling data, drive=%g, frequency=%g, duration=%g, status=%d, trim ratio=%g, trim phase=%g",
                 s.fACDriveAmplitude, s.fACFrequency, s.fACDuration, status, ratio, phase));
  return r;
}

// Done when, while the lock-in is measuring, its result sequence number differs from the base
// number read at the start. `status` carries the last measure status read, or -1 when none was
// read.
int32_t TACRun::WaitForNewMeasure(int32_t& status) {
  TraceAC("Wait for new measure");
  TORVXModule* m = Module();
  status = -1;
  if (m == nullptr) return kAcqUnreadable;
  if (m->IsSimulated()) {
    // A simulated lock-in has a fresh result at every read; the real one has one per averaging time.
    // Waiting that long keeps a simulated run at the hardware's pace instead of flooding its data file.
    double averaging = 0;
    if (m->GetAveragingTime(averaging) == 0 && std::isfinite(averaging) && averaging > 0 &&
        !RunWait(averaging * 1000))
      return kAcqCancelled;
  }
  // One retry after a short pause before the sequence number counts as unreadable.
  auto readNumber = [this, m](int32_t& n, const char* failText) {
    if (m->GetResultNumber(n) == 0) return true;
    RunWait(kNumberRetryMs);
    if (m->GetResultNumber(n) == 0) return true;
    TraceAC(failText);
    return false;
  };
  int32_t s = 0;
  if (!readNumber(s, "Unable to read measurement sequence number[1]")) return kAcqUnreadable;
  // The bound counts from after the first good read, not from the call.
  const double deadline = ElapsedMilliseconds() + kNewDataBoundMs;
  for (;;) {
    if (IsCancelled()) return kAcqCancelled;
    int32_t k = 0;
    if (!readNumber(k, "Unable to read measurement sequence number[2]")) return kAcqUnreadable;
    // A count that drops back to zero means the module restarted its numbering, so the base is
    // reset and the next measuring poll adopts a new one.
    if (k == 0 && s != 0) {
      TraceAC("Reset measure count");
      s = 0;
    }
    status = m->GetMeasureStatus();
    const double left = deadline - ElapsedMilliseconds();
    if (status == kLockinMeasuring) {
      // A running lock-in is waited for as long as it takes (a long averaging time is not a fault).
      TraceAC(Format("AcquireData status %d, x1,x2 %d,%d", status, s, k));
      // Example: base 7 and a read of 8 give new data. A base of 0 is replaced by the current
      // number below, so one more change is then needed before data counts as new.
      if (s >= 1 && k != s) {
        TraceAC("bNewData = true");
        return kAcqOk;
      }
      if (s == 0) s = k;
      RunWait(kStatusPollMs);
      continue;
    }
    if (status == kLockinIdle) {
      TraceAC("ORVX_MEASURE_STATUS_IDLE, Measurement stalled or failed to start");
      return kAcqLockinFailed;
    }
    // A status of -1 is a failed bus read, not a lock-in state.
    if (status == -1) {
      TraceAC("GetMeasureStatus, CAN i/o");
      return kAcqUnreadable;
    }
    TraceAC(Format("AcquireData status %d, tmo %g", status, left / 1000.0));
    TraceAC("bNewData = false");
    // Any other status is polled until the bound runs out; only then do railed and the remaining
    // states decide the code.
    if (left > 0) {
      RunWait(kStatusPollMs);
      continue;
    }
    if (status == kLockinRailed) {
      TraceAC("Measurement railed.");
      return kAcqRailed;
    }
    // Both branches return the same failure code; only the trace text differs.
    if (status == 1 || status == 3 || status == 5)
      TraceAC("Measurement failed to start digital lockin.");
    else
      TraceAC("Measurement failed to start digital lockin, stopping measurement.");
    return kAcqLockinFailed;
  }
}

// `data` is reset first, so it only ever holds what this step read, and fValid is true only for
// kAcqOk. A cancel returns before the raw row, so a cancelled step writes nothing. Other failures
// still read, record and append a row, and return the first failing code.
int32_t TACRun::AcquireAcData(TMeasurementData& data, char letter) {
  TORVXModule* m = Module();
  const TMeasurementSetup& s = fMeasure.fMeasureSetup;
  data = TMeasurementData{};
  data.fChamberTemp = UnsetValue;
  data.fValid = false;
  data.fMeasureTime = CanTimeStamp();
  // fBefore holds the system readings taken after the previous step, so consecutive steps share a
  // boundary reading. AcquireData clears fHaveBefore at every point, so the first step of a point
  // reads its own.
  if (!fHaveBefore) {
    GetSystemData(fBefore);
    fHaveBefore = true;
  }
  const TFields before = fBefore;
  int32_t status = 0;
  int32_t r = WaitForNewMeasure(status);
  if (r != kAcqOk && r != kAcqCancelled)
    TraceAC("WaitforNewMeausure err = " + std::to_string(r) + " status = " + std::to_string(status));
  if (r == kAcqCancelled) return r;

  // Without a module, or with a simulated one, the actual drive is taken from the setup.
  if (m == nullptr || m->IsSimulated()) {
    data.fACActualAmplitude = s.fACDriveAmplitude;
    data.fACActualFrequency = s.fACFrequency;
    data.fACActualDuration = s.fACDuration;
  } else {
    m->GetDriveField(data.fACActualAmplitude);
    m->GetDriveFrequency(data.fACActualFrequency);
    m->GetAveragingTime(data.fACActualDuration);
  }

  // The request goes in before the read: a simulated module answers from it.
  TRawMeasureResults raw;
  raw.measureType = kMeasureAC;
  raw.pointType = ACPointType(letter);
  raw.drive = s.fACDriveAmplitude;
  raw.frequency = s.fACFrequency;
  if (IsCancelled()) return kAcqCancelled;
  if (m != nullptr) {
    // Only T, B and b restart waveform 1 before the read; 'c', 'C' and 'r' read without it.
    if (letter == 'B' || letter == 'T' || letter == 'b') m->StartWaveform(1, s.fACFrequency, s.fACDuration);
    TORVXDataBlock block;
    if (m->ReadResults(block, raw) != 0) {
      // A failed read turns only a good wait into kAcqUnreadable; an earlier failure code is kept.
      if (r == kAcqOk) r = kAcqUnreadable;
    } else {
      data.fTrimRatio = raw.trim_ratio;
      data.fTrimPhase = raw.trim_phase;
      data.fNullStatus = raw.null_status;
      data.fGain = block.measureGain;
      data.fMaxPickupSignal = raw.maxSig;
      data.fMaxCalibSignal = raw.maxCal;
      data.resultSequenceNumber = block.resultSequenceNum;
      data.fACCycles = block.numSamples;
      data.fReadings = block.numSamples;
      data.fACSignal = {block.InPhaseVoltage, block.QuadVoltage};
      data.fACSignalStdDev = {block.InPhaseStdDev, block.QuadStdDev};
      data.fACSignalCh2 = {block.InPhaseVoltageCh2, block.QuadVoltageCh2};
      data.fACSignalStdDevCh2 = {block.InPhaseStdDevCh2, block.QuadStdDevCh2};
      data.measureTimer = block.measureTimer;
    }
  }

  TFields after{};
  GetSystemData(after);
  data.fZntaSysPres = GetPlatformPressure();
  double system = 0;
  int32_t systemStatus = 0;
  // The chamber temperature stays unset when the platform read fails.
  if (GetPlatformSampleTemperature(system, systemStatus) == 0) data.fChamberTemp = system;
  data.fValid = r == kAcqOk;
  data.fZntaFields1 = before;
  data.fZntaFields2 = after;
  double position = UnsetValue;
  // The position is unset on NIMB, without a motor, or when the read fails. The raw row then gets
  // 0 instead.
  if (TMotor* motor = gOption.IsNimb() ? nullptr : Motor())
    if (motor->ReadSDO(motor_param::kActualPosition, position) != 0) position = UnsetValue;
  data.fPosition = position;
  data.fCurrent = data.fCurrentPP = UnsetValue;
  // Time, temperature and field are means of the readings either side of the step. An unset time
  // falls back to the bus time stamp, and an unset field becomes 0.
  data.fTime = Average2(after[kFieldTimeStamp], before[kFieldTimeStamp]);
  if (IsUnset(data.fTime)) data.fTime = CanTimeStamp();
  // While the oven host is active, its last temperature replaces the system reading.
  data.fTemperature = gOvenHost.Active.load() ? gOvenHost.LastTemperature.load()
                                              : Average2(after[kFieldTemperature], before[kFieldTemperature]);
  data.fField = Average2(after[kFieldField], before[kFieldField]);
  if (IsUnset(data.fField)) data.fField = 0;
  // This step's closing readings become the opening readings of the next step.
  fBefore = after;

  raw.temperature = data.fTemperature;
  raw.field = data.fField;
  raw.gain = data.fGain;
  raw.actualPosition = IsUnset(position) ? 0 : position;
  std::string row;
  fMeasure.FormatRawRow(raw, row);
  AppendRawRow(CurrentDataFileName(), row);
  TraceAC("AcquireData err = " + std::to_string(r));
  return r;
}

// Each script letter is one step. 'N' centres and nulls, 'W' processes waveform 3, and both go on
// without a reading. T, b, c, B, C and r move and read, and other letters are skipped. The result
// is cancelled, the first failing step's code, railed from the final status check, or Combine's
// code.
int32_t TACRun::AcquireData(const std::string& script, TMeasurementData& data) {
  TORVXModule* m = Module();
  const TMeasurementSetup& s = fMeasure.fMeasureSetup;
  if (m != nullptr) m->Trace1(120);
  TraceAC(Format("AC %d point measure stated drive=%g Oe freq=%g Hz", s.fACMeasureMethod, s.fACDriveAmplitude,
                 s.fACFrequency));
  // Per-point state: the maxima, the boundary reading and the result fields the combination may
  // leave untouched start from zero.
  ++MeasureCounter;
  fMaxPickup = fMaxCalib = 0;
  fHaveBefore = false;
  data.fGain = 0;
  data.fNullStatus = 0;
  data.fTrimRatio = data.fTrimPhase = 0;
  MinMaxStart(0);

  std::vector<TMeasurementData> slots;
  std::string acquired;
  int32_t code = kAcqOk;
  bool failed = false;
  bool any = false;
  const TACCombineConstants k = Constants();
  // Maxima are taken over every step, reversed readings included; unset values are ignored.
  auto keepMaxima = [this](const TMeasurementData& p) {
    if (!IsUnset(p.fMaxPickupSignal)) fMaxPickup = std::max(fMaxPickup, p.fMaxPickupSignal);
    if (!IsUnset(p.fMaxCalibSignal)) fMaxCalib = std::max(fMaxCalib, p.fMaxCalibSignal);
  };
  // Reads at the current position with the calibration coil reversed and keeps the reading as
  // ReversedCalPoint only when it is good. Normal mode and the measurement are restored in every
  // case. The reading never enters the slots, so the combinations see it only through fRef.
  auto reversed = [this, m, &keepMaxima](const char* traceText) {
    m->SetMeasureMode(CoilCal.CalCoilModeReversed);
    m->StartMeasurement("AC");
    TMeasurementData p;
    const int32_t r = AcquireAcData(p, 'r');
    keepMaxima(p);
    TraceAC(traceText + std::to_string(r));
    if (r == kAcqOk) fRef.ReversedCalPoint = p;
    // The next steps measure with the calibration coil the normal way round again.
    m->SetMeasureMode(CoilCal.CalCoilModeNormal);
    m->StartMeasurement("AC");
    return r;
  };

  for (const char ch : script) {
    if (IsCancelled()) break;
    // Without a module the point fails as unreadable before any step runs.
    if (m == nullptr) {
      code = kAcqUnreadable;
      failed = true;
      break;
    }
    switch (ch) {
      case 'N':
        MoveToPoint('C');
        NullBackground();
        // Steps that `continue` skip the reading, the failure check and the pause check.
        continue;
      case 'W':
        m->ProcessWaveform(3, s.fACFrequency, s.fACDriveAmplitude);
        continue;
      case 'T':
        MoveToPoint('T');
        m->ProcessWaveform(1, s.fACFrequency, s.fACDriveAmplitude);
        break;
      case 'b':
        MoveToPoint('B');
        m->ProcessWaveform(2, s.fACFrequency, s.fACDriveAmplitude);
        break;
      case 'c':
        MoveToPoint('C');
        m->ProcessWaveform(3, s.fACFrequency, s.fACDriveAmplitude);
        break;
      case 'B':
      case 'r':
        MoveToPoint('B');
        break;
      case 'C':
        MoveToPoint('C');
        break;
      default:
        continue;
    }
    int32_t r = kAcqOk;
    if (ch == 'r') {
      r = reversed("AcquireData r err = ");
      any = true;
    } else {
      TMeasurementData p;
      r = AcquireAcData(p, ch);
      any = true;
      keepMaxima(p);
      TraceAC((IsBottom(ch) ? "AcquireData Bb err = "
               : ch == 'T'  ? "AcquireData T err = "
                            : "AcquireData Cc err = ") +
              std::to_string(r));
      // After a good reading from any step but 'T' whose gain differs from the last one read, the
      // module's gain is read and written back, and the measurement is restarted. A failed
      // ReadGain still restarts but leaves fLastReadGain as it was.
      if (r == kAcqOk && ch != 'T' && p.fGain != fLastReadGain) {
        double g = 0;
        if (m->ReadGain(g) == 0) {
          m->WriteGain(g);
          fLastReadGain = g;
        }
        m->StartMeasurement("AC");
      }
      mLast = p;
      // A failed step's reading is kept too, but Combine then never runs. Readings past the eighth
      // are taken but not kept, and their letters are not added to `acquired`.
      if (slots.size() < kMaxSlots) {
        slots.push_back(p);
        acquired += ch;
      }
      // On NIMB with two-point AC, each good bottom step is followed by a reversed-mode reading at
      // the same position.
      if (r == kAcqOk && IsBottom(ch) && k.Nimb && k.TwoPointAC) r = reversed("AcquireData B- err = ");
    }
    if (r != kAcqOk) {
      code = r;
      failed = true;
      // The point is lost once a step failed: the remaining steps would only add their time-outs.
      break;
    }
    // A pause takes effect only between completed reading steps.
    WaitWhilePaused();
  }

  double minT = 0, maxT = 0, avgT = 0;
  MinMaxStop(minT, maxT, avgT);
  TraceAC("Multi AcquireErr = " + std::to_string(code));
  double finalGain = fGain;
  // The module's gain at the end of the point, or fGain when there is no module or the read fails.
  if (m != nullptr && m->ReadGain(finalGain) != 0) finalGain = fGain;
  // After a complete script the lock-in should still be measuring. A railed status turns the point
  // into kAcqRailed; other statuses are only traced.
  if (!failed && any && m != nullptr && !IsCancelled()) {
    const int32_t st = m->GetMeasureStatus();
    if (st != kLockinMeasuring) {
      TraceAC("AcquireData final AC status not 2 = " + std::to_string(st));
      if (st == kLockinRailed) code = kAcqRailed;
    }
  }
  if (code == kAcqCancelled || IsCancelled()) return kAcqCancelled;

  if (code == kAcqOk) {
    const std::string scheme = failed ? "X" : ACReducedScheme(acquired);
    code = Combine(scheme, slots, data);
  } else if (any) {
    // A failed point still gets its row, with the readings of its last step.
    data = mLast;
    data.fValid = false;
  }
  data.fMaxPickupSignal = fMaxPickup;
  data.fMaxCalibSignal = fMaxCalib;
  data.fGain = finalGain;
  // The temperature range collected over the point replaces the step temperature when its average
  // is positive. Otherwise minimum and maximum both equal the point's temperature.
  if (avgT > 0) {
    data.fTemperature = avgT;
    data.fMinTemperature = minT;
    data.fMaxTemperature = maxT;
  } else {
    data.fMinTemperature = data.fMaxTemperature = data.fTemperature;
  }
  TraceAC("Multi acquireErr exit = " + std::to_string(code));
  return code;
}

// Slots are in acquisition order. A scheme and slot count that fit none of the branches leave R
// untouched.
int32_t TACRun::Combine(const std::string& scheme, const std::vector<TMeasurementData>& slots,
                        TMeasurementData& R) {
  const TACCombineConstants k = Constants();
  if (scheme == "CB" && slots.size() == 2) {
    // The calibration comes from C and B, and B then gives the one-point result using that new
    // reference.
    CombineCalibration(slots[0], slots[1], k, fRef);
    R = CombineOnePoint(slots[1], k, fRef);
    return kAcqOk;
  }
  if (scheme == "B" && slots.size() == 1) {
    R = CombineOnePoint(slots[0], k, fRef);
    return kAcqOk;
  }
  if (scheme == "BTb" && slots.size() == 3) {
    const TMeasurementData& B1 = slots[0];
    const TMeasurementData& T = slots[1];
    const TMeasurementData& B3 = slots[2];
    R = MergeExtremes({&B1, &T, &B3});
    // Equal time stamps of the two bottom readings mean no time passed between them. R keeps the
    // merged extremes, and the reference is unchanged.
    if (B3.fMeasureTime == B1.fMeasureTime) {
      PostStatus(0, "Bad measure, zero duration");
      return kAcqZeroDuration;
    }
    // Set before the call because CombineThreePoint builds fACcalBB from LastBottomPoint.
    fRef.LastBottomPoint = B3;
    return CombineThreePoint(R, B1, B3, T, k, fRef) == 0 ? kAcqOk : kAcqFloatingPoint;
  }
  if (scheme == "CBTbc" && slots.size() == 5) {
    R = MergeExtremes({&slots[0], &slots[1], &slots[2], &slots[3], &slots[4]});
    // Slots C, B, T, b, c are passed in the order CombineFivePoint expects: C, c, b, T, B.
    const int32_t r = CombineFivePoint(R, slots[0], slots[4], slots[3], slots[2], slots[1], k, fRef,
                                       [this](const std::string& line) { TraceAC(line); });
    return r == 0 ? kAcqOk : kAcqFloatingPoint;
  }
  // A script whose steps match no combination gives no result.
  return kAcqFloatingPoint;
}
