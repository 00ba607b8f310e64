#pragma once
#include <chrono>

#include "can/rig/rig_node.h"

// The sample oven's module as a CANopen node: set point, rate, approach and move-to-target, the
// status word, heater mode and test current, temperature limits and the reverse heartbeat. Its
// identity texts are 16-bit characters, as the oven firmware sends them.
//
// The heater: while move-to-target is 1 the temperature follows the set point with a time constant
// (kTimeConstantS of module time, which runs `timeScale` times faster than real time); otherwise it
// falls back to room temperature. A set point outside the module's limits is refused (abort
// 0x06090030). The temperature and the status word go out as transmit PDO 1 (real, 16-bit status)
// every kPdoPeriodMs of real time while the node is operational, once its transmission type was
// written.
//
// Status words: 1 heater stick unplugged, 2 standby (heater off), 3 ramping, 4 approaching, 6 at the
// set point, 7 heater test (heater mode 3), 8 error. Faults (InjectFault): "sensor-open" (the reading
// goes to full scale, status 8, heater off), "over-temperature" (the heater runs away past the
// maximum, status 8), "unplugged" (status 1, heater off), "reboot" (the module restarts once).
class TRigOven : public TRigNode {
 public:
  // Without `heats` the node is its parameter memory only (every object stores what is written).
  explicit TRigOven(uint8_t nodeId, bool heats = false, double timeScale = 1.0);

  static constexpr uint8_t kDefaultNode = 12;
  static constexpr double kRoomTemperature = 300.0;
  static constexpr double kTimeConstantS = 20.0;
  static constexpr double kPdoPeriodMs = 20.0;
  static constexpr double kSensorFullScale = 1999.9;

  void Tick(TRigOutput& out) override;
  bool InjectFault(std::string_view name, TRigOutput& out) override;

  double Temperature() const { return Temperature_; }
  int StatusWord();

 protected:
  void Populate() override;
  void ClearOwnFaults() override;

 private:
  using TClock = std::chrono::steady_clock;
  double Reading() const;

  bool Heats_;
  double TimeScale_;
  double Temperature_ = kRoomTemperature;
  bool Started_ = false;    // move-to-target was set since the last power-on
  bool Streaming_ = false;  // the option set up transmit PDO 1 since the last power-on
  bool SensorOpen_ = false;
  bool OverTemperature_ = false;
  bool Unplugged_ = false;
  TClock::time_point LastStep_ = TClock::now();
  TClock::time_point LastPdo_{};
};
