/*
 * Fills the global MotorCal from two key lists: the motor's calibration memory, passed in as
 * lines, and the motor file named by the settings' motor serial. LoadMotorConfiguration loads both
 * lists and reports a bad file or an empty memory unless the motor is simulated. It then hands
 * both lists to ReadMotorConfiguration, which reads each key and copies derived values into
 * gInUse, gCoilDefaults and ModCal. Settings must be loaded first, because the file name and the
 * follow-error and shutdown limits come from gSettings.
 */
#include "config/motor_config.h"

#include "common/message_box.h"
#include "config/calibration_memory.h"
#include "config/install_folders.h"
#include "config/key_file.h"
#include "config/module_config.h"
#include "config/settings.h"
#include "files/status.h"
#include "option/option_globals.h"

TMotorCalibration MotorCal;

namespace {

// A value that the memory gives (with its default) and the motor file may override.
void MemoryThenFile(TKeyList& mem, TKeyList& file, const char* key, double def, double& value) {
  value = ReadFloatKey(mem, key, def);
  ReadFloatKeyIfPresent(file, key, value);
}

}  // namespace

bool LoadMotorConfiguration(const std::vector<std::string>& sromLines) {
  const bool simulated = (gOption.SimulationMask.load() & kSimMotor) != 0;
  bool problem = false;

  const std::filesystem::path fileName = MotorFileName(gSettings.MotorSerial);
  TKeyList file;
  // A load result of 3 or more means invalid lines, and a missing file passes silently. Reading
  // goes on in every case, and only the return value records the problem.
  if (LoadKeyFile(fileName, file) >= 3 && !simulated) {
    ShowStatus(1, "Incorrect MOTOR CFG file");
    OptionMessageBox("Incorrect MOTOR CFG file", kMsgWarning, 0);
    problem = true;
  }
  TKeyList mem = KeyListFromMemory(sromLines, "Motor module");
  if (mem.Empty() && !simulated) {
    ShowStatus(1, "Incorrect or missing MOTOR Module SROM data");
    OptionMessageBox("Motor SROM data is missing. This may affect measurements.", kMsgWarning, 0);
    problem = true;
  }
  ReadMotorConfiguration(mem, file, fileName);
  return problem;
}

