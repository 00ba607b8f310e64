// The measurement module's run control: trigger, stop, status, result numbers and results.
#include <cmath>

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "common/clock.h"
#include "common/number_format.h"
#include "common/wait.h"
#include "files/trace.h"
#include "lockin/lockin_globals.h"
#include "lockin/lockin_waits.h"
#include "lockin/orvx_module.h"
#include "lockin/orvx_module_table.h"
#include "option/platform_access.h"

using namespace orvx_param;

namespace {

// Trigger waits poll every 25 ms for up to 10 s; stop waits poll every 100 ms for up to 1 s.
constexpr double kTriggerSettleMs = 25;
constexpr double kTriggerPollMs = 25;
constexpr double kTriggerBoundMs = 10000;
constexpr double kStopBeforeTriggerMs = 1000;
constexpr double kStopSettleMs = 100;
constexpr double kStopPollMs = 100;
constexpr double kStopBoundMs = 1000;
// Result when the module is still idle (status 0) after the trigger.
constexpr int32_t kNeverMeasured = 1;

const char* PointName(int32_t pointType) {
  static const char* const kNames[8] = {"N", "B1", "T1", "B2", "C1", "C2", "B-", "C-"};
  // Types 1 to 7 get their own name; 0 and any out-of-range type fall back to "N".
  return pointType >= 1 && pointType <= 7 ? kNames[pointType] : "N";
}

}  // namespace

void TORVXModule::CaptureStartReadings() {
  TFields fields{};
  // The fields are read outside the lock; only the copy is guarded, so StartMeasureReadings always
  // sees a whole set.
  GetSystemData(fields);
  std::lock_guard lk(ReadingsLock_);
  StartReadings_ = fields;
}

int32_t TORVXModule::GetMeasureStatus() {
  // The simulation always reports measuring (2); a failed read gives -1.
  if (IsSimulated()) return 2;
  int32_t status = 0;
  return ReadSDO(kMeasureStatus, status) == 0 ? status : -1;
}

int32_t TORVXModule::GetResultNumber(int32_t& resultNum) {
  if (IsSimulated()) {
    if (!BusOpen()) return 6;
    // Simulated result numbers rise by one per call and are mirrored into the simulated state.
    resultNum = ++SimResultCounter;
    SetSimState(kResultNumber, resultNum);
    return 0;
  }
  return ReadSDO(kResultNumber, resultNum);
}

int32_t TORVXModule::StartMeasurement(const std::string& strace) {
  Trace(kTraceAcSteps, "Enter StartMeasurement " + strace);
  if (IsSimulated()) {
    CaptureStartReadings();
    return 0;
  }
  const int32_t before = GetMeasureStatus();
  // A module in status 4 or 5 is stopped, without zeroing the field, and given 1 s before the new
  // trigger.
  if (before == 4 || before == 5) {
    Trace(kTraceAcSteps, "Trying to stop measurement");
    StopMeasurement(false);
    WaitMs(kStopBeforeTriggerMs);
  }
  Trace(kTraceAcSteps, "triggering measurement");
  const int32_t st = SendSDO(kRunControl, 1);
  // The settle pause happens even when the send failed, before -1 is answered.
  WaitMs(kTriggerSettleMs);
  if (st != 0) {
    Trace(kTraceAcSteps, "Triggering measurement CAN error " + std::to_string(st));
    return -1;
  }
  int32_t status = -1;
  // `status` keeps the last value read, so after a timeout or abandon the result reflects the
  // module's last answer.
  const bool measuring = PollUntil(
      [&] {
        status = GetMeasureStatus();
        return status == 2;
      },
      kTriggerPollMs, kTriggerBoundMs);
  if (!measuring) Trace(kTraceAcSteps, "Triggering measurement timeout");
  // Readings are captured whether or not the module reached measuring.
  CaptureStartReadings();
  // A module still idle after the trigger is not measuring: that is a failure (1), never success.
  const int32_t result = status == 2 ? 0 : (status == 0 ? kNeverMeasured : status);
  Trace(kTraceAcSteps,
        "Triggering measurement exit status,result " + std::to_string(status) + "," + std::to_string(result));
  return result;
}

int32_t TORVXModule::StopLockin() {
  if (IsSimulated()) return 0;
  const int32_t st = SendSDO(kRunControl, 0);
  WaitMs(kStopSettleMs);
  // When the stop command fails, -1 is answered without polling.
  if (st != 0) return -1;
  int32_t status = -1;
  PollUntil(
      [&] {
        status = GetMeasureStatus();
        return status == 0;
      },
      kStopPollMs, kStopBoundMs);
  // 0 when the module went idle; otherwise its last status at the bound, or -1.
  return status;
}

