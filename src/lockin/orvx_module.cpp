// The measurement module: its life cycle and the drive, averaging, gain and housekeeping operations.
#include "lockin/orvx_module.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "common/number_format.h"
#include "common/wait.h"
#include "config/coil_config.h"
#include "config/install_folders.h"
#include "config/module_config.h"
#include "config/settings.h"
#include "files/status.h"
#include "files/trace.h"
#include "lockin/lockin_globals.h"
#include "lockin/orvx_module_table.h"
#include "lockin/reverse_heartbeat.h"
#include "lockin/waveform_recorder.h"
#include "measure/measure_globals.h"
#include "option/option_globals.h"
#include "platform/thread.h"

using namespace orvx_param;

namespace {

constexpr double kLineFrequencySettleMs = 100;
constexpr double kDefaultSignalScale = 25;

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// "a.b.c" into three numbers; a part that is not a number gives 0.
void SplitVersion(const std::string& text, std::array<int32_t, 3>& parts) {
  parts = {0, 0, 0};
  std::string rest = text + ".";
  for (int32_t& part : parts) {
    const size_t dot = rest.find('.');
    if (dot == std::string::npos) break;
    double v = 0;
    int32_t n = 0;
    if (ParseDouble(rest.substr(0, dot), v) && TruncToInt32(v, n)) part = n;
    rest.erase(0, dot + 1);
  }
}

int32_t RawWrite(int32_t node, int32_t index, int32_t sub, uint32_t value, int32_t len) {
  uint8_t data[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                     static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return TCAN::WriteSDO(node, index, sub, len, data, len);
}

}  // namespace

TORVXModule* OrvxModule() {
  if (!gBus.Can) return nullptr;
  return dynamic_cast<TORVXModule*>(gBus.Can->OrvxModule.get());
}

TORVXModule::TORVXModule()
    : TModule(kOrvxModuleClass), Recorder_(std::make_unique<TWaveformRecorder>(*this)) {
  ModuleName = gOption.ProductName;
  nodeId = gBus.OrvxNode.load();
}

TORVXModule::~TORVXModule() {
  // The recorder thread reads this module, so it must have ended before the module's memory goes: a
  // bounded join that gave up would leave it reading freed memory. Told to stop, it ends within one
  // bus transfer (each bounded by the CAN library's own time-out), so waiting for it is bounded too.
  Recorder_->Shutdown(-1);
}

std::string TORVXModule::Identity() {
  return Upper(gSettings.OrvxIdn);
}

TFields TORVXModule::StartMeasureReadings() const {
  std::lock_guard lk(ReadingsLock_);
  return StartReadings_;
}

int32_t TORVXModule::Initialize() {
  Trace1(0);
  DeviceName = "Veltrane " + gOption.ProductName + " Module";
  EmergencyDescription.assign(1, std::string());
  SromData.clear();
  ModuleLimitsRead = false;
  nodeId = gBus.OrvxNode.load();
  if (IsSimulated()) {
    ModuleName = gOption.ProductName;
    HardwareVersion = SoftwareVersion = "Simulating";
    SetSimState(kSetGain, 1);
    SetSimState(kGain, 1);
    LoadOrvxCalibration({});
    LoadCoilConfiguration(CoilFileName(gSettings.CoilSerial));
    // The simulated drive is clamped like the real one: to the limits the calibration gives.
    DriveFieldMax = ModCal.maxAmplitude;
    DriveFieldMin = ModCal.minAmplitude;
    DriveFrequencyMax = ModCal.maxFrequency;
    DriveFrequencyMin = ModCal.minFrequency;
    return 0;
  }
  return InitializeHardware();
}

int32_t TORVXModule::InitializeHardware() {
  const std::string product = gOption.ProductName;
  const std::string unable = "Unable to initialize " + product + " module";
  HardwareVersion = SoftwareVersion = "unknown";
  if (!BusOpen()) {
    TCAN::ErrorStatus(2, unable + " (NotInitialized");
    return 6;
  }
  // 4: the node.
  if (const int32_t st = TCAN::AddNode(nodeId); st != 0) {
    TCAN::ErrorStatus(2, unable + " (AddNode)");
    return st;
  }
  if (const int32_t st = TCAN::SearchNode(nodeId); st != 0) {
    TCAN::ErrorStatus(2, unable + " node " + std::to_string(nodeId) + " (SearchNode)");
    return st;
  }
  // 5: the identity. A module of another kind on this node must not be driven as a lock-in.
  std::string name;
  if (const int32_t st = ReadText(kDeviceName, name); st != 0) {
    ModuleErrorStatus(2, unable + " (DeviceName)");
    return st;
  }
  DeviceName = name;
  const std::string identity = Identity();
  if (Upper(name).find(identity) == std::string::npos) {
    ModuleErrorStatus(2, "Module on CAN address " + std::to_string(nodeId) + " (" + name + ") is not an " +
                             identity + " module");
    return 1;
  }
  // From here on a failing step is reported and the start goes on; the first failure is the result,
  // so a later success never hides it.
  int32_t result = 0;
  auto note = [&result](int32_t st) {
    if (result == 0) result = st;
    return st;
  };
  // 6: versions.
  if (note(ReadText(kHardwareVersion, HardwareVersion)) != 0) {
    HardwareVersion = "unknown";
    ModuleErrorStatus(2, unable + " (HardwareVersion)");
  }
  if (note(ReadText(kSoftwareVersion, SoftwareVersion)) != 0) {
    SoftwareVersion = "unknown";
    ModuleErrorStatus(2, unable + " (SoftwareVersion)");
  }
  SplitVersion(SoftwareVersion, SoftwareVersionNumber);
  FwVersion = SoftwareVersionNumber[0] * 10000 + SoftwareVersionNumber[1] * 100 + SoftwareVersionNumber[2];
  // 7: a module that was never told the mains frequency gets the site's.
  {
    int32_t set = -1;
    if (ReadSDO(kLineFrequencySet, set) == 0 && set == 0) {
      SendSDO(kLineFrequency, gSettings.LineFrequency);
      WaitMs(kLineFrequencySettleMs);
    }
  }
  // 8: the analog output the module drives.
  {
    int32_t out = 0;
    if (ReadSDO(kAnalogOutput, out) == 0 && (out == 1 || out == 2)) AnalogOutputChoice = out - 1;
  }
  // 9-10: descriptions (the DSP faults are recognised by them) and calibration memory 1.
  LoadEmcyDescription(nodeId, EmergencyDescription);
  gBus.OrvxDspMissingEmcy = FindEmcyDescription("{14,0}");
  gBus.OrvxDspProgrammingEmcy = FindEmcyDescription("{14,1}");
  LoadSromData(nodeId, 1, SromData);
  // 11: transmit PDOs 1-3 (1 on change, 2 and 3 synchronous), the other two off, receive PDO 1.
  {
    int32_t st = 0;
    const uint32_t cob = 0x180 + static_cast<uint32_t>(nodeId);
    const uint32_t types[3] = {255, 0, 0};
    for (int32_t pdo = 1; pdo <= 3 && st == 0; ++pdo) {
      st = TCAN::CreatePDO(nodeId, pdo, 8, cob);
      if (st == 0) st = RawWrite(nodeId, 0x1800 + pdo - 1, 2, types[pdo - 1], 1);
    }
    if (st == 0) st = RawWrite(nodeId, 0x1803, 2, 0, 1);
    if (st == 0) st = RawWrite(nodeId, 0x1804, 2, 0, 1);
    if (st == 0) st = RawWrite(nodeId, 0x1400, 1, 0x186, 4);
    if (st == 0) st = RawWrite(nodeId, 0x1400, 2, 255, 1);
    note(st);
  }
  // 12: the signal scale of the "Max. Signal" column.
  {
    double scale = 0;
    ModuleSignalScale = ReadSDO(kSignalScale, scale) == 0 ? scale : kDefaultSignalScale;
  }
  // 13: the drive limits come from the calibration; the module's own are read for the operator (a
  // failed read leaves the calibration's limits as they are).
  DriveFieldMax = ModCal.maxAmplitude;
  DriveFieldMin = ModCal.minAmplitude;
  DriveFrequencyMax = ModCal.maxFrequency;
  DriveFrequencyMin = ModCal.minFrequency;
  ModuleLimitsRead = ReadSDO(kModuleFieldMin, ModuleFieldMin) == 0 &&
                     ReadSDO(kModuleFrequencyMin, ModuleFrequencyMin) == 0 &&
                     ReadSDO(kModuleFieldMax, ModuleFieldMax) == 0 &&
                     ReadSDO(kModuleFrequencyMax, ModuleFrequencyMax) == 0;
  // 14-15: calibrations, then the coil set, whose B/I the module needs.
  LoadOrvxCalibration(SromData);
  ReadOrvxCalibrationItems(SromData);
  LoadCoilConfiguration(CoilFileName(gSettings.CoilSerial));
  if (CoilCal.modBoverI <= 0) CoilCal.modBoverI = 1;
  if (CoilCal.trimBoverI <= 0) CoilCal.trimBoverI = CoilCal.modBoverI;
  note(SetCoilsBoverI(CoilCal.modBoverI, CoilCal.trimBoverI));
  // 16: the largest field the drive current allows.
  ModCal.maxAmplitude = std::floor(std::fabs(CoilCal.modBoverI) * 10 * CoilCal.MaxDriveCurrent) * 0.1;
  // 17: initialisation complete; the heartbeat keeps the module driving.
  note(SendSDO(kInitDone, 0));
  if (!gOption.IsNimb()) StartReverseHeartbeat();
  return result;
}

bool TORVXModule::Finalize(bool isReset) {
  (void)isReset;
  // Real time: a capture may be inside a transfer that only the library's time-out ends.
  const bool ended = Recorder_->Shutdown(TThread::RealTimeBound(TWaveformRecorder::kMarginMs));
  if (!ended) ShowStatus(2, "The waveform recorder did not stop");
  StopReverseHeartbeat();
  const int32_t hb = SendReverseHeartbeat(0);
  if (IsSimulated() || !BusOpen()) {
    EmergencyDescription.assign(1, std::string());
    SromData.clear();
    return ended;
  }
  if (hb == 0) RawWrite(nodeId, 0x1800, 2, 0, 1);
  SetTableState(0);
  TCAN::SetPreOperational(nodeId);
  TCAN::DeleteNode(nodeId);
  EmergencyDescription.assign(1, std::string());
  SromData.clear();
  return ended;
}

// ---- drive and averaging ----

int32_t TORVXModule::SetDriveField(double field) {
  field = std::clamp(field, DriveFieldMin.load(), std::max(DriveFieldMin.load(), DriveFieldMax.load()));
  SetSimState(kDriveField, field);
  SetSimState(kSetDriveField, field);
  const int32_t st = SendSDO(kSetDriveField, field);
  if (st == 0) DriveFieldSet = field;
  return st;
}

int32_t TORVXModule::SetDriveFrequency(double freq) {
  freq = std::clamp(freq, DriveFrequencyMin.load(),
                    std::max(DriveFrequencyMin.load(), DriveFrequencyMax.load()));
  SetSimState(kDriveFrequency, freq);
  double avg = 0;
  GetSimState(kAveragingTime, avg);
  SetSimState(kMeasureCount, std::max(1.0, std::trunc(freq * avg)));
  const int32_t st = SendSDO(kSetDriveFrequency, freq);
  if (st == 0) DriveFrequencySet = freq;
  return st;
}

int32_t TORVXModule::SetAveragingTime(int32_t mode, double duration, double cycles, double frequency) {
  double samples = 0, cycleTime = 0;
  if (frequency > 0) {
    samples = duration * frequency;
    cycleTime = cycles / frequency;
  }
  samples = std::max(samples, 1.0);
  double time = duration;
  if (mode == 1)
    time = cycleTime;
  else if (mode != 0)
    time = std::max(duration, cycleTime);
  SetSimState(kAveragingTime, time);
  SetSimState(kMeasureCount, samples);
  const int32_t st = SendSDO(kSetAveragingTime, time);
  if (st == 0) AveragingTimeSet = time;
  return st;
}

int32_t TORVXModule::GetDriveField(double& field) {
  return ReadSDO(kDriveField, field);
}

int32_t TORVXModule::GetDriveFrequency(double& freq) {
  return ReadSDO(kDriveFrequency, freq);
}

int32_t TORVXModule::GetAveragingTime(double& time) {
  if (IsSimulated()) return GetSimState(kAveragingTime, time);
  time = 1.0;
  return ReadSDO(kAveragingTime, time);
}

int32_t TORVXModule::GetMeasureCount(int32_t& count) {
  count = 0;
  return ReadSDO(kMeasureCount, count);
}

int32_t TORVXModule::ReadGain(double& gain) {
  const int32_t st = ReadSDO(kGain, gain);
  double g = 0;
  GetSimState(kGain, g);
  SetSimState(kSetGain, g);
  return st;
}

int32_t TORVXModule::WriteGain(double gain) {
  const double sent = (gain < 1 || gain > 100) ? -2.0 : gain;
  const int32_t st = SendSDO(kSetGain, sent);
  SetSimState(kGain, gain < 1 ? 1.0 : gain);
  return st;
}

int32_t TORVXModule::SetMeasureMode(int32_t mode) {
  return SendSDO(kMeasureMode, mode);
}

int32_t TORVXModule::GetMeasureMode(int32_t& mode) {
  return ReadSDO(kActualMeasureMode, mode);
}

int32_t TORVXModule::SetCoilsBoverI(double ModBoverI, double TrimBoverI) {
  if (IsSimulated()) return 0;
  int32_t st = SendSDO(kDriveBoverI, ModBoverI);
  if (st == 0) st = SendSDO(kTrimBoverI, TrimBoverI);
  return st;
}

int32_t TORVXModule::GetCoilsBoverI(double& ModBoverI, double& TrimBoverI) {
  ModBoverI = 1.0;
  TrimBoverI = 1.0;
  if (IsSimulated()) return 0;
  int32_t st = ReadSDO(kDriveBoverI, ModBoverI);
  if (st == 0) st = ReadSDO(kTrimBoverI, TrimBoverI);
  return st;
}

int32_t TORVXModule::SendReverseHeartbeat(int32_t timeout) {
  int32_t st = SendSDO(kReverseHeartbeat, timeout);
  if (st != 0) st = SendSDO(kReverseHeartbeat, timeout);
  return st;
}

int32_t TORVXModule::ReadThermometer(double& temperature) {
  return ReadSDO(kThermometer, temperature);
}

int32_t TORVXModule::SetBridgeIVmode(int32_t mode) {
  return SendSDO(kBridgeIVMode, mode);
}

int32_t TORVXModule::SetBridgeState(int32_t state) {
  return SendSDO(kBridgeState, state);
}

int32_t TORVXModule::SetBridgeVoltage(double v) {
  return SendSDO(kBridgeVoltage, v);
}

int32_t TORVXModule::SetBridgeCurrent(double i) {
  return SendSDO(kBridgeCurrent, i);
}

int32_t TORVXModule::SetBridgePower(double p) {
  return SendSDO(kBridgePower, p);
}

int32_t TORVXModule::ReadBridgeResistance(double& r) {
  r = 0;
  return ReadSDO(kBridgeResistance, r);
}

int32_t TORVXModule::SetTableState(int32_t mode) {
  int32_t current = -1;
  const int32_t st = ReadSDO(kTableStateRead, current);
  if (st == 0 && current == mode) return 0;
  return SendSDO(kTableStateWrite, mode);
}

int32_t TORVXModule::SetMrTableState(int32_t mode) {
  int32_t current = -1;
  const int32_t st = ReadSDO(kMrTableStateRead, current);
  if (st == 0 && current == mode) return 0;
  return SendSDO(kMrTableStateWrite, mode);
}

int32_t TORVXModule::SetTableNumber(int32_t tableType, int32_t tableNumber) {
  return SendSDO(tableType == 2 ? kMrTableNumber : kTableNumber, tableNumber);
}

int32_t TORVXModule::SetTableName(int32_t tableType, const std::string& name) {
  if (!BusOpen()) return 6;
  if (IsSimulated()) return 0;
  uint8_t data[16] = {};
  for (size_t i = 0; i < 16 && i < name.size(); ++i) data[i] = static_cast<uint8_t>(name[i]);
  return TCAN::WriteSDO(nodeId, tableType == 2 ? 0x6802 : 0x6800, 5, 16, data, 16);
}

void TORVXModule::Trace1(int32_t opNumber) {
  if (TraceFlags.load() & kTraceOrvxOps) SendSDO(kOperationTrace, opNumber);
}
