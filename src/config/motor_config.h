#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/key_file.h"

// The motor's calibration (MotorCal): travel and position limits, velocities, the oscillation set-ups
// of scans, touchdown, homing and measuring, the servo parameters and the shutdown limits. Filled at
// motor initialisation from the motor's calibration memory, then the motor file (MOTOR-<serial>.CFG)
// where it holds a key, and the settings. Positions and amplitudes in mm, velocities in mm/s,
// frequencies in Hz, currents in A.
struct TMotorCalibration {
  std::string DeviceName, PartNumber, SerialNumber;
  double CalibrationFrequency = 40;
  double CurrentLimit = 5, CurrentAC = 5;
  double MinTravel = 30, MaxTravel = 75;
  double MinPosition = 0, MaxPosition = 65;
  double MinVelocity = 0, MaxVelocity = 100, MaxAcceleration = 100;
  double ScanVelocity = 2;
  double ScanACamplitude = 10, ScanACfrequency = 100, ScanACduration = 0.1;
  double ScanDCamplitude = 1, ScanDCfrequency = 40, ScanDCcycles = 4;
  double ScanRange = 45;
  double MaxFollowError = 30, MinFollowError = 5;
  int32_t EnableFollowError = 0;
  int32_t ScanDown = 1;
  double TouchdownVelocity = 7.5, TouchdownOffset = 1.5, TouchdownSlowVelocity = 1.25;
  double TouchdownAmplitude = 0.1, TouchdownFrequency = 40, TouchdownCurrentLimit = 0.5;
  double HomeVelocity = 30, HomeAmplitude = 0.1, HomeFrequency = 40, HomeCurrentLimit = 0.5;
  double MoveVelocity = 10;
  double MinAmplitude = 0, MaxAmplitude = 5;
  double MinFrequency = 0.976, MaxFrequency = 93.749;
  double MinFrequencyHead = 0.976, MaxFrequencyHead = 93.749;
  double MeasureAmplitude = 2, MeasureFrequency = 40, MeasureCurrentLimit = 5;
  double Resonance = 5;
  double MassArmature = 28, MassMagnet = 8800, ForceCoeff = 6.43;
  double Kp = 5, Td = 0.1, Ti = 0.1655, Gamma = 0.03, ILimit = 0.5;
  int32_t ShutdownTime = 30;
  double SinkShutdownTemperature = 0, BoardShutdownTemperature = 0;
  double ShutdownTemperatureDelay = 60000;  // ms
  int32_t EncoderAlarm = 1;
  int32_t LinearMode = 0;                       // not filled by the load
  double ScanFrequency = 0, ScanAmplitude = 0;  // not filled by the load

  void Reset() { *this = TMotorCalibration{}; }
};
extern TMotorCalibration MotorCal;

// The motor's part of its initialisation, with the lines of its calibration memory (empty when the
// motor is simulated or the memory could not be read):
//   1. the motor file of the settings' "MOTOR SERIAL"; unless the motor is simulated, invalid lines give
//      "Incorrect MOTOR CFG file" (status level 1 and a Warning box); a missing file is not reported;
//   2. unless the motor is simulated, an empty memory gives "Incorrect or missing MOTOR Module SROM data"
//      (status level 1) and the Warning box "Motor SROM data is missing. This may affect measurements.";
//   3. every memory key with its default, then the file's keys where the file holds them, the file-only
//      keys with their defaults and the shutdown limits of the settings; the serial number of a real
//      motor becomes InUseMOTOR; keys of the file nobody reads are reported.
// The DC oscillation defaults (gCoilDefaults) follow MeasureAmplitude, MeasureFrequency and
// MeasureCurrentLimit. Returns true when step 1 or 2 found a problem. UI thread.
bool LoadMotorConfiguration(const std::vector<std::string>& sromLines);

// Step 3 of LoadMotorConfiguration on loaded lists (the memory's and the file's); `fileName` names the
// file in messages.
void ReadMotorConfiguration(TKeyList& mem, TKeyList& file, const std::filesystem::path& fileName);
