// The text of one data-file row and of one raw-file row.
#include <array>
#include <cmath>

#include "common/number_format.h"
#include "config/moment_units.h"
#include "locate/sample_position.h"
#include "measure/corrections.h"
#include "measure/measure_globals.h"
#include "measure/measurement_record.h"
#include "option/option_globals.h"

namespace {

// Columns are numbered as in the ORVX II file; the NIMB file leaves out the motor and DC columns and
// the ones after them move up.
constexpr int32_t kOrvxColumns = 53;
constexpr bool NimbOmits(int32_t column) {
  return (column >= 17 && column <= 19) || column == 21 || column == 22 || column == 28 || column == 29 ||
         column == 36 || column == 37 || column >= 48;
}

// A value the row can show: unset stays unset, and so does anything that is not a finite number, so
// no "NAN" or "INF" ever reaches a data file.
double Shown(double v) {
  return std::isfinite(v) ? v : UnsetValue;
}

// |z|, unset when either part is.
double Magnitude(TComplex z) {
  return IsUnset(z) ? UnsetValue : CAbs(z);
}

// Moments are computed in emu; the columns whose titles carry the moment unit are written in it.
double InMomentUnits(double v) {
  return IsUnset(v) ? UnsetValue : v * MomentUnits.factor();
}

// The general form for a row field; an unset value is an empty field.
void AppendField(std::string& row, double v) {
  row += ',';
  if (!IsUnset(v) && std::isfinite(v)) row += FormatG(v);
}

// The platform status word: after the measurement, else before it; -1 when neither is known.
int32_t StatusWord(const TMeasurementData& d) {
  double w = d.fZntaFields2[kFieldStatusWord];
  if (IsUnset(w)) w = d.fZntaFields1[kFieldStatusWord];
  int32_t word = -1;
  if (IsUnset(w) || !TruncToInt32(w, word)) return -1;
  return word;
}

}  // namespace

