/*
 * Makes the oven heat. Tick moves the temperature toward a target with a first-order lag, switches
 * the heater off when the status word reports a trip, and streams the reading and status on
 * transmit PDO 1 once streaming is on. StatusWord checks the fault flags first, then the heater
 * mode and the move-to-target object, and last the distance from the set point.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "can/rig/oven_node.h"

namespace {
// How far past its maximum a runaway heater drives the oven.
constexpr double kRunawayK = 250.0;
}  // namespace

double TRigOven::Reading() const {
  return SensorOpen_ ? kSensorFullScale : Temperature_;
}

int TRigOven::StatusWord() {
  if (Unplugged_) return 1;
  if (SensorOpen_ || OverTemperature_) return 8;
  TRigObjectDictionary& od = Dictionary();
  if (od.GetNumber(0x6002, 1) == 3) return 7;
  if (od.GetNumber(0x6000, 4) == 0) return 2;
  const double off = std::fabs(Temperature_ - od.GetNumber(0x6000, 1));
  // With a set point of 500 K, 490 K gives 3, 497 K gives 4 and 499.8 K gives 6.
  return off > 5.0 ? 3 : (off > 0.5 ? 4 : 6);
}

void TRigOven::Tick(TRigOutput& out) {
  if (!Heats_) return;
  const auto now = TClock::now();
  const double dt = std::chrono::duration<double>(now - LastStep_).count() * TimeScale_;
  LastStep_ = now;
  TRigObjectDictionary& od = Dictionary();
  const double maximum = od.GetNumber(0x6003, 2);
  const bool heating = od.GetNumber(0x6000, 4) != 0 && !Unplugged_ && !SensorOpen_;
  double target = kRoomTemperature;
  if (OverTemperature_)
    target = maximum + kRunawayK;
  else if (heating)
    target = std::clamp(od.GetNumber(0x6000, 1), od.GetNumber(0x6003, 1), maximum);
  // After one time constant the gap to the target shrinks by 1 - e^-1, about 63%. Because dt is
  // scaled real time, the result does not depend on how often Tick runs.
  Temperature_ += (target - Temperature_) * (1.0 - std::exp(-dt / kTimeConstantS));
  // A tripped module switches its heater off and says so in its move-to-target object.
  if (StatusWord() == 8) od.SetNumber(0x6000, 4, 0);

  if (!Streaming_ || std::chrono::duration<double, std::milli>(now - LastPdo_).count() < kPdoPeriodMs) return;
  LastPdo_ = now;
  std::vector<uint8_t> data(8, 0);
  const float reading = static_cast<float>(Reading());
  std::memcpy(data.data(), &reading, 4);
  const int status = StatusWord();
  data[4] = static_cast<uint8_t>(status & 0xFF);
  data[5] = static_cast<uint8_t>((status >> 8) & 0xFF);
  TransmitPdo(1, data, out);
}

bool TRigOven::InjectFault(std::string_view name, TRigOutput& out) {
  // A reboot still works on a node that does not heat.
  if (!Heats_ && name != "reboot") return false;  // nothing heats that could fail
  if (name == "sensor-open")
    SensorOpen_ = true;
  else if (name == "over-temperature")
    OverTemperature_ = true;
  else if (name == "unplugged")
    Unplugged_ = true;
  else if (name == "reboot")
    PowerOn(out);
  else
    return false;
  return true;
}

void TRigOven::ClearOwnFaults() {
  SensorOpen_ = OverTemperature_ = Unplugged_ = false;
}
