// What the virtual motor does with its parameters: the servo's moves with velocity and acceleration
// limits, the stops, the position counter and its origin, the oscillation's results block, the
// position stream and the injected faults. Internally millimetres and seconds of the rig's clock.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "can/rig/motor_node.h"

namespace {

constexpr double kStepS = 0.001;           // integration step of the motion
constexpr int kMostSteps = 200000;         // a long pause between reads is jumped over past this
constexpr double kMinDriveCurrent = 0.01;  // A: below it the servo has no force to move the carriage
constexpr double kFollowingErrorM = 0.0025;
constexpr double kPdoPeriodS = 0.01;  // real seconds between two position messages

void PutR32(std::vector<uint8_t>& b, double v) {
  const float f = static_cast<float>(v);
  uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

}  // namespace

double TRigMotor::RigSeconds() const {
  const double scale = Config.TimeScale > 0 ? Config.TimeScale : 1.0;
  return std::chrono::duration<double>(TClock::now() - Epoch).count() * scale;
}

double TRigMotor::Carriage() {
  Advance();
  return X;
}

double TRigMotor::OscillationAmplitude() {
  Advance();
  return Mode == 2 ? std::fabs(Metres(0x6002, 2)) * 1000.0 : 0.0;
}

double TRigMotor::OscillationFrequency() {
  return Mode == 2 ? std::fabs(Metres(0x6002, 1)) : 0.0;
}

void TRigMotor::StartMove(double target) {
  Target = target;
  MoveStart = X;
  Stalled = 0;
  Moving = true;
  if (Faults.SilentDuringMove) SetSilent(true);  // the confirmation of this write still goes out
}

void TRigMotor::Advance() {
  const double now = RigSeconds();
  const double dt = now - LastAdvance;
  LastAdvance = now;
  if (dt <= 0 || Mode == 0 || !Moving || Faults.Jammed) return;
  const int steps = std::min(kMostSteps, static_cast<int>(std::ceil(dt / kStepS)));
  const double h = dt / steps;
  for (int k = 0; k < steps && Moving; ++k) Step(h);
}

void TRigMotor::Step(double dt) {
  const double d = Target - X;
  if (std::fabs(d) < 1e-9) {
    X = Target;
    V = 0;
    Moving = false;
    return;
  }
  if (Metres(0x600B, 2) < kMinDriveCurrent) return;  // no force: the move waits for current
  const double vmax = std::fabs(Metres(0x6001, 2)) * 1000.0;
  double a = Metres(0x6001, 1) * 1000.0;
  if (a <= 0) a = 1e12;  // no acceleration limit
  const double desired = std::copysign(std::min(vmax, std::sqrt(2 * a * std::fabs(d))), d);
  V += std::clamp(desired - V, -a * dt, a * dt);
  const double step = V * dt;
  if ((d > 0 && step >= d) || (d < 0 && step <= d)) {
    X = Target;
    V = 0;
    Moving = false;
  } else {
    X += step;
  }
  if (!Faults.NoStops) {
    // Against a stop the carriage stays there while the servo pushes on: stalled, still moving.
    if (X < Config.BottomStop) {
      X = Config.BottomStop;
      V = 0;
      Stalled = -1;
      Moving = true;
    } else if (X > Config.TopStop) {
      X = Config.TopStop;
      V = 0;
      Stalled = 1;
      Moving = true;
    }
  }
  if (Faults.FaultDuringMove && !FaultPending &&
      std::fabs(X - MoveStart) >= 0.5 * std::fabs(Target - MoveStart)) {
    // The drive trips: the servo is off where the carriage stands; the emergency goes out with the next tick.
    FaultPending = true;
    Mode = 0;
    Dictionary().SetNumber(0x6000, 1, 0);
    Moving = false;
    V = 0;
    Stalled = 0;
    Target = X;
  }
}

std::vector<uint8_t> TRigMotor::ResultsBlock() {
  const double now = RigSeconds();
  const double f = Metres(0x6002, 1);
  double cycles = 0;
  if (Mode == 2 && f > 0) cycles = std::min(65535.0, std::floor((now - OscillationSince) * f));
  if (cycles >= 1) OscillationSince += cycles / f;
  const double a = cycles >= 1 ? Metres(0x6002, 2) : 0.0;  // metres
  const double phi = kPhaseDeg * std::numbers::pi / 180.0;
  const double i = a != 0 ? a * std::cos(phi) : 0.0, q = a != 0 ? a * std::sin(phi) : 0.0;
  std::vector<uint8_t> b;
  b.reserve(kResultsBlockSize);
  for (const double v : {i, q, i * i, q * q}) PutR32(b, v);
  const auto n = static_cast<uint16_t>(cycles);
  b.push_back(static_cast<uint8_t>(n & 0xFF));
  b.push_back(static_cast<uint8_t>(n >> 8));
  b.push_back(0);  // error code
  b.push_back(0);  // signature
  return b;
}

void TRigMotor::EndOscillationWindow() {
  OscillationSince = RigSeconds();
}

void TRigMotor::Behave() {
  TRigObjectDictionary& od = Dictionary();
  auto real = [](const std::vector<uint8_t>& d) { return RigDecodeNumber(TRigType::R32, d); };
  auto counter = [this](TRigObject& o) {
    Advance();
    o.Value = RigEncodeNumber(TRigType::R32, (X - Origin) / 1000.0);
    return uint32_t{0};
  };
  od.Find(0x6000, 2)->OnRead = counter;
  od.Find(0x6001, 4)->OnRead = counter;
  // Writing the counter redefines where the carriage is; not while it moves.
  od.Find(0x6000, 2)->OnWrite = [this, real](TRigObject&, const std::vector<uint8_t>& d) {
    Advance();
    if (Moving) return rig_abort::kDeviceState;
    Origin = X - real(d) * 1000.0;
    return kRigWriteHandled;
  };
  od.Find(0x6000, 1)->OnWrite = [this](TRigObject&, const std::vector<uint8_t>& d) {
    Advance();
    const int mode = static_cast<int>(RigDecodeNumber(TRigType::U8, d));
    if (mode != 0 && mode != 1 && mode != 2 && mode != 255) return rig_abort::kInvalidValue;
    if (mode == 0) {
      Moving = false;
      V = 0;
      Stalled = 0;
    }
    if (Mode == 0) Target = X;  // switched on: holds where it stands
    if (mode == 2 && Mode != 2) EndOscillationWindow();
    Mode = mode;
    return uint32_t{0};
  };
  od.Find(0x6001, 3)->OnWrite = [this, real](TRigObject&, const std::vector<uint8_t>& d) {
    Advance();
    if (Mode != 0) StartMove(real(d) * 1000.0 + Origin);
    return uint32_t{0};
  };
  od.Find(0x6001, 5)->OnRead = [this](TRigObject& o) {
    Advance();
    o.Value = {static_cast<uint8_t>(Moving ? 1 : 0)};
    return uint32_t{0};
  };
  od.Find(0x6013, 4)->OnRead = [this](TRigObject& o) {
    Advance();
    const double limit = Metres(0x600B, 2);
    const double current = Mode == 0 ? 0.0 : Stalled != 0 ? Stalled * limit : std::min(kHoldCurrent, limit);
    o.Value = RigEncodeNumber(TRigType::R32, current);
    return uint32_t{0};
  };
  // What the motion uses is applied from now on: the carriage moved with the old values until here.
  for (const auto& [index, sub] : {std::pair<uint16_t, uint8_t>{0x6001, 1}, {0x6001, 2}, {0x600B, 2}}) {
    od.Find(index, sub)->OnWrite = [this](TRigObject&, const std::vector<uint8_t>&) {
      Advance();
      return uint32_t{0};
    };
  }
  // The frequency changes only in the frequency change mode; a new amplitude starts a new window.
  od.Find(0x6002, 1)->OnWrite = [this](TRigObject&, const std::vector<uint8_t>&) {
    if (Mode != 255) return rig_abort::kDeviceState;
    EndOscillationWindow();
    return uint32_t{0};
  };
  od.Find(0x6002, 2)->OnWrite = [this](TRigObject&, const std::vector<uint8_t>&) {
    EndOscillationWindow();
    return uint32_t{0};
  };
  od.Find(0x6003, 3)->OnRead = [this](TRigObject& o) {
    Advance();
    o.Value = ResultsBlock();
    return uint32_t{0};
  };
}

void TRigMotor::Tick(TRigOutput& out) {
  if (!Moves) return;
  Advance();
  if (FaultPending) {
    FaultPending = false;
    const float error = static_cast<float>(kFollowingErrorM);
    std::array<uint8_t, 5> params{};
    std::memcpy(params.data() + 1, &error, 4);  // bytes 4 to 7 of the message
    RaiseEmergency(DescriptionNumber("{8,1}"), params, out);
  }
  if (NmtState() != TRigNmtState::Operational || (!Moving && X == LastPdoPosition)) return;
  const auto now = TClock::now();
  if (std::chrono::duration<double>(now - LastPdo).count() < kPdoPeriodS) return;
  std::vector<uint8_t> d;
  PutR32(d, V / 1000.0);
  PutR32(d, (X - Origin) / 1000.0);
  if (TransmitPdo(1, d, out)) {
    LastPdo = now;
    LastPdoPosition = X;
  }
}
