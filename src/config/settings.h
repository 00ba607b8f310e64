#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

// The machine settings read from the settings file at every hardware (re)initialisation. Defaults are
// those the option runs with when the file or a key is missing. Read on any thread after the load;
// written only by the load on the UI thread.
struct TSettings {
  std::string CoilSerial;
  int32_t OrvxNode = 22;         // NIMB: 29
  std::string OrvxIdn = "ORVX";  // NIMB: "NIMB"
  double MinAcAmplitude = 0;
  double MaxAcAmplitude = 15;  // NIMB: 4
  double MinAcFrequency = 10;
  double MaxAcFrequency = 10000;
  double MaximumNullingField = 1;
  int32_t RawfileAllowed = 1;
  std::string MotorSerial;
  int32_t MotorNode = 10;
  int32_t ShutdownDelay = 30;
  double MaxSinkTemperature = 0;
  double MaxBoardTemperature = 0;
  double ShutdownTemperatureDelay = 60000;  // ms
  double MaxFollowError = 30;
  double MinFollowError = 5;
  int32_t EnableFollowError = 0;
  std::string OvenSerial;
  int32_t OvenNode = 12;
  int32_t OvenType = 0;
  int32_t CalvonNode = 2;
  int32_t LineFrequency = 60;
  double OpenTemperature = 305;
  int32_t OverrideMagnetError = 0;
  int32_t DataColumnCount = 53;  // NIMB: 38
  double DebugTemperature = -1;
  int32_t AutoReset = 0;
  int32_t HeartbeatTime = 30;
  int32_t AdvancedLocateDialog = 0;
  double GoodChiSquare = 0.997;
  double MarginalChiSquare = 0.5;
  double FailureChiSquare = 0.2;
  int32_t ShowReprocessDialog = 0;
  int32_t ShowPdoPushDialog = 0;
  int32_t ShowNimbNulling = 0;
  double DeltaTime = 10;                        // min
  double DeltaTemperature = 10;                 // K
  double DeltaField = 0;                        // Oe
  double MotorIdleTimeout = 60000;              // ms
  double FieldHoldTimeout = 30;                 // min
  double FieldHoldTimeoutDays = 30.0 / 1440.0;  // the same in days, for date arithmetic
  int32_t PurgeCycles = 5;
  double PurgeVent = 15;
  double PurgePump = 60;
  std::string DataMapFile;
  std::string DataMapChecked;
  uint32_t DataMapChannelMask = 0;      // ChannelMask of DataMapChecked, kept with the map
  bool GlobalDataMapAvailable = false;  // DataMapFile is set and exists
  double MinimumScanField = 2;
  int32_t Diagnostics = 0;
  double AutorangeHigh = 0.8;
  double AutorangeLow = 0.0444;
  double AdcMaxVoltage = 4.5;
  int32_t PdoScan = 1;
  int32_t SyncDataRows = 0;    // "SYNC DATA ROWS": flush every data row to disk
  std::string ForcedHardware;  // the "FORCE ON" text, for the bring-up report

  // Resets every value to its default for the given variant.
  void Reset(bool nimb);
};

extern TSettings gSettings;

// Reads the settings file (gPaths.SettingsFileName) into gSettings, in the file's key order, with the
// defaults and adjustments of each key; sets SimulationMask bits ("SIMULATION"), clears forced ones
// ("FORCE ON"), adds "TRACE" categories to TraceFlags, sets DebugMode and opens the debug log. A missing,
// empty or invalid file is reported ("Incorrect or missing .ini file", status and Error box) and every
// key keeps its default; in whole-system simulation the file is created instead (with MOMENT UNITS).
// Keys left unread are reported as misspelled or duplicate. Returns the load result of LoadKeyFile
// (an empty file counts as 1), 0 in whole-system simulation. UI thread, at every hardware
// (re)initialisation.
int32_t LoadSettings();

// The SimulationMask bits named by a "SIMULATION" text (case-blind substrings): SYSTEM 0x01, CAN 0x02,
// ORVX 0x04, MOTOR 0x08, OVEN 0x10, TCM 0x20.
int32_t SimulationWordsMask(std::string_view text);

// The bits a "FORCE ON" text takes out of simulation: CAN 0x02, SYSTEM 0x01, ORVX 0x06, MOTOR 0x0A
// (not in the NIMB variant, which has no motor), OVEN 0x12, TCM 0x22.
int32_t ForceOnWordsMask(std::string_view text, bool nimb);

// The channel bits of a channel list: "all" anywhere (any case) gives 0xFFFF; otherwise items are
// separated by commas and blanks, "a-b" (blanks round the '-' allowed, ends 1..16 in either order)
// sets channels a..b, a single n in 1..16 sets bit n-1, anything else is ignored ("3-1, 5" gives 0x17).
uint32_t ChannelMask(std::string_view text);

// Debug mode ("DEBUG MODE"); non-zero turns debug logging on even with no trace category.
extern std::atomic<int32_t> DebugMode;

// Coil-configuration defaults used before (and unless) the coil file sets them: DC oscillation
// amplitude (mm), frequency (Hz) and current limit.
struct TCoilDefaults {
  double MeasureAmplitude = 2;
  double MeasureFrequency = 40;
  double MeasureCurrentLimit = 5;
};
extern TCoilDefaults gCoilDefaults;

// The global default data flags (chosen with the main window) that every recorded row includes.
extern std::atomic<int32_t> DefaultDataFlags;
