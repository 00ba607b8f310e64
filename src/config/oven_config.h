#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The oven module's calibration (OvenCal), from its calibration memory and then the oven file
// (OVEN-<serial>.CFG) where the file holds a key.
struct TOvenCalibration {
  std::string DeviceName, PartNumber, SerialNumber;
  double CalibrationFrequency = 40;

  void Reset() { *this = TOvenCalibration{}; }
};
extern TOvenCalibration OvenCal;

// The heater stick's heater positions on the motor axis (mm), fields of the oven object.
struct THeaterStick {
  double HeaterBottom = 22.8;
  double HeaterCenter = 35.7;
  double HeaterTop = 48.6;
};

// The oven's calibration, with the lines of its calibration memory. Unless the measurement module is
// simulated, invalid lines in the oven file give "Incorrect OVEN CFG file" (status level 1 and a
// Warning box). Unless the oven is simulated, an empty memory gives "Incorrect or missing OVEN Module SROM
// data" (status level 1) and the Warning box "Oven SROM data is missing. This may affect measurements.".
// The serial number of a real oven becomes InUseOVEN; keys of the file nobody reads are reported.
// Returns true when one of the two problems was found. UI thread.
bool LoadOvenConfiguration(const std::vector<std::string>& sromLines);

// Reads HEATERSTICK.CFG into `stick`: "HEATER BOTTOM", "HEATER CENTER", "HEATER TOP", defaulting to
// 22.8, 35.7, 48.6 mm on a known platform and 53.3, 66.0, 78.7 mm when the platform kind is unknown.
// Unless the oven is simulated, invalid lines are logged ("Incorrect Heater Stick CFG File", log only)
// and the result is 1; else 0. Keys nobody reads are reported. UI thread.
int32_t LoadHeaterStickConfiguration(THeaterStick& stick);
