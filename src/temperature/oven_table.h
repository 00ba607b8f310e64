#pragma once
#include <array>

#include "bus/module.h"
#include "bus/sdo_types.h"

// The oven module's parameters (numbers 1-6 common, 189-217 its own) and how the oven class talks
// to them: only booleans, unsigned integers, reals and blocks are converted, and reals are traced as
// "S32: " both ways.
inline constexpr size_t kOvenTableRows = 36;
extern const std::array<TSdoEntry, kOvenTableRows> kOvenModuleTable;
extern const TSdoLabels kOvenSdoLabels;
extern const TModuleClass kOvenModuleClass;

// Parameter numbers the oven object uses.
enum : int32_t {
  kOvenDeviceName = 1,
  kOvenHardwareVersion = 2,
  kOvenSoftwareVersion = 3,
  kOvenBootState = 4,
  kOvenResetCommand = 6,
  kOvenSetPoint = 189,
  kOvenRate = 190,
  kOvenApproach = 191,
  kOvenMoveToTarget = 192,
  kOvenRunningMarker = 193,
  kOvenStatusWord = 195,
  kOvenHeaterMode = 196,
  kOvenHeaterTestCurrent = 197,
  kOvenMinTemp = 199,
  kOvenMaxTemp = 200,
  kOvenReverseHeartbeat = 203,
  kOvenHeartbeatTimeout = 204,
  kOvenPdoTransmission = 207,
};

// Status words of the module (parameter 195 and every oven PDO).
enum : int32_t {
  kOvenStickUnplugged = 1,
  kOvenStandby = 2,
  kOvenHeaterTest = 7,
  kOvenError = 8,
};
