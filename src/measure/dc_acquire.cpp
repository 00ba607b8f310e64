// One DC point (wait for the module's next result, read it with the platform's state around it) and
// the waits of the DC run.
#include <algorithm>
#include <array>
#include <cmath>

#include "bus/can_link.h"
#include "bus/motor.h"
#include "bus/motor_table.h"
#include "common/clock.h"
#include "common/wait.h"
#include "config/data_map.h"
#include "files/datafile.h"
#include "files/status.h"
#include "lockin/orvx_module.h"
#include "measure/corrections.h"
#include "measure/run_measure.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"
#include "option/host_services.h"
#include "option/platform_access.h"
#include "temperature/oven_host_state.h"

namespace {

// Polling step of every wait in this file, so a stop, pause end or termination is noticed within
// about 25 ms plus the time of one check.
constexpr double kStepMs = 25;

// A data-map channel read straight from its node.
int32_t ReadMapChannel(int32_t node, int32_t index, int32_t subindex, std::vector<uint8_t>& data) {
  // The reported length is clamped to 0..255 before copying, so a negative or oversized len never
  // reads outside the buffer; on a nonzero status the caller's data is left as it was.
  std::array<uint8_t, 255> buffer{};
  int32_t len = 0;
  const int32_t st =
      TCAN::ReadSDO(node, index, subindex, len, buffer.data(), static_cast<int32_t>(buffer.size()));
  if (st == 0) data.assign(buffer.begin(), buffer.begin() + std::clamp(len, 0, 255));
  return st;
}

}  // namespace

// Termination is turned into DCStopRequest so that later checks see it as an ordinary stop; an
// interactive run is cancelled only by a stop, a sequenced one also when its sequence is gone.
bool TRunMeasure::IsDCCancelled() {
  if (Terminated()) DCStopRequest = true;
  if (DCStopRequest.load()) return true;
  if (fMeasure.fInteractive) return false;
  return Sequence_.SequenceGone();
}

// Returns true when the run is cancelled before or during the pause, false once the pause ends or
// when there was none.
bool TRunMeasure::WaitWhileDCPaused() {
  if (Terminated()) DCStopRequest = true;
  while (DCPauseRequest.load() && !IsDCCancelled()) {
    WaitMs(kStepMs);
    if (Terminated()) DCStopRequest = true;
  }
  return IsDCCancelled();
}

// Returns true on cancel and false once ms has passed; a zero, negative or NaN ms returns false
// after a single cancel check, because !(left > 0) also catches NaN.
bool TRunMeasure::WaitDC(double ms) {
  const double end = ElapsedMilliseconds() + ms;
  for (;;) {
    if (Terminated()) DCStopRequest = true;
    if (IsDCCancelled()) return true;
    const double left = end - ElapsedMilliseconds();
    if (!(left > 0)) return false;
    WaitMs(std::min(kStepMs, left));
  }
}

int32_t TRunMeasure::WaitMotorSettled() {
  TMotor* motor = Motor();
  if (motor == nullptr) return 1;
  const double f = fMeasure.fMeasureSetup.fFrequency;
  // The poll step is about 1.05 periods, at least 50 ms, and settling is accepted only after ten
  // steps and at least 500 ms: 10 Hz gives step 105 ms, minimum 1050 ms; 50 Hz gives 21, so step
  // 50 ms, minimum 500 ms.
  double period = f != 0 ? 1050.0 / f : 10000.0;
  period = std::clamp(period, 0.0, 10000.0);
  const double step = std::max(50.0, std::trunc(period));
  const double minimum = std::max(500.0, 10 * step);
  const double start = ElapsedMilliseconds();
  double previous = 0;
  bool havePrevious = false;
  // A stop request cancels the wait inside a run; the idle stop after a run only ends on removal.
  while (!Terminated() && !(MeasureState.load() != 0 && DCStopRequest.load())) {
    double amplitude = 0;
    const bool read = motor->ReadSDO(motor_param::kAmplitude, amplitude) == 0;
    const double elapsed = ElapsedMilliseconds() - start;
    // Two consecutive readings must both have succeeded; a failed read clears havePrevious, so the
    // next reading is never compared with a stale one.
    if (read && havePrevious && std::fabs(amplitude - previous) < 0.015 && elapsed >= minimum) return 2;
    if (elapsed >= 2000) break;
    previous = amplitude;
    havePrevious = read;
    WaitMs(step);
  }
  return 1;
}

