#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// The machine settings read from the settings file at every hardware (re)initialisation. Defaults are
// those the option runs with when the file or a key is missing. Read on any thread after the load;
// written only by the load on the UI thread.
struct TSettings {
  std::string CoilSerial;
  int32_t OrvxNode = 22;            // NIMB: 29
  std::string OrvxIdn = "ORVX";     // NIMB: "NIMB"
  double MinAcAmplitude = 0;
  double MaxAcAmplitude = 15;       // NIMB: 4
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
  int32_t DataColumnCount = 53;     // NIMB: 38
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
  double DeltaTime = 10;            // min
  double DeltaTemperature = 10;     // K
  double DeltaField = 0;            // Oe
  double MotorIdleTimeout = 60000;  // ms
  double FieldHoldTimeout = 30;     // min
  int32_t PurgeCycles = 5;
  double PurgeVent = 15;
  double PurgePump = 60;
  std::string DataMapFile;
  std::string DataMapChecked;
  double MinimumScanField = 2;
  int32_t Diagnostics = 0;
  double AutorangeHigh = 0.8;
  double AutorangeLow = 0.0444;
  double AdcMaxVoltage = 4.5;
  int32_t PdoScan = 1;
  std::string ForcedHardware;  // the "FORCE ON" text, for the bring-up report

  // Resets every value to its default for the given variant.
  void Reset(bool nimb);
};

extern TSettings gSettings;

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
