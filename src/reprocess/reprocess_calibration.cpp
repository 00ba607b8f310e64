// Reading the calibration files of a reprocessing into records of their own.
#include "reprocess/reprocess_calibration.h"

#include <filesystem>

#include "config/calibration_memory.h"
#include "config/key_file.h"
#include "config/settings.h"
#include "option/option_globals.h"

namespace {

// A key file that must load: 0, or 1 with the message.
int32_t LoadReprocessKeyFile(const std::string& name, const std::string& what, TKeyList& list,
                             std::string& error) {
  const int32_t r = LoadKeyFile(name, list);
  if (r == kKeyFileGood && !list.Empty()) return 0;
  error = "The " + what + " file " + name +
          (r == kKeyFileMissing || r == kKeyFileNoName ? " does not exist or cannot be read."
           : r == kKeyFileInvalidLine                  ? " has invalid lines."
                                                       : " holds no calibration.");
  return 1;
}

}  // namespace

int32_t LoadReprocessCalibration(const TReprocessSources& files, TReprocessCalibration& cal,
                                 std::string& error) {
  // Motor and module start from the calibration in use; their files replace the keys they hold.
  cal.Motor = MotorCal;
  cal.Module = ModCal;
  cal.DebugTemperature = gSettings.DebugTemperature;

  TKeyList coil;
  if (LoadReprocessKeyFile(files.CoilFile, "coil configuration", coil, error) != 0) return 1;
  cal.Coil.Reset(gOption.IsNimb());
  ReadCoilConfiguration(coil, files.CoilFile, cal.Coil);

  if (!files.MotorFile.empty()) {
    TKeyList motor;
    if (LoadReprocessKeyFile(files.MotorFile, "motor calibration", motor, error) != 0) return 1;
    // The keys the motor's resonance correction uses, named as in the motor file.
    ReadFloatKeyIfPresent(motor, "CALIBRATION:FREQ_RES", cal.Motor.Resonance);
    ReadFloatKeyIfPresent(motor, "PROPERTIES:MASS_ARM", cal.Motor.MassArmature);
    ReadFloatKeyIfPresent(motor, "PROPERTIES:MASS_MAG", cal.Motor.MassMagnet);
  }
  if (!files.ModuleFile.empty()) {
    TKeyList module;
    if (LoadReprocessKeyFile(files.ModuleFile, "module calibration", module, error) != 0) return 1;
    // The board response, named as in the module's calibration memory.
    ReadFloatKeyIfPresent(module, "CALIBRATION:SYS_GAIN", cal.Module.SystemGain);
    ReadFloatKeyIfPresent(module, "CALIBRATION:SYSTEM_ROLL", cal.Module.SystemRoll);
    ReadFloatKeyIfPresent(module, "CALIBRATION:SYS_DELAY", cal.Module.SystemDelay);
  }
  return 0;
}

int32_t ReprocessWithFiles(const std::string& dataFile, const TReprocessSources& files,
                           const std::string& requestedOut, TReprocessOutcome& out) {
  try {
    out = TReprocessOutcome{};
    // The data file is looked at first: a wrong file is the commoner mistake, and its message the clearer.
    if (CheckReprocessDataFile(dataFile, out.Error) != 0) return 1;
    TReprocessCalibration cal;
    if (LoadReprocessCalibration(files, cal, out.Error) != 0) return 1;
    return ReprocessDataFile(dataFile, cal, files, requestedOut, out);
  } catch (...) {
    out.Error = "Reprocessing " + dataFile + " failed.";
    return 1;
  }
}
