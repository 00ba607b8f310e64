#pragma once
#include <array>

#include "bus/module.h"
#include "bus/sdo_types.h"

// The measurement module's parameter table: the common rows, then the module's own rows in the order
// the module firmware lists them, then the end mark (97 rows).
inline constexpr size_t kOrvxTableRows = 97;
extern const std::array<TSdoEntry, kOrvxTableRows> kOrvxModuleTable;

// The measurement module as a module class: simulated by SimulationMask bit 0x04, traced under 0x002.
extern const TModuleClass kOrvxModuleClass;

// Parameter numbers the operations use by name.
namespace orvx_param {
enum : int32_t {
  kDeviceName = 1,
  kHardwareVersion = 2,
  kSoftwareVersion = 3,
  kSetDriveField = 7,
  kSetDriveFrequency = 8,
  kSetAveragingTime = 9,
  kSetGain = 10,
  kMeasureMode = 11,
  kRunControl = 12,
  kDriveField = 13,
  kDriveFrequency = 14,
  kAveragingTime = 15,
  kGain = 16,
  kActualMeasureMode = 17,
  kResultBlock = 18,
  kMeasureStatus = 19,
  kResultNumber = 20,
  kModuleFieldMin = 21,
  kModuleFieldMax = 22,
  kModuleFrequencyMin = 23,
  kModuleFrequencyMax = 24,
  kCh1MaxSignal = 31,
  kCh2MaxSignal = 40,
  kNullingField = 41,
  kNullingFrequency = 42,
  kNullingTime = 43,
  kNullingCommand = 44,
  kTargetPhase = 45,
  kTrimRatio = 46,
  kTrimPhase = 47,
  kNullingStatus = 48,
  kInitDone = 49,
  kSignalScale = 50,
  kDriveBoverI = 54,
  kTrimBoverI = 56,
  kReverseHeartbeat = 58,
  kMeasureCount = 59,
  kBridgeIVMode = 61,
  kBridgeState = 62,
  kBridgeVoltage = 63,
  kBridgeCurrent = 64,
  kBridgePower = 65,
  kBridgeResistance = 66,
  kTableNumber = 67,
  kTableStateWrite = 68,
  kTableStateRead = 73,
  kMrTableNumber = 77,
  kMrTableStateWrite = 78,
  kMrTableStateRead = 84,
  kThermometer = 88,
  kLineFrequencySet = 90,
  kLineFrequency = 91,
  kAnalogOutput = 92,
  kRecorderControl = 93,
  kRecorderPoints = 94,
  kRecorderChannel = 95,
  kRecorderSignal = 96,
  kRecorderCalCoil = 97,
  kOperationTrace = 98,
};
}  // namespace orvx_param