int32_t TORVXModule::StopMeasurement(bool zeroField) {
  if (IsSimulated()) return 0;
  int32_t status = GetMeasureStatus();
  // StopLockin runs only when the module is not already idle.
  if (status != 0) status = StopLockin();
  double field = -1;
  const int32_t read = GetDriveField(field);
  // The early return needs a successful field read showing zero and an idle module.
  if (read == 0 && field == 0 && status == 0) return 0;
  if (zeroField) {
    // The module applies a new drive only while measuring: run it once at zero, then stop.
    SetDriveField(0);
    // StartMeasurement calls StopMeasurement only with false, so this nesting goes no deeper.
    StartMeasurement("Stopping");
    StopLockin();
  }
  // Answers 0 whatever the stop and restart statuses were.
  return 0;
}

int32_t TORVXModule::ReadResults(TORVXDataBlock& tResults, TRawMeasureResults& rawResults) {
  if (!BusOpen()) return 6;
  if (IsSimulated()) {
    tResults = TORVXDataBlock{};
    // The request travels in the data block's fields for SimulateMeasurement; the maxima are
    // channel magnitudes, e.g. 3 and 4 give 5.
    tResults.measureStatus = rawResults.measureType;
    tResults.measureTimer = rawResults.pointType;
    tResults.InPhaseVoltage = static_cast<float>(rawResults.drive);
    tResults.QuadVoltage = static_cast<float>(rawResults.frequency);
    SimulateMeasurement(tResults);
    rawResults.maxSig = std::hypot(static_cast<double>(tResults.InPhaseVoltage), tResults.QuadVoltage);
    rawResults.maxCal = std::hypot(static_cast<double>(tResults.InPhaseVoltageCh2), tResults.QuadVoltageCh2);
  } else {
    std::array<uint8_t, kResultBlockBytes> bytes{};
    // On a failed read the status is answered and both outputs are left unchanged.
    if (const int32_t st = ReadRecord(kResultBlock, bytes); st != 0) return st;
    tResults = TORVXDataBlock{};
    DecodeResultBlock(bytes, tResults);
    // Zeroed before reads whose statuses are ignored.
    rawResults.maxSig = 0;
    rawResults.maxCal = 0;
    ReadSDO(kCh1MaxSignal, rawResults.maxSig);
    ReadSDO(kCh2MaxSignal, rawResults.maxCal);
  }
  tResults.measureTimestamp = CanTimeStamp();
  ReadGain(tResults.measureGain);
  // The live status overwrites the simulated request value that SimulateMeasurement consumed.
  tResults.measureStatus = GetMeasureStatus();
  rawResults.time = tResults.measureTimestamp;
  rawResults.gain = tResults.measureGain;
  rawResults.ch1_inPhase = tResults.InPhaseVoltage;
  rawResults.ch1_quadrature = tResults.QuadVoltage;
  rawResults.ch2_inPhase = tResults.InPhaseVoltageCh2;
  rawResults.ch2_quadrature = tResults.QuadVoltageCh2;
  // Trim values that cannot be read are reported as 0.
  if (GetTrimRatio(rawResults.trim_ratio) != 0) rawResults.trim_ratio = 0;
  if (GetTrimPhase(rawResults.trim_phase) != 0) rawResults.trim_phase = 0;
  GetNullingStatus(rawResults.null_status);
  // No raw-data trace while a scan is in progress.
  if (!ScanInProgress.load()) {
    Trace(kTraceAcSteps,
          Format("%s RawData,%s,n,%d,time,%g,gain,%g,i1,%g,q1,%g,i2,%g,q2,%g,trimR,%g,timrP,%g,null,%d",
                 rawResults.measureType == 2 ? "DC" : "AC", PointName(rawResults.pointType),
                 tResults.resultSequenceNum, tResults.measureTimestamp, tResults.measureGain,
                 tResults.InPhaseVoltage, tResults.QuadVoltage, tResults.InPhaseVoltageCh2,
                 tResults.QuadVoltageCh2, rawResults.trim_ratio, rawResults.trim_phase,
                 rawResults.null_status));
  }
  // Once the block is read the result is 0, whatever the later reads answered.
  return 0;
}