void ReadMotorConfiguration(TKeyList& mem, TKeyList& file, const std::filesystem::path& fileName) {
  const bool simulated = (gOption.SimulationMask.load() & kSimMotor) != 0;
  auto& m = MotorCal;
  m.DeviceName = ReadStringKey(mem, "HEADER:DEVICE_NAME", "");
  ReadStringKeyIfPresent(file, "HEADER:DEVICE_NAME", m.DeviceName);
  m.PartNumber = ReadStringKey(mem, "HEADER:PART_NUMBER", "");
  ReadStringKeyIfPresent(file, "HEADER:PART_NUMBER", m.PartNumber);
  m.SerialNumber = ReadStringKey(mem, "HEADER:SERIAL_NUMBER", "");
  ReadStringKeyIfPresent(file, "HEADER:SERIAL_NUMBER", m.SerialNumber);
  MemoryThenFile(mem, file, "CALIBRATION:CALIB_FREQ", 40, m.CalibrationFrequency);
  MemoryThenFile(mem, file, "LIMITS:CURRENT_MAX", 5, m.CurrentLimit);
  MemoryThenFile(mem, file, "LIMITS:CURRENT_AC", 5, m.CurrentAC);
  // These travel and position limits come from the memory alone, so a file key with the same name
  // is never read and is reported as unused at the end.
  m.MinTravel = ReadFloatKey(mem, "LIMITS:DZ_MIN", 30);
  m.MaxTravel = ReadFloatKey(mem, "LIMITS:DZ_MAX", 75);
  m.MinPosition = ReadFloatKey(mem, "LIMITS:Z_MIN", 0);
  m.MaxPosition = ReadFloatKey(mem, "LIMITS:Z_MAX", 65);
  m.MinVelocity = ReadFloatKey(mem, "LIMITS:VEL_MIN", 0);
  // The velocity and acceleration limits come from the file alone and take their defaults when the
  // file lacks them.
  m.MaxVelocity = ReadFloatKey(file, "LIMITS:VEL_MAX", 100);
  m.MaxAcceleration = ReadFloatKey(file, "LIMITS:ACC_MAX", 100);
  MemoryThenFile(mem, file, "SCAN:VELOCITY", 2, m.ScanVelocity);
  MemoryThenFile(mem, file, "SCAN:ACAMPLITUDE", 10, m.ScanACamplitude);
  MemoryThenFile(mem, file, "SCAN:ACFREQUENCY", 100, m.ScanACfrequency);
  MemoryThenFile(mem, file, "SCAN:ACDURATION", 0.1, m.ScanACduration);
  MemoryThenFile(mem, file, "SCAN:DCAMPLITUDE", 1, m.ScanDCamplitude);
  MemoryThenFile(mem, file, "SCAN:DCFREQUENCY", 40, m.ScanDCfrequency);
  MemoryThenFile(mem, file, "SCAN:DCCYCLES", 4, m.ScanDCcycles);
  MemoryThenFile(mem, file, "SCAN:RANGE", 45, m.ScanRange);
  // Fixed at 1 whatever either list holds.
  m.ScanDown = 1;
  MemoryThenFile(mem, file, "TOUCHDOWN:VELOCITY", 7.5, m.TouchdownVelocity);
  MemoryThenFile(mem, file, "TOUCHDOWN:OFFSET", 1.5, m.TouchdownOffset);
  MemoryThenFile(mem, file, "TOUCHDOWN:SLOW", 1.25, m.TouchdownSlowVelocity);
  MemoryThenFile(mem, file, "TOUCHDOWN:AMPLITUDE", 0.1, m.TouchdownAmplitude);
  MemoryThenFile(mem, file, "TOUCHDOWN:FREQUENCY", 40, m.TouchdownFrequency);
  MemoryThenFile(mem, file, "TOUCHDOWN:CURRENT_MAX", 0.5, m.TouchdownCurrentLimit);
  MemoryThenFile(mem, file, "HOME:VELOCITY", 30, m.HomeVelocity);
  MemoryThenFile(mem, file, "HOME:AMPLITUDE", 0.1, m.HomeAmplitude);
  MemoryThenFile(mem, file, "HOME:FREQUENCY", 40, m.HomeFrequency);
  MemoryThenFile(mem, file, "HOME:CURRENT_MAX", 0.5, m.HomeCurrentLimit);
  MemoryThenFile(mem, file, "DEFAULT:VELOCITY", 10, m.MoveVelocity);
  m.MinAmplitude = 0;
  // The two sources name this limit differently: AMPLSERVO:MAXAMPL in the memory and
  // LIMITS:MAX_AMPL in the file.
  m.MaxAmplitude = ReadFloatKey(mem, "AMPLSERVO:MAXAMPL", 5);
  ReadFloatKeyIfPresent(file, "LIMITS:MAX_AMPL", m.MaxAmplitude);
  MemoryThenFile(mem, file, "LIMITS:FREQ_MIN", 0.976, m.MinFrequency);
  MemoryThenFile(mem, file, "LIMITS:FREQ_MAX", 93.749, m.MaxFrequency);
  // The head limits read only the file's frequency keys. Without those keys they keep whatever
  // MotorCal held before this call, since nothing here resets it.
  ReadFloatKeyIfPresent(file, "LIMITS:FREQ_MIN", m.MinFrequencyHead);
  ReadFloatKeyIfPresent(file, "LIMITS:FREQ_MAX", m.MaxFrequencyHead);
  m.Resonance = ReadFloatKey(file, "CALIBRATION:FREQ_RES", 5);
  m.MeasureAmplitude = ReadFloatKey(file, "DEFAULTS:AMPL_DEF", 2);
  // These two likewise keep their earlier values when the file lacks them, whereas
  // MeasureAmplitude falls back to 2.
  ReadFloatKeyIfPresent(file, "DEFAULTS:FREQ_DEF", m.MeasureFrequency);
  ReadFloatKeyIfPresent(file, "DEFAULTS:CURRENT_DEF", m.MeasureCurrentLimit);
  m.MassArmature = ReadFloatKey(file, "PROPERTIES:MASS_ARM", 28);
  m.MassMagnet = ReadFloatKey(file, "PROPERTIES:MASS_MAG", 8800);
  m.ForceCoeff = ReadFloatKey(file, "CALIBRATION:FORCE", 6.43);
  MemoryThenFile(mem, file, "PID:KP", 5, m.Kp);
  MemoryThenFile(mem, file, "PID:TD", 0.1, m.Td);
  MemoryThenFile(mem, file, "PID:TI", 0.1655, m.Ti);
  MemoryThenFile(mem, file, "PID:GAMMA", 0.03, m.Gamma);
  MemoryThenFile(mem, file, "PID:ILIMIT", 0.5, m.ILimit);
  m.EncoderAlarm = ReadIntKey(mem, "MM_ALARMS:ENCODERALARM", 1);

  // Follow-error and shutdown limits come from the settings, not from either list;
  // ShutdownTemperatureDelay is already in ms there.
  const TSettings& s = gSettings;
  m.MaxFollowError = s.MaxFollowError;
  m.MinFollowError = s.MinFollowError;
  m.EnableFollowError = s.EnableFollowError;
  m.ShutdownTime = s.ShutdownDelay;
  m.SinkShutdownTemperature = s.MaxSinkTemperature;
  m.BoardShutdownTemperature = s.MaxBoardTemperature;
  m.ShutdownTemperatureDelay = s.ShutdownTemperatureDelay;

  // A simulated motor leaves InUseMOTOR untouched.
  if (!simulated) gInUse.InUseMOTOR = m.SerialNumber;
  gCoilDefaults.MeasureAmplitude = m.MeasureAmplitude;
  gCoilDefaults.MeasureFrequency = m.MeasureFrequency;
  gCoilDefaults.MeasureCurrentLimit = m.MeasureCurrentLimit;
  // The interactive AC centring scan drives with the motor file's scan set-up until the install
  // wizard's scan chooses its own; without it the scan would drive 0 Oe and never see the sample.
  ModCal.ScanAmplitude = m.ScanACamplitude;
  ModCal.ScanFrequency = m.ScanACfrequency;
  // Runs after every read above, so only file keys that no line here asked for are reported.
  ReportUnusedKeys(fileName, file);
}
