/*
 * Loads the oven module's identity and calibration frequency into the global OvenCal, from its
 * calibration memory and then the oven file. It also reads the heater stick's heater positions
 * from HEATERSTICK.CFG into a caller's THeaterStick. Both loads report bad input unless the
 * relevant part is simulated, and both read their keys either way.
 */
#include "config/oven_config.h"

#include "common/message_box.h"
#include "config/calibration_memory.h"
#include "config/install_folders.h"
#include "config/key_file.h"
#include "config/module_config.h"
#include "config/settings.h"
#include "files/log_files.h"
#include "files/status.h"
#include "option/option_globals.h"

TOvenCalibration OvenCal;

bool LoadOvenConfiguration(const std::vector<std::string>& sromLines) {
  // The mask is read once so both checks see the same value. The file check tests the ORVX bit,
  // while the memory check and the InUseOVEN update test the OVEN bit.
  const int32_t mask = gOption.SimulationMask.load();
  bool problem = false;
  const std::filesystem::path fileName = OvenFileName(gSettings.OvenSerial);
  TKeyList file;
  if (LoadKeyFile(fileName, file) >= 3 && (mask & kSimOrvx) == 0) {
    ShowStatus(1, "Incorrect OVEN CFG file");
    OptionMessageBox("Incorrect OVEN CFG file", kMsgWarning, 0);
    problem = true;
  }
  TKeyList mem = KeyListFromMemory(sromLines, "Oven module");
  const bool simulated = (mask & kSimOven) != 0;
  if (mem.Empty() && !simulated) {
    ShowStatus(1, "Incorrect or missing OVEN Module SROM data");
    OptionMessageBox("Oven SROM data is missing. This may affect measurements.", kMsgWarning, 0);
    problem = true;
  }
  OvenCal.DeviceName = ReadStringKey(mem, "HEADER:DEVICE_NAME", "");
  ReadStringKeyIfPresent(file, "HEADER:DEVICE_NAME", OvenCal.DeviceName);
  OvenCal.PartNumber = ReadStringKey(mem, "HEADER:PART_NUMBER", "");
  ReadStringKeyIfPresent(file, "HEADER:PART_NUMBER", OvenCal.PartNumber);
  OvenCal.SerialNumber = ReadStringKey(mem, "HEADER:SERIAL_NUMBER", "");
  ReadStringKeyIfPresent(file, "HEADER:SERIAL_NUMBER", OvenCal.SerialNumber);
  OvenCal.CalibrationFrequency = ReadFloatKey(mem, "CALIBRATION:CALIB_FREQ", 40);
  ReadFloatKeyIfPresent(file, "CALIBRATION:CALIB_FREQ", OvenCal.CalibrationFrequency);
  if (!simulated) gInUse.InUseOVEN = OvenCal.SerialNumber;
  ReportUnusedKeys(fileName, file);
  return problem;
}

int32_t LoadHeaterStickConfiguration(THeaterStick& stick) {
  const bool simulated = (gOption.SimulationMask.load() & kSimOven) != 0;
  int32_t result = 0;
  const std::filesystem::path fileName = HeaterStickFileName();
  TKeyList file;
  // More than 2 is the same invalid-lines threshold as the `>= 3` used for the other files, and
  // the keys are still read afterwards.
  if (LoadKeyFile(fileName, file) > 2 && !simulated) {
    OrvxLogMessage(0, "Incorrect Heater Stick CFG File");
    result = 1;
  }
  // An unknown platform kind raises every default, for example HEATER CENTER becomes 66.0 instead
  // of 35.7 mm. A value in the file wins either way.
  const bool known = gOption.PlatformKind.load() != kPlatformUnknown;
  stick.HeaterBottom = ReadFloatKey(file, "HEATER BOTTOM", known ? 22.8 : 53.3);
  stick.HeaterCenter = ReadFloatKey(file, "HEATER CENTER", known ? 35.7 : 66.0);
  stick.HeaterTop = ReadFloatKey(file, "HEATER TOP", known ? 48.6 : 78.7);
  ReportUnusedKeys(fileName, file);
  return result;
}
