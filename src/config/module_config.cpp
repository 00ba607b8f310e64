/*
 * Fills the module calibration ModCal and the in-use serials when the module starts.
 * LoadOrvxCalibration first copies the drive limits from gSettings. It then reads header texts and
 * board-response values from the calibration memory lines, checks the coil file and the presence
 * of the gain calibrations, and sets the timeout and default frequency. ReadOrvxCalibrationItems,
 * run afterwards, can override the limits from the same memory. A simulated module gives no
 * warnings and leaves InUseORVX as it was.
 */
#include "config/module_config.h"

#include "common/message_box.h"
#include "config/calibration_memory.h"
#include "config/install_folders.h"
#include "config/key_file.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/status.h"
#include "option/option_globals.h"

TORVXCalibration ModCal;
TInUseSerials gInUse;

void ApplySettingsToModCal() {
  ModCal.minAmplitude = gSettings.MinAcAmplitude;
  ModCal.maxAmplitude = gSettings.MaxAcAmplitude;
  ModCal.minFrequency = gSettings.MinAcFrequency;
  ModCal.maxFrequency = gSettings.MaxAcFrequency;
  ModCal.MaxNullingField = gSettings.MaximumNullingField;
}

bool LoadOrvxCalibration(const std::vector<std::string>& sromLines) {
  const bool simulated = (gOption.SimulationMask.load() & kSimOrvx) != 0;
  bool missing = false;
  TKeyList mem = KeyListFromMemory(sromLines, gOption.ProductName + " module");
  // The limits come from the settings before any memory value, so ReadOrvxCalibrationItems can
  // still override them.
  ApplySettingsToModCal();

  if (!simulated && mem.Empty()) {
    OptionMessageBox(
        "ORVX module calibrations are missing from the SROM. Measured moments will be inaccurate.",
        kMsgWarning, 0);
    missing = true;
  }

  TKeyList coil;
  // Only result 3 (invalid lines) is reported; an unnamed or missing coil file (1 or 2) passes
  // silently, and its entries are not used here.
  if (LoadKeyFile(CoilFileName(gSettings.CoilSerial), coil) > 2 && !simulated) {
    ShowStatus(1, "Incorrect ORVX COIL CFG file");
    OptionMessageBox("Incorrect ORVX COIL CFG file", kMsgWarning, 0);
  }

  ModCal.DeviceName = ReadStringKey(mem, "HEADER:DEVICE_NAME", "");
  ModCal.PartNumber = ReadStringKey(mem, "HEADER:PART_NUMBER", "");
  ModCal.SerialNumber = ReadStringKey(mem, "HEADER:SERIAL_NUMBER", "");

  // The gain calibrations are checked, not kept. An empty memory has been reported above already.
  bool complete = true;
  // Nine gain keys, Ch1Gain1Cal:DCGain through Ch1Gain100Cal:QFact, and two drive-current keys are
  // checked; each one found has its mark cleared.
  for (const char* gain : {"1", "10", "100"})
    for (const char* item : {"DCGain", "Freq3dB", "QFact"}) {
      TKeyEntry* e = mem.Find(std::string("Ch1Gain") + gain + "Cal:" + item);
      if (e == nullptr)
        complete = false;
      else
        e->Unread = false;
    }
  for (const char* key : {"CurrentDriveCal:DCGain", "CurrentDriveCal:Freq3dB"}) {
    TKeyEntry* e = mem.Find(key);
    if (e == nullptr)
      complete = false;
    else
      e->Unread = false;
  }
  // An empty memory is left out because it has already given its own warning.
  if (!complete && !simulated && !mem.Empty())
    OptionMessageBox(
        "ORVX module calibrations are missing from the SROM.\nMeasured moments will be inaccurate.",
        kMsgWarning, 0);

  ModCal.SystemGain = ReadFloatKey(mem, "CALIBRATION:SYS_GAIN", 1);
  // The first channel's roll defaults to 1e8, while the second channel's defaults to 0.
  ModCal.SystemRoll = ReadFloatKey(mem, "CALIBRATION:SYSTEM_ROLL", 1e8);
  ModCal.SystemDelay = ReadFloatKey(mem, "CALIBRATION:SYS_DELAY", 0);
  ModCal.SystemGain_ch2 = ReadFloatKey(mem, "CALIBRATION:SYS_GAIN_CH2", 1);
  ModCal.SystemRoll_ch2 = ReadFloatKey(mem, "CALIBRATION:SYS_ROLL_CH2", 0);
  ModCal.SystemDelay_ch2 = ReadFloatKey(mem, "CALIBRATION:SYS_DELAY_CH2", 0);
  ModCal.MinSignalAmplitude = ReadFloatKey(mem, "CALIBRATION:MIN_ADC_SIGNAL", 1e-8);
  ModCal.RerangeTimeout = 5000;
  ModCal.DefaultFrequency = 40;
  // The fixed 40 Hz is also copied to the motor and coil defaults, so all three start at the same
  // frequency.
  MotorCal.MeasureFrequency = ModCal.DefaultFrequency;
  gCoilDefaults.MeasureFrequency = ModCal.DefaultFrequency;
  if (!simulated) gInUse.InUseORVX = ModCal.SerialNumber;
  // Only an empty memory sets the result; incomplete gain calibrations only warn.
  return missing;
}

void ReadOrvxCalibrationItems(const std::vector<std::string>& sromLines) {
  // LoadOrvxCalibration has logged unreadable lines of the same memory already.
  TKeyList mem = KeyListFromMemory(sromLines, "");
  ReadFloatKeyIfPresent(mem, "Calibration:MinAmplitude", ModCal.minAmplitude);
  ReadFloatKeyIfPresent(mem, "Calibration:MaxAmplitude", ModCal.maxAmplitude);
  ReadFloatKeyIfPresent(mem, "Calibration:MinFrequency", ModCal.minFrequency);
  ReadFloatKeyIfPresent(mem, "Calibration:MaxFrequency", ModCal.maxFrequency);
}