void TRzmMeasurement::FormatDataRow(std::string& Row) {
  const TMeasurementData& d = fMeasureData;
  TMeasurementResults& r = fMeasureResults;
  const int32_t type = fMeasureSetup.fMeasureType;
  const bool ac = type == kMeasureAC;
  const bool dc = type == kMeasureDC;
  const bool validAC = ac && d.fValid;
  const bool validDC = dc && d.fValid;
  const double amp = validAC ? d.fACActualAmplitude : 0.0;
  const bool perOe = validAC && amp != 0.0;

  const uint32_t word = static_cast<uint32_t>(StatusWord(d));
  r.fTempStat = word & 0xFF;
  r.fFieldStat = (word >> 8) & 0xFF;
  r.fChamberStat = (word >> 16) & 0xFF;

  std::array<double, kOrvxColumns + 1> v;
  v.fill(UnsetValue);
  v[2] = Average2(d.fZntaFields2[kFieldTimeStamp], d.fZntaFields1[kFieldTimeStamp]);
  v[3] = d.fTemperature;
  v[4] = d.fField;
  if (validAC) {
    double phase = UnsetValue, unused = UnsetValue;
    ToPolar(r.fACMomentRI, unused, phase);
    v[5] = InMomentUnits(CAbs(r.fACMomentRI));
    v[6] = InMomentUnits(CAbs(r.fACMStdDev));
    v[7] = phase;
    v[8] = d.fACPhaseStdDev;
  }
  if (perOe) {
    v[9] = CAbs(r.fACMomentRI) / amp;
    v[10] = CAbs(r.fACMStdDev) / amp;
    v[11] = r.fACMomentRI.R / amp;
    v[12] = r.fACMomentRI.I / amp;
    // The deviations of the moment per Oe, like columns 6 and 10 (not the raw pick-up volts).
    v[13] = r.fACMStdDev.R / amp;
    v[14] = r.fACMStdDev.I / amp;
    v[26] = r.fMomentRawRI.R / amp;
    v[27] = r.fMomentRawRI.I / amp;
  }
  if (ac) {
    v[15] = amp;
    v[16] = d.fACActualFrequency;
    v[22] = fMeasureSetup.fACMeasureMethod;
    if (d.fNullStatus != -9999) {
      v[32] = d.fNullStatus;
      v[33] = d.fTrimRatio;
      v[34] = d.fTrimPhase;
    }
  }
  if (validDC) {
    v[17] = InMomentUnits(r.fMoment);
    v[18] = InMomentUnits(r.fMStdDev);
    v[19] = InMomentUnits(r.fMomentQ);
    v[28] = r.fMomentRawRI.R;
    v[29] = r.fMomentRawRI.I;
  }
  if (type != kMeasureLocate) ParseDouble(RangeList[GainIndex(d.fGain)], v[20]);
  v[21] = type;
  v[23] = d.fReadings == UnsetInt ? UnsetValue : d.fReadings;
  v[24] = ac ? d.fACActualDuration : fMeasureSetup.fDuration;
  v[25] = d.measurementNumber;
  const TComplex coil = ac ? d.fACSignal : d.fSignal;
  if (ac || dc) {
    v[30] = coil.R;
    v[31] = coil.I;
  }
  if (d.fMaxPickupSignal >= 0.0 && d.fMaxCalibSignal >= 0.0) {
    const double larger = d.fMaxPickupSignal > d.fMaxCalibSignal ? d.fMaxPickupSignal : d.fMaxCalibSignal;
    v[35] = larger * 1000.0 / ModuleSignalScale.load() / d.fGain;
  }
  if (dc) {
    v[36] = d.fMotorFrequency;
    v[37] = Magnitude(d.fAmplitude);
  }
  if (d.fChamberTemp > 0.0) v[38] = d.fChamberTemp;
  if (d.fMinTemperature > 0.0) v[39] = d.fMinTemperature;
  if (d.fMaxTemperature > 0.0) v[40] = d.fMaxTemperature;
  v[41] = d.fMinField;
  v[42] = d.fMaxField;
  v[43] = d.fZntaSysPres;
  v[44] = r.fTempStat;
  v[45] = r.fFieldStat;
  v[46] = r.fChamberStat;
  // A failed point keeps the code its run gave it; 1 marks a record the processing refused.
  v[47] = r.fMeasureStatus != 0 ? r.fMeasureStatus : (d.fValid ? 0 : 1);
  v[48] = CenterPosition.load();
  v[49] = type == kMeasureLocate ? 2 : 1;
  const double lag = Magnitude(d.fAmplitude);
  if (!IsUnset(lag) && lag > 0.001) {
    double unused = 0.0, phase = UnsetValue;
    ToPolar(d.fAmplitude, unused, phase);
    v[50] = phase;
  }
  if (!IsUnset(d.fCurrentPP)) v[51] = 0.5 * d.fCurrentPP;
  v[52] = MotorHeatsinkTemp.load();
  v[53] = MotorBoardTemp.load();

  const bool nimb = gOption.IsNimb();
  Row = r.fComment;
  Row.reserve(Row.size() + 1024);
  for (int32_t column = 2; column <= kOrvxColumns; ++column) {
    if (nimb && NimbOmits(column)) continue;
    AppendField(Row, Shown(v[static_cast<size_t>(column)]));
  }
  for (int32_t i = 1; i <= kMapChannels; ++i) {
    Row += ',';
    Row += fMappedFields[static_cast<size_t>(i)];
  }
}

void TRzmMeasurement::FormatRawRow(const TRawMeasureResults& Raw, std::string& Row) const {
  // The raw file keeps every reading as the module gave it; only values that are not numbers are
  // left empty so the row keeps its columns.
  auto g = [&Row](double v) {
    Row += ',';
    if (std::isfinite(v)) Row += FormatG(v);
  };
  auto i = [&Row](int32_t v) {
    Row += ',';
    Row += std::to_string(v);
  };
  Row.clear();
  g(Raw.time);
  i(MeasureCounter.load());
  i(Raw.measureType);
  i(Raw.pointType);
  for (double x :
       {Raw.temperature, Raw.field, Raw.drive, Raw.frequency, Raw.gain, Raw.actualPosition, Raw.ch1_inPhase,
        Raw.ch1_quadrature, Raw.ch2_inPhase, Raw.ch2_quadrature, Raw.trim_ratio, Raw.trim_phase})
    g(x);
  i(Raw.null_status);
  g(Raw.maxSig);
  g(Raw.maxCal);
}
