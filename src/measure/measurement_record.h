#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "common/complex.h"
#include "common/fields.h"
#include "common/unset.h"
#include "config/data_map.h"
#include "measure/raw_measure_results.h"

inline constexpr TComplex kUnsetComplex{UnsetValue, UnsetValue};

inline bool IsUnset(TComplex z) {
  return IsUnset(z.R) || IsUnset(z.I);
}

// MeasureType values of a record.
enum : int32_t { kMeasureAC = 1, kMeasureDC = 2, kMeasureLocate = 3 };

// Platform status fields with no value yet.
inline TFields UnsetFields() {
  TFields f;
  f.fill(UnsetValue);
  return f;
}

// The parameters a measurement was taken with.
struct TMeasurementSetup {
  int32_t fMeasureType = kMeasureDC;
  int32_t fLocateType = 0;  // 3: a centring scan point processed like a DC measurement
  int32_t fDataFlags = 7;
  int32_t fQmapFlags = 0;
  double fDuration = 0;  // DC averaging time, s (the "Measure Time" of a DC row)
  double fRepetitions = 1;
  double fFrequency = 0;  // motor oscillation, Hz
  double fAmplitude = 0;  // motor oscillation, mm
  double fACFrequency = 0;
  double fACDriveAmplitude = 0;  // Oe
  double fAutorangeMode = 1;
  double fFixedGain = 1;
  int32_t fACDurationMode = 0;
  int32_t fACMeasureMethod = 0;  // the AC point scheme, written to AC rows
  int32_t nAutoNulling = 0;
  double fTargetPhase = 0;  // deg
  double fCycles = 0;
  double fACDuration = 0;  // s
};

// The raw readings of one measurement, filled by the runs and the centring scan.
struct TMeasurementData {
  bool fValid = false;
  double fTime = UnsetValue;
  double fTemperature = UnsetValue;  // sample, K
  double fChamberTemp = 0;           // system (ORVX II) or block (NIMB) temperature, K
  double fField = UnsetValue;        // Oe
  double fPosition = UnsetValue;     // mm
  int32_t fOrvxStatus = 0;
  int32_t fMotorStatus = 0;
  int32_t fReadings = UnsetInt;    // readings averaged ("Measure Count")
  double fFrequency = UnsetValue;  // DC: motor frequency used, Hz
  double fMotorFrequency = 0;
  TComplex fSignal = kUnsetComplex;     // DC pick-up signal at the motor frequency, V
  TComplex fSignalStd = kUnsetComplex;  // its standard deviation, V
  TComplex fSignal_ch2 = kUnsetComplex;
  TComplex fAmplitude = kUnsetComplex;  // DC motor amplitude phasor (mm, phase = motor lag)
  TComplex fAmplitude2 = kUnsetComplex;
  TFields fZntaFields1 = UnsetFields();  // platform status before the measurement
  TFields fZntaFields2 = UnsetFields();  // and after it
  double fZntaSysPres = 0;               // Torr
  double fCurrentPP = UnsetValue;        // motor current peak to peak, A
  double fCurrent = UnsetValue;
  double fMinTemperature = UnsetValue;  // coil, K
  double fMaxTemperature = UnsetValue;
  double fMinField = UnsetValue;  // Oe
  double fMaxField = UnsetValue;
  double fGain = 1;                      // 1, 10 or 100
  double fMaxPickupSignal = UnsetValue;  // V
  double fMaxCalibSignal = UnsetValue;   // V
  double fVPPC = 0;
  double fACActualFrequency = 0;  // Hz
  double fACActualAmplitude = 0;  // Oe
  double fACActualDuration = 0;   // s
  int32_t fACStatus = 0;
  bool fACValid = false;
  TComplex fACSignal{};
  TComplex fACcal{};
  TComplex fACcalBB{};  // the calibration-coil reference of the AC chain, V
  TComplex fACcalCC{};
  TComplex fACSignalStdDev{};
  double fACPhaseStdDev = 0;  // deg
  TComplex fACSignalCh2{};
  TComplex fACSignalStdDevCh2{};
  TComplex fACSignalB1{}, fACSignalT2{}, fACSignalB3{};
  TComplex fACSignalCh2B1{}, fACSignalCh2T2{}, fACSignalCh2B3{};
  double fACz1 = 0, fACz2 = 0, fACz3 = 0;  // mm
  int32_t fACCycles = 0;
  double fPhaseAngle = 0;
  double fMeasureTime = 0;  // CAN time stamp (s) at which the acquisition started
  int32_t measureTimer = 0;
  int32_t measurementNumber = 0;  // "Measure Number"
  int32_t resultSequenceNumber = 0;
  int32_t fNullStatus = 0;  // -9999: no nulling information
  double fTrimRatio = 0;
  double fTrimPhase = 0;  // deg
};

// What the processing makes of the readings.
struct TMeasurementResults {
  std::string fComment;                // the row's first column
  TComplex fMomentRI = kUnsetComplex;  // DC: final complex moment
  TComplex fMomentRI_ch2{};
  TComplex fMomentRawRI = kUnsetComplex;  // DC: before shrinkage and image; AC: before the AC image
  double fMStdDev = UnsetValue;           // DC: standard error, emu
  double fMoment = UnsetValue;            // DC: emu
  double fMomentQ = UnsetValue;           // DC: quadrature, emu
  int32_t fMeasureStatus = 0;             // "Measure Status"
  double fSysTemperature = 0;
  double fTempStat = 0, fFieldStat = 0, fChamberStat = 0;
  TComplex fACMomentRI{};  // AC: final complex moment, emu
  double fACMoment = 0;    // |fACMomentRI|
  double fACPhase = 0;     // deg
  TComplex fACMStdDev{};
  double fACMoment_BTB = 0, fACMoment_PhaseBTB = 0, fACMoment_calBT = 0, fACMoment_calPhaseBT = 0;
  double fACMoment_calBB = 0, fACMoment_calPhaseBB = 0, fACMoment_calCC = 0, fACMoment_calPhaseCC = 0;
};

// One measurement of the sample, AC or DC: how it was taken, what was read, what it came to. Each run
// owns one and reuses it for every point; it is not shared while it is processed.
class TRzmMeasurement {
 public:
  double fCenter = UnsetValue;  // sample centre, mm
  TMeasurementSetup fMeasureSetup;
  TMeasurementData fMeasureData;
  TMeasurementResults fMeasureResults;
  std::array<std::string, kMapChannels + 1> fMappedFields;  // [1..16], written verbatim after the columns
  bool fInteractive = true;

  // Back to the state of a new point: readings at their defaults (fValid false) and no measure status,
  // so a failed point's status never sticks to the points after it. The runs call it before each point.
  void ClearData();

  // A DC measurement (or a centring scan point) into fMeasureResults. 1 without a valid record (nothing
  // changes), else 0.
  int32_t ProcessDC();
  // An AC point into fMeasureResults. Always 0.
  int32_t ProcessAC();

  // The data-file row of this measurement (the column layout of the variant's data file); refreshes
  // fTempStat, fFieldStat and fChamberStat.
  void FormatDataRow(std::string& Row);
  // The raw-file row of one acquisition step, after its (empty) comment column.
  void FormatRawRow(const TRawMeasureResults& Raw, std::string& Row) const;

 private:
  // The sample-offset and touchdown notes both chains add to the comment.
  void AnnotateComment();
};
