/*
 * Drives the motor module over the bus. Every parameter write goes through SendSDO, which also
 * stores the value in the simulation state that the simulated paths read back. When the frequency
 * changed, SetOscillation runs the mode sequence on, frequency change, on; it then starts
 * oscillation and sets the amplitude. The last values written are kept in the shared atomics
 * MotorFrequencySet and MotorAmplitudeSet. Initialize must run first: it adds and checks the node,
 * reads the identity, loads fault descriptions and calibration, loads the servo set if the motor
 * was off, redefines the origin and leaves the motor oscillating at zero amplitude.
 */
#include "bus/motor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "bus/motor_table.h"
#include "common/clock.h"
#include "common/number_format.h"
#include "common/wait.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/status.h"
#include "files/trace.h"
#include "lockin/orvx_simulation.h"
#include "option/option_globals.h"
#include "temperature/oven_host_state.h"

using namespace motor_param;

// SetOscillation compares the requested frequency against this value, and Initialize resets it to
// 0 so that the frequency sequence always runs once.
std::atomic<double> MotorFrequencySet{0.0};
std::atomic<double> MotorAmplitudeSet{0.0};
// Ends WaitForAmplitude's loop early; Initialize clears it so an earlier stop does not cut the
// bring-up's waits.
std::atomic<bool> MotorAbort{false};

