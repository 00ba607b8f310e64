#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/fields.h"
#include "locate/center_scan.h"

// Everything the install wizard asks of the platform, the motor and the coil set, as replaceable
// calls. The defaults reach the real pieces (platform channel, motor module, locate routines, coil
// file, coil thermometer); tests replace single calls with fakes. UI thread.
struct TWizardHardware {
  // Platform (status word and temperature as GetSystemData gives them; 0 = read).
  std::function<int32_t(TFields& record)> SystemData;
  std::function<int32_t(int32_t command)> Chamber;  // 0 = accepted
  std::function<double()> Pressure;                 // torr; UnsetValue when unknown
  std::function<int32_t(double kelvin)> SetTemperature;
  std::function<bool(const std::string& command)> PlatformCommand;  // true when it failed
  std::function<double()> Field;                                    // Oe; 0 when it cannot be read
  std::function<bool()> ChamberHiVac;
  // Motor and locate.
  std::function<void()> MotorAmplitudeZero;
  std::function<void(double velocity)> MotorVelocityLimit;
  std::function<int32_t(double direction, double target)> MoveMotor;  // 0 = arrived
  std::function<double()> MotorPosition;
  std::function<void()> MotorOff;
  std::function<bool()> MotorSimulated;
  std::function<int32_t(double& center)> Touchdown;  // 0 = centre found
  std::function<int32_t(bool redefineTop)> CalibrateTravel;
  std::function<int32_t(double& center, double& offset, const TScanRequest& request, TScanOutcome& outcome)>
      CenterScan;
  // Coil set.
  std::function<int32_t(const std::filesystem::path& file)> LoadCoil;  // 0 = loaded
  std::function<void()> ApplyCoilRatios;        // module coil ratios and the drive amplitude limit
  std::function<int32_t()> RestartThermometer;  // 0 = running again
  std::function<bool()> CoilSetResponds;        // measure status and coil thermometer reading good
};

TWizardHardware& WizardHardware();
// Every call back to the real piece.
void ResetWizardHardware();

// The drive amplitude limit (Oe) of a coil set: floor(|field per current| × largest current × 10) / 10.
double CoilMaxAmplitude(double modBoverI, double maxDriveCurrent);
