#pragma once
#include <string>
#include <vector>

// The measurement module's calibration (ModCal): drive limits, board response of both pick-up
// channels and the least usable signal. Filled at module initialisation from the settings and the
// module's calibration memory; read by the lock-in control and the signal processing.
struct TORVXCalibration {
  std::string DeviceName, PartNumber, SerialNumber;
  double minAmplitude = 0, maxAmplitude = 15;      // drive field limits, Oe
  double minFrequency = 10, maxFrequency = 10000;  // drive frequency limits, Hz
  double ScanFrequency = 0, ScanAmplitude = 0;     // not filled by the loads
  double MaxNullingField = 1;                      // Oe
  double SystemGain = 1, SystemRoll = 1e8, SystemDelay = 0;
  double SystemGain_ch2 = 1, SystemRoll_ch2 = 0, SystemDelay_ch2 = 0;
  double DefaultFrequency = 40;  // Hz
  double RerangeTimeout = 5000;  // ms
  double MinSignalAmplitude = 1e-8;

  void Reset() { *this = TORVXCalibration{}; }
};
extern TORVXCalibration ModCal;

// The serial numbers of what is installed, for the main window, the logs and the data file header.
// The bring-up sets the module serials to "Simulating" at each start; each load below replaces its own
// with the serial the real module reports. InUseCoil is the settings' "COIL SERIAL".
struct TInUseSerials {
  std::string InUseORVX, InUseMOTOR, InUseOVEN, InUseCoil;
  void Reset() { *this = TInUseSerials{}; }
};
extern TInUseSerials gInUse;

// The drive limits and the nulling limit as the settings give them ("MIN AC AMPLITUDE",
// "MAX AC AMPLITUDE", "MIN AC FREQUENCY", "MAX AC FREQUENCY", "MAXIMUM NULLING FIELD"). The bring-up calls
// it after reading the settings so that the module's limits start from them; LoadOrvxCalibration
// calls it too.
void ApplySettingsToModCal();

// The measurement module's part of its initialisation, with the lines of its calibration memory
// (empty when the module is simulated or its memory could not be read):
//   - the limits from the settings (ApplySettingsToModCal);
//   - unless the module is simulated, an empty memory gives the Warning box "ORVX module calibrations
//     are missing from the SROM. Measured moments will be inaccurate." (result true);
//   - the coil file is checked: unless the module is simulated, invalid lines give
//     "Incorrect ORVX COIL CFG file" (status level 1 and a Warning box);
//   - the header texts; the gain calibrations of gains 1, 10, 100 and of the drive current must be in
//     a memory that is not empty, else the Warning box "ORVX module calibrations are missing from the
//     SROM." + line break + "Measured moments will be inaccurate.";
//   - the board response of both channels and the least signal, with their defaults;
//   - RerangeTimeout 5000 ms, DefaultFrequency 40 Hz, which is also the motor's MeasureFrequency;
//   - a real module's serial number becomes InUseORVX.
// Returns true when the memory was empty (calibration missing), else false. UI thread.
bool LoadOrvxCalibration(const std::vector<std::string>& sromLines);

// The module's own drive limits where its memory holds them ("Calibration:MinAmplitude",
// "Calibration:MaxAmplitude", "Calibration:MinFrequency", "Calibration:MaxFrequency"); limits it does not
// hold keep their values. The module class calls it right after LoadOrvxCalibration.
void ReadOrvxCalibrationItems(const std::vector<std::string>& sromLines);
