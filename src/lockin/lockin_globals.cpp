/*
 * Defines the lock-in module's shared atomics with their install values. ResetLockinGlobals
 * restores the same values, so a change to one default must be made both in its initialiser and in
 * the reset.
 */
#include "lockin/lockin_globals.h"

std::atomic<double> DriveFieldMax{15}, DriveFieldMin{0};
std::atomic<double> DriveFrequencyMax{10000}, DriveFrequencyMin{10};
std::atomic<double> DriveFieldSet{0}, DriveFrequencySet{0}, AveragingTimeSet{0};
std::atomic<bool> ScanInProgress{false};
std::atomic<double> SimScanPosition{kNoSimScan};
std::atomic<int32_t> SimResultCounter{1};
std::atomic<int32_t> EnableWaveforms{0};
std::atomic<int32_t> AnalogOutputChoice{-1};

void ResetLockinGlobals() {
  DriveFieldMax = 15;
  DriveFieldMin = 0;
  DriveFrequencyMax = 10000;
  DriveFrequencyMin = 10;
  DriveFieldSet = 0;
  DriveFrequencySet = 0;
  AveragingTimeSet = 0;
  ScanInProgress = false;
  SimScanPosition = kNoSimScan;
  SimResultCounter = 1;
  EnableWaveforms = 0;
  AnalogOutputChoice = -1;
}
