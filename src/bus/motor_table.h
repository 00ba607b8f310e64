#pragma once
#include <array>

#include "bus/module.h"
#include "bus/sdo_types.h"

// The motor's parameter table: the common rows, then the motor's own rows in the order the motor
// firmware lists them, then the end mark (45 rows). Positions, velocities and amplitudes are metres on
// the module's side and mm on the option's (scale -3).
inline constexpr size_t kMotorTableRows = 45;
extern const std::array<TSdoEntry, kMotorTableRows> kMotorModuleTable;

// The motor as a module class: simulated by SimulationMask bit 0x08, traced under 0x004.
extern const TModuleClass kMotorModuleClass;

// Parameter numbers the operations use by name.
namespace motor_param {
enum : int32_t {
  kDeviceName = 1,
  kHardwareVersion = 2,
  kSoftwareVersion = 3,
  kBootState = 4,
  kMode = 101,  // 0 off, 1 position control, 2 oscillating; 255 between two 1s to change frequency
  kMoving = 102,
  kPositionCounter = 104,  // writing redefines the present position
  kTargetPosition = 106,   // writing starts a move
  kVelocityRead = 107,
  kVelocity = 108,
  kFrequency = 109,
  kAmplitude = 110,
  kAcceleration = 111,
  kActualPosition = 113,
  kCurrentLimit = 114,
  kDriveReading = 116,
  kCurrent = 117,
  kResults = 120,
  kConfigMarker = 126,
  kKp = 127,
  kTd = 128,
  kTi = 129,
  kGamma = 130,
  kILimit = 131,
  kSinkTemperature = 132,
  kBoardTemperature = 133,
  kOwned = 134,
  kOwnership5 = 135,
  kMaxFollowError = 136,
};
}  // namespace motor_param

// Motor modes.
enum : int32_t { kMotorOff = 0, kMotorOn = 1, kMotorOscillating = 2, kMotorFrequencyChange = 255 };
// The configuration marker once the servo set is loaded; 0 means the module lost its configuration.
inline constexpr int32_t kMotorConfigured = 24583;