namespace {

constexpr double kOvenMaxAmplitude = 2.0;  // mm
constexpr double kAmplitudeBuildUpMs = 2500;
constexpr double kModeStepMs = 100;
// Bound of WaitForAmplitude's loop, counted as the sum of its wait steps.
constexpr double kSettleBoundMs = 2000;
// Two successive amplitude reads closer than this count as settled.
constexpr double kSettleDelta = 0.015;  // mm
// The simulated oscillation's phase: with the simulated module's DC phase it adds up to 180 degrees, so
// a simulated moment has the sign of the field.
constexpr double kSimulatedMotorPhaseDeg = 95.0;
// Simulation-state parameter number from which ReadMotorResults takes the number of cycles to
// average.
constexpr int32_t kSimMeasureCount = 59;

// The two characters before `end` in `text` (fewer at the start) as a number; 0 when not a number.
int32_t TwoDigitsBefore(const std::string& text, size_t end) {
  // With end 1 the start is 0, so only one character is read; for example "1.1" with end 1 gives
  // 1.
  const size_t start = end >= 2 ? end - 2 : 0;
  const std::string part = text.substr(start, end - start);
  int32_t v = 0;
  for (const char c : part) {
    // Spaces are skipped, so " 9" reads as 9.
    if (c == ' ') continue;
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Firmware before 1.1.11 cannot supervise the following error.
bool FollowErrorUnsupported(const std::string& version) {
  const size_t dot1 = version.find('.');
  // A version without two dots counts as supporting the following error.
  if (dot1 == std::string::npos) return false;
  const int32_t major = TwoDigitsBefore(version, dot1);
  const size_t dot2 = version.find('.', dot1 + 1);
  if (dot2 == std::string::npos) return false;
  const int32_t minor = TwoDigitsBefore(version, dot2);
  // The build is read from at most the two characters right after the second dot.
  const int32_t build = TwoDigitsBefore(version.substr(0, std::min(version.size(), dot2 + 3)),
                                        std::min(version.size(), dot2 + 3));
  // Any field that does not parse counts as 0 here.
  return major <= 1 && minor <= 1 && build < 11;
}

}  // namespace

// b must hold at least 20 bytes. The amplitudes are converted from metres to mm (×1000) and the
// squares from m² to mm² (×1e6); bytes 18 and 19 are taken raw.
TMotorResults DecodeMotorResults(const uint8_t* b) {
  TMotorResults r;
  r.Ampl_i = GetReal32(b) * 1000.0;
  r.Ampl_q = GetReal32(b + 4) * 1000.0;
  r.Ampl_i2 = GetReal32(b + 8) * 1000000.0;
  r.Ampl_q2 = GetReal32(b + 12) * 1000000.0;
  r.Cycles = GetU16(b + 16);
  r.ErrorCode = b[18];
  r.Signature = b[19];
  return r;
}

void MotorWaitMs(double ms) {
  // A simulated motor never waits.
  if (gOption.SimulationMask.load() & kSimMotor) return;
  // OptionState -1 takes the plain sleep; every other state takes WaitMs.
  if (gOption.OptionState.load() == -1)
    SleepMs(ms);
  else
    WaitMs(ms);
}

TMotor* Motor() {
  if (!gBus.Can) return nullptr;
  // Null as well when the bus's motor slot holds a module that is not a TMotor.
  return dynamic_cast<TMotor*>(gBus.Can->Motor.get());
}

TMotor::TMotor() : TModule(kMotorModuleClass) {
  DeviceName = "Veltrane Motor Module";
}

TMotor::~TMotor() = default;

int32_t TMotor::SendSDO(int32_t param, double value) {
  if (!BusOpen()) return kBusNotOpen;
  // Stored for a real motor too, so the simulated state tracks every write.
  SetSimState(param, value);
  if (param == kTargetPosition) {
    double mode = 0;
    GetSimState(kMode, mode);
    // While the simulated mode is off, a target is only stored and nothing moves.
    if (mode != 0) {
      // The simulated motor arrives at once, within the travel.
      const double p =
          std::clamp(value, MotorCal.MinPosition, std::max(MotorCal.MinPosition, MotorCal.MaxPosition));
      SetSimState(kTargetPosition, p);
      SetSimState(kActualPosition, p);
      SetSimState(kPositionCounter, p);
      SetSimState(kMoving, 0);
    }
  }
  if (IsSimulated()) return 0;
  // A non-zero mode write while MotorFault is set is dropped and answers 0; an off write still
  // passes.
  if (param == kMode && value != 0.0 && gBus.MotorFault.load() != 0) return 0;
  return TypedWrite(param, value);
}

int32_t TMotor::SendSDO(int32_t param, int32_t value) {
  return SendSDO(param, static_cast<double>(value));
}

int32_t TMotor::ReadMotorResults(TMotorResults& value) {
  // Reset first, so every failing path hands back zeros.
  value = TMotorResults{};
  if (!BusOpen()) return kBusNotOpen;
  if (IsSimulated()) {
    double cycles = 0, a = 0;
    GetSimState(kSimMeasureCount, cycles);
    GetSimState(kAmplitude, a);
    // The count is truncated, and a negative count becomes 0.
    value.Cycles = static_cast<int32_t>(std::max(0.0, std::trunc(cycles)));
    if (value.Cycles == 0) return 0;
    const double phi = kSimulatedMotorPhaseDeg * std::numbers::pi / 180.0;
    double si = 0, sq = 0, si2 = 0, sq2 = 0;
    for (int32_t k = 0; k < value.Cycles; ++k) {
      // Each cycle adds fresh noise of 0.01×SimulationRandom to the amplitude. For example, with a
      // = 2 and no noise, i ≈ 2·cos 95° ≈ −0.174 and q ≈ 2·sin 95° ≈ 1.992.
      const double i = (a + 0.01 * SimulationRandom()) * std::cos(phi);
      const double q = (a + 0.01 * SimulationRandom()) * std::sin(phi);
      si += i;
      sq += q;
      si2 += i * i;
      sq2 += q * q;
    }
    // Means of the components and of their squares, the same quantities the real block carries.
    const double n = value.Cycles;
    value.Ampl_i = si / n;
    value.Ampl_q = sq / n;
    value.Ampl_i2 = si2 / n;
    value.Ampl_q2 = sq2 / n;
    return 0;
  }
  uint8_t bytes[kMotorResultsBytes] = {};
  // On failure value stays all zeros.
  const int32_t st = ReadRecord(kResults, bytes);
  if (st == 0) value = DecodeMotorResults(bytes);
  return st;
}

int32_t TMotor::SetAmplitude(double newAmplitude, double rate) {
  (void)rate;
  double a = newAmplitude;
  // The amplitude is capped only while the oven is active.
  if (gOvenHost.Active.load() && a > kOvenMaxAmplitude) {
    PostStatus(1, "Amplitude = " + FormatG(a) + " exceeds maximum (2mm) for Oven, using 2mm.");
    a = kOvenMaxAmplitude;
  }
  // The write status is discarded, and MotorAmplitudeSet is updated even if the write failed.
  SendSDO(kAmplitude, a);
  MotorAmplitudeSet = a;
  // Each call waits 2500 ms, including SetAmplitude(0) inside SetOscillation.
  MotorWaitMs(kAmplitudeBuildUpMs);
  return 0;
}

int32_t TMotor::WaitForAmplitude(double frequency) {
  // About 1.05 periods in ms. At 40 Hz: 26.25 → whole 26 → settle 500, step 50. At frequency 0:
  // 10000 → settle 100000, step 10000, so the bound ends the loop after one step. A negative
  // frequency clamps to 0 and gives settle 500, step 50.
  double period = frequency != 0 ? 1050.0 / frequency : 10000.0;
  period = std::clamp(period, 0.0, 10000.0);
  const double whole = std::trunc(period);
  const double settle = std::max(10.0 * whole, 500.0);
  const double step = std::max(whole, 50.0);
  double previous = 0;
  int32_t st = ReadSDO(kAmplitude, previous);
  // A simulated motor gets one read and no wait.
  if (IsSimulated()) return st;
  double elapsed = 0;
  while (elapsed <= kSettleBoundMs && !MotorAbort.load()) {
    double now = 0;
    st = ReadSDO(kAmplitude, now);
    // Settling needs both a small change and at least `settle` ms elapsed.
    if (std::fabs(now - previous) < kSettleDelta && elapsed >= settle) break;
    previous = now;
    MotorWaitMs(step);
    elapsed += step;
  }
  return st;
}

int32_t TMotor::StartOscillate() {
  int32_t mode = 0;
  const int32_t st = ReadSDO(kMode, mode);
  // A failed read leaves mode 0, so the sequence is sent.
  if (mode != kMotorOscillating) {
    // The motor is switched on before it is set to oscillate.
    SendSDO(kMode, kMotorOn);
    SendSDO(kMode, kMotorOscillating);
  }
  MotorWaitMs(kModeStepMs);
  return st;
}

int32_t TMotor::SetOscillation(const TOscillation& oscillation, bool bInit) {
  (void)bInit;
  double position = 0, limit = 0;
  // The position is read before the sequence so the motor can be sent back there afterwards.
  ReadSDO(kActualPosition, position);
  ReadSDO(kCurrentLimit, limit);
  int32_t result = 0;
  // Changes of 0.001 Hz or less skip the frequency sequence.
  if (std::fabs(oscillation.Frequency - MotorFrequencySet.load()) > 0.001) {
    SetAmplitude(0);
    // Keeps the last non-zero status of the sequence and waits 100 ms after every step.
    auto step = [&result](int32_t st) {
      if (st != 0) result = st;
      MotorWaitMs(kModeStepMs);
    };
    step(SendSDO(kMode, kMotorOn));
    step(SendSDO(kMode, kMotorFrequencyChange));
    const int32_t st = SendSDO(kFrequency, oscillation.Frequency);
    // Recorded only when the module accepted the frequency, so a failed write is retried on the
    // next call.
    if (st == 0) MotorFrequencySet = oscillation.Frequency;
    step(st);
    step(SendSDO(kMode, kMotorOn));
    step(SendSDO(kTargetPosition, position));
  }
  // Runs whether or not the frequency changed.
  StartOscillate();
  SetAmplitude(oscillation.Amplitude);
  return result;
}

int32_t TMotor::Initialize(int32_t CanId) {
  MotorAbort = false;
  nodeId = CanId;
  ModuleName = "Motor";
  DeviceName = "Veltrane Motor Module";
  HardwareVersion = SoftwareVersion = "unknown";
  EmergencyDescription.assign(1, std::string());
  SromData.clear();
  NodeAdded_ = false;
  // A simulated motor gets default state values and no bus access; it returns success.
  if (IsSimulated()) {
    HardwareVersion = SoftwareVersion = "Simulating";
    for (const int32_t p :
         {kMode, kMoving, kPositionCounter, kTargetPosition, kVelocityRead, kVelocity, kActualPosition})
      SetSimState(p, 0);
    SetSimState(kFrequency, 40);
    SetSimState(kAmplitude, 2);
    SetSimState(kDriveReading, 0.5);
    SetSimState(kCurrent, 0.043);
    SetSimState(125, 128);
    SetSimState(kSinkTemperature, 35);
    SetSimState(kBoardTemperature, 30);
    LoadMotorConfiguration({});
    return 0;
  }
  const std::string unable = "Unable to initialize Motor module";
  if (!BusOpen()) {
    TCAN::ErrorStatus(2, unable + " (NotInitialized");
    return kBusNotOpen;
  }
  if (const int32_t st = TCAN::AddNode(nodeId); st != 0) {
    TCAN::ErrorStatus(2, unable + " (AddNode)");
    return st;
  }
  NodeAdded_ = true;
  if (const int32_t st = TCAN::SearchNode(nodeId); st != 0) {
    TCAN::ErrorStatus(2, unable + " (SearchNode)");
    return st;
  }
  {
    int32_t boot = -1;
    const int32_t st = ReadSDO(kBootState, boot);
    // A boot state other than 0 fails with 1 when the read itself succeeded.
    if (st != 0 || boot != 0) {
      TCAN::ErrorStatus(2, unable + " (InBootState)");
      return st != 0 ? st : 1;
    }
  }
  if (const int32_t st = ReadText(kDeviceName, DeviceName); st != 0) {
    TCAN::ErrorStatus(2, unable + " (DeviceName)");
    return st;
  }
  if (const int32_t st = ReadText(kHardwareVersion, HardwareVersion); st != 0) {
    HardwareVersion = "unknown";
    TCAN::ErrorStatus(2, unable + " (HardwareVersion)");
    return st;
  }
  if (const int32_t st = ReadText(kSoftwareVersion, SoftwareVersion); st != 0) {
    SoftwareVersion = "unknown";
    TCAN::ErrorStatus(2, unable + " (SoftwareVersion)");
    return st;
  }
  const bool noFollowError = FollowErrorUnsupported(SoftwareVersion);
  // Descriptions: the fault reaction recognises the motor's faults by their numbers.
  LoadEmcyDescription(nodeId, EmergencyDescription);
  gBus.MotorEncoderEmcy = FindEmcyDescription("{8,0}");
  gBus.MotorFollowingErrorEmcy = FindEmcyDescription("{8,1}");
  gBus.MotorComplianceHighEmcy = FindEmcyDescription("{7,20}");
  gBus.MotorComplianceLowEmcy = FindEmcyDescription("{7,21}");
  // If the SROM read fails, the configuration is loaded from an empty set.
  if (LoadSromData(nodeId, 1, SromData) != 0) SromData.clear();
  LoadMotorConfiguration(SromData);
  // Old firmware cannot supervise the following error, whatever the configuration asks for.
  if (noFollowError) MotorCal.EnableFollowError = 0;
  MotorCal.LinearMode = 0;
  // A motor that was off has no servo set yet (or lost it): load it and mark it loaded.
  int32_t mode = 0;
  ReadSDO(kMode, mode);
  if (mode == kMotorOff) {
    SendSDO(kConfigMarker, 0);
    SendSDO(kKp, MotorCal.Kp);
    SendSDO(kTd, MotorCal.Td);
    SendSDO(kTi, MotorCal.Ti);
    SendSDO(kGamma, MotorCal.Gamma);
    SendSDO(kILimit, MotorCal.ILimit);
    // The marker is cleared first and written last, so a load that stops partway leaves it at 0.
    SendSDO(kConfigMarker, kMotorConfigured);
  }
  SendSDO(kOwned, 1);
  SendSDO(kOwnership5, 5);
  TCAN::CreatePDO(nodeId, 1, 1, 0x180 + static_cast<uint32_t>(nodeId));
  // The mode is read again here and chooses the origin branch; if this read fails, the earlier
  // value stays.
  ReadSDO(kMode, mode);
  // Written only when the setting is above 2.
  if (gSettings.MaxFollowError > 2) SendSDO(kMaxFollowError, gSettings.MaxFollowError);
  SendSDO(kAcceleration, MotorCal.MaxAcceleration);
  SendSDO(kVelocity, MotorCal.TouchdownVelocity);
  SendSDO(kCurrentLimit, MotorCal.TouchdownCurrentLimit);
  // The origin is where the motor stands now: redefine it without a current so nothing moves.
  int32_t st = 0;
  // These writes bypass SendSDO (no simulated state, no fault drop) and are skipped once st is
  // non-zero.
  auto direct = [this, &st](int32_t param, double value) {
    if (st == 0) st = TypedWrite(param, value);
  };
  double position = 0;
  if (mode != kMotorOff) {
    SetAmplitude(0);
    // st is overwritten here; any status before it is dropped.
    st = SendSDO(kMode, kMotorOn);
    if (st == 0) st = ReadSDO(kPositionCounter, position);
    if (st == 0) Trace(kTraceMotor, "Motor position " + FormatG(position - MotorCal.MaxTravel) + " mm");
    direct(kCurrentLimit, 0);
    if (st == 0) MotorWaitMs(2000);
    direct(kPositionCounter, 0);
    if (st != 0) TCAN::ErrorStatus(1, "Cannot redefine motor origin at zero [ON state]");
  } else {
    direct(kCurrentLimit, 0);
    if (st == 0) MotorWaitMs(100);
    if (st == 0) st = SendSDO(kMode, kMotorOn);
    if (st == 0) st = ReadSDO(kPositionCounter, position);
    // The target is set to the present position so that switching on holds the motor where it
    // stands.
    if (st == 0) st = SendSDO(kTargetPosition, position);
    if (st == 0) MotorWaitMs(1000);
    direct(kPositionCounter, 0);
    if (st != 0) TCAN::ErrorStatus(1, "Cannot initialize motor from Off state");
  }
  SendSDO(kCurrentLimit, MotorCal.HomeCurrentLimit);
  SendSDO(kVelocity, MotorCal.MaxVelocity);
  // Derived from the calibration limits; for example, Min 0 and Max 50 give 50.
  MotorCal.MaxTravel = MotorCal.MaxPosition - MotorCal.MinPosition;
  // Oscillating at the measuring frequency with no amplitude.
  MotorFrequencySet = 0;
  const int32_t result = SetOscillation({.Amplitude = 0, .Frequency = MotorCal.MeasureFrequency}, true);
  MotorWaitMs(kModeStepMs);
  // Origin failures are only reported by ErrorStatus; the result returned is SetOscillation's.
  return result;
}

int32_t TMotor::Finalize(bool IsReset) {
  // When simulated or with the bus closed, only the node flag is cleared.
  if (IsSimulated() || !BusOpen()) {
    NodeAdded_ = false;
    return 0;
  }
  // Before a reset the motor is neither switched off nor released.
  if (!IsReset) {
    SendSDO(kMode, kMotorOff);
    SendSDO(kOwned, 0);
    TCAN::SetPreOperational(nodeId);
  }
  EmergencyDescription.assign(1, std::string());
  SromData.clear();
  // DeleteNode runs only after AddNode succeeded.
  if (NodeAdded_) TCAN::DeleteNode(nodeId);
  NodeAdded_ = false;
  return 0;
}
