#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/complex.h"
#include "common/shared_double.h"
#include "common/unset.h"
#include "config/key_file.h"
#include "config/table_xy.h"

// Temperature-control parameters of the platform for one regulation style, read from the coil file
// with a key prefix ("FSETTLE_" for fast settling, "NOOSHOOT_" for no overshoot) followed by
// "PID:<name>".
struct TTempPIDParams {
  int32_t BankHandle = 0;
  double NearKp = 5, NearTi = 75, NearTd = 50;
  double MaxOutput = 40, MinOutput = -20, MinRate = 1;
  double RampKp = 150, RampTi = 0.25, RampTd = 10;
  double MaxIntegral = 50, BrakeTime = 10, FinalRampRate = 1, StartRampTime = 30;
  double PIDMaxTempBand = 2.5, OutOfRampMode = 0, InitIntegralFactor = 1;
};

// Trim tables (NIMB variant): slots 1..10 of ratio and phase against frequency.
inline constexpr int32_t kTrimTableSlots = 10;

// The coil set's calibration (CoilCal), from the coil file ORVXCOIL-<serial>.CFG (NIMB: NIMBCOIL-...).
// Lengths in mm, times in s, fields in Oe. Read by the signal processing, the thermometer, nulling,
// locate and the measurement windows; written only by LoadCoilConfiguration on the UI thread at module
// (re)initialisation, while no measurement runs.
struct TCoilCalibration {
  std::string DeviceName, PartNumber, SerialNumber;
  double CalibrationFrequency = 40;
  std::string ThermCal;  // "THERM": the coil thermometer's calibration
  int32_t UserTempIx = 25;
  std::string UserTemp = "402,405,0,1";
  std::string MRCal;  // "MR THERM": the magneto-resistance correction (a two-dimensional table command)
  TComplex DCMomentCalFactor{1, 0};
  TComplex ACMomentCalFactor{1, 0};
  std::string AmplitudeCal = "0,1,100,1";
  double CoilCenter = 40.1;
  double Shrinkage = 0;
  double Delay = 0, AcDelay = 0;
  // Written by the sample wizard on the UI thread, read by the measurement and locate threads.
  TSharedDouble SampleOffset = UnsetValue;
  double ImageMean = 600, ImageRatio = 1, ImageRRR = 110, CoilRRR = 100, ChamberRRR = 150;
  int32_t TwoPointAC = 0;
  double CalCoilPolarity = 1;
  int32_t CalCoilModeNormal = 0, CalCoilModeReversed = 1;
  double SensitivityK = 0.0008264462809917355;
  double CalCoilRatioR = 0.15;
  double Tp1 = 0, Tp2 = 0.0001756449867506669, Ts1 = 3.2184471747906e-6, Ts2 = -1.8156555063e-9;
  std::string sTc1 = "0.00000149765597228469", sTc2 = "-0.0000015031659164146", sTx1 = "0";
  double Ti1 = 0.0002301093998277011, Ti2 = 0.00024391927424017958;
  double Tj1 = 0.00001000000746914147, Tj2 = 0.00016000005584428643;
  double Alpha = -2e-12;
  int32_t TauCorrection = 6;
  int32_t bogusT = 0;
  TTableXY Tc1Table, Tc2Table, Tx1Table;
  double Tc1 = 0, Tc2 = 0, Tx1 = 0;                         // the tau tables at 300 K
  std::array<std::string, kTrimTableSlots + 1> sTrimTable;  // [1..10]
  int32_t nTrimTables = 0;
  std::array<TTableXY, kTrimTableSlots + 1> TrimRatioTable;  // [1..10]
  std::array<TTableXY, kTrimTableSlots + 1> TrimPhaseTable;  // [1..10]
  double modBoverI = 0.085;      // drive coil field per current, Oe/mA (NIMB: 0.112)
  double MaxDriveCurrent = 200;  // NIMB: 40
  double trimBoverI = 0.085;
  double CoilCC = 19.9136;
  TTempPIDParams FastSettlePID, NoOvershootPID;
  TTableXY AmplitudeCorrection;
  TTableXY ScanTableAC, ScanTableDC;  // ideal scan waveforms, built after the file is read

  // Every value back to its default and every table emptied (variant defaults for NIMB).
  void Reset(bool nimb);
};
extern TCoilCalibration CoilCal;

// Reads the coil file into CoilCal (the file's name is shown on the status line), in the file's key
// order, with the defaults and checks of each key. A missing, empty or invalid file is reported (unless
// the measurement module is simulated: "Incorrect or missing <ProductName> coil .cfg file, using default
// values", status level 1 and a Warning box) and every key takes its default. Bad entries are reported
// and replaced: the calibration coil polarity, the tau tables, the amplitude calibration table and the
// trim tables (NIMB). Unread keys are reported as misspelled or duplicate. Then the ideal scan waveforms
// are built (SetScanTableBuilder). The settings' coil serial becomes InUseCoil. Always returns 0. UI
// thread.
int32_t LoadCoilConfiguration(const std::filesystem::path& fileName);

// The key reading of LoadCoilConfiguration on a loaded key list (an empty list gives every default).
// `fileName` names the file in messages. The second form fills `c` instead of CoilCal (a coil file read
// for reprocessing old data must not disturb the installed calibration the measurement threads read).
void ReadCoilConfiguration(TKeyList& list, const std::filesystem::path& fileName);
void ReadCoilConfiguration(TKeyList& list, const std::filesystem::path& fileName, TCoilCalibration& c);

// A tau table from its coil file text: a comma list of (temperature K, tau s) pairs, or a single
// number v standing for the one point (300 K, v). Returns the table's value at 300 K; for text that
// gives no valid table, -99999999 and ShowStatus(1, "Invalid coil calibration entry: " + name + text),
// and the table is left empty.
double ParseTauTable(const std::string& name, const std::string& text, TTableXY& table);

// A trim table (NIMB) into slot 1..10 of CoilCal: "frequency, ratio, phase" triples, with anything
// after ';' and one trailing ',' ignored. Phases are unwrapped so that neighbouring phases never differ
// by more than 180 degrees. 1 for an empty text, 2 for a bad table (count not a multiple of 3, a number
// that does not read, a negative ratio, a repeated frequency, too many points), 0 when both tables hold.
int32_t ParseTrimTable(const std::string& text, int32_t slot);
int32_t ParseTrimTable(const std::string& text, int32_t slot, TCoilCalibration& c);

// Builds CoilCal's ideal scan waveforms; called at the end of every coil file load. The coil model's
// owner installs it (an empty function: none).
void SetScanTableBuilder(std::function<void(TCoilCalibration&)> builder);