// Returns 0 for a good point, 4 on cancel, -1 for a railed signal, -2 when the module or motor is
// missing or unreadable, -3 on timeout and -5 when the motor stopped; DCMeasureLoop maps these to
// status and offline marking.
int32_t TRunMeasure::AcquireDC() {
  TORVXModule* mod = OrvxModule();
  TMotor* motor = Motor();
  TMeasurementData& d = fMeasure.fMeasureData;
  const TMeasurementSetup& s = fMeasure.fMeasureSetup;
  if (mod == nullptr || motor == nullptr) {
    PostStatus(101, "Unable to read results from module, measure cancelled");
    return -2;
  }
  // The wait is bounded at 2.1 times the averaging time plus one second: a 10 s average allows 22
  // s.
  const double deadline = ElapsedMilliseconds() + s.fDuration * 2100 + 1000;
  // DCMeasureLoop unsets the start fields before the first point, so only that point reads them
  // here; later points inherit the previous point's end fields.
  if (IsUnset(StartFields[kFieldTimeStamp])) GetSystemData(StartFields);

  // The module numbers its results; a new number above 1 is a new average. A number that cannot be
  // read says nothing about whether a new average is there: reading the results then could only give
  // the previous point's again, so the point fails instead.
  int32_t number = LastResultNumber;
  for (;;) {
    if (Terminated()) DCStopRequest = true;
    if (IsDCCancelled()) return 4;
    int32_t k = 0;
    if (mod->GetResultNumber(k) != 0) {
      PostStatus(101, "Unable to read results from module, measure cancelled");
      return -2;
    }
    // Numbers 0 and 1 never count; StartDC zeroes LastResultNumber after a restart, so afterwards
    // any number above 1 is accepted.
    if (k > 1 && k != LastResultNumber) {
      number = k;
      break;
    }
    if (ElapsedMilliseconds() > deadline) {
      PostStatus(101, "Timeout on waiting for measure completion, measure cancelled");
      return -3;
    }
    WaitMs(kStepMs);
  }
  LastResultNumber = number;

  const double stamp = CanTimeStamp();
  GetSystemData(EndFields);
  d.fZntaFields1 = StartFields;
  d.fZntaFields2 = EndFields;
  d.fZntaSysPres = GetPlatformPressure();
  {
    double t = 0;
    int32_t st = 0;
    if (HostGetTemperature(t, st) == 0) d.fChamberTemp = t;
  }
  {
    std::array<std::string, kMapChannels> items;
    GetCanMapData(fMeasure.fInteractive ? 0 : 1, s.fQmapFlags, items, ReadMapChannel);
    for (size_t i = 0; i < items.size(); ++i) fMeasure.fMappedFields[i + 1] = items[i];
  }
  // For averages under 0.5 s the start fields become the end fields, so the averages below use the
  // end readings alone.
  if (s.fDuration < 0.5) StartFields = EndFields;

  // The simulated module answers the request it is handed in the raw record, so that is filled first.
  const double temperature = Average2(EndFields[kFieldTemperature], StartFields[kFieldTemperature]);
  const double field = Average2(EndFields[kFieldField], StartFields[kFieldField]);
  double position = 0;
  motor->ReadSDO(motor_param::kActualPosition, position);
  TORVXDataBlock block;
  TRawMeasureResults raw;
  raw.measureType = 2;
  raw.pointType = 0;
  raw.drive = s.fAmplitude;
  raw.frequency = d.fMotorFrequency;
  const int32_t readResult = mod->ReadResults(block, raw);
  // The fields handed to ReadResults are set again afterwards, so the raw row carries the request
  // values; an unset temperature or field is written as 0.
  raw.measureType = 2;
  raw.pointType = 0;
  raw.drive = s.fAmplitude;
  raw.frequency = d.fMotorFrequency;
  raw.actualPosition = position;
  raw.temperature = IsUnset(temperature) ? 0 : temperature;
  raw.field = IsUnset(field) ? 0 : field;
  std::string rawRow;
  fMeasure.FormatRawRow(raw, rawRow);
  AppendRawRow(CurrentDataFileName(), rawRow);

  // The raw row is already written when a railed point fails here.
  if (block.measureStatus == 4) {
    PostStatus(101, "Signal railed during measurment, measure cancelled");
    return -1;
  }
  TMotorResults mr;
  // The second read runs only when the first fails; if both fail, the previous point's phasors
  // stay in use and only a status is posted.
  if (motor->ReadMotorResults(mr) != 0 && motor->ReadMotorResults(mr) != 0) {
    PostStatus(1, "Unable to read motor amplitude and phase");
  } else {
    MotorAmplitudePhasor = {mr.Ampl_i, mr.Ampl_q};
    MotorAmplitudePhasor2 = {mr.Ampl_i2, mr.Ampl_q2};
  }
  // A failed read is tolerated when the bus is simulated.
  if (readResult != 0 && !BusSimulated()) {
    PostStatus(101, "Unable to read results from module, measure cancelled");
    return -2;
  }
  d.fOrvxStatus = block.measureStatus;
  d.fGain = block.measureGain;
  d.fValid = true;
  d.fTime = stamp;
  d.fSignal = {block.InPhaseVoltage, block.QuadVoltage};
  d.fSignal_ch2 = {block.InPhaseVoltageCh2, block.QuadVoltageCh2};
  d.fSignalStd = {block.InPhaseStdDev, block.QuadStdDev};
  d.fMaxPickupSignal = CAbs(d.fSignal) * block.measureGain;
  d.fMaxCalibSignal = CAbs(d.fSignal_ch2) * block.measureGain;
  d.fAmplitude = MotorAmplitudePhasor;
  d.fAmplitude2 = MotorAmplitudePhasor2;
  int32_t readings = 0;
  if (mod->GetMeasureCount(readings) == 0) d.fReadings = readings;
  motor->ReadSDO(motor_param::kActualPosition, d.fPosition);
  motor->ReadSDO(motor_param::kCurrent, d.fCurrent);
  motor->ReadSDO(motor_param::kDriveReading, d.fCurrentPP);
  d.fMotorStatus = 0;
  int32_t mode = 0;
  motor->ReadSDO(motor_param::kMode, mode);
  if (mode != kMotorOscillating) {
    PostStatus(101, "Motor stopped while measuring, measure cancelled");
    return -5;
  }
  // Replaces the CAN stamp set above with the mid-point of the start and end system timestamps.
  d.fTime = Average2(EndFields[kFieldTimeStamp], StartFields[kFieldTimeStamp]);
  d.fTemperature = gOvenHost.Active.load() ? gOvenHost.LastTemperature.load() : temperature;
  d.fField = field;
  // The end fields become the next point's start fields, so consecutive points share one boundary
  // reading.
  StartFields = EndFields;
  return 0;
}
