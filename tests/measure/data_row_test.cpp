// Data and raw rows against the data file's column layout, written out by hand for both variants.
#include <limits>

#include "files/datafile.h"
#include "measure/measurement_record.h"
#include "measure_fixture.h"

namespace {

// Short name for the unset marker, used in the column cases.
constexpr double U = UnsetValue;

// Counts fields as commas plus one, so an empty row counts as one column. The result is compared
// against the number of column titles.
size_t Columns(const std::string& row) {
  return static_cast<size_t>(std::count(row.begin(), row.end(), ',')) + 1;
}

// Skips n − 1 commas from the start, and the last column runs to the end of the row.
std::string Column(const std::string& row, size_t n) {  // 1-based
  size_t start = 0;
  for (size_t i = 1; i < n; ++i) start = row.find(',', start) + 1;
  const size_t end = row.find(',', start);
  return row.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class DataRowTest : public TMeasureFixture {
 protected:
  // The measurement whose rows the tests format. FillDC and FillAC set it up, and assigning
  // TRzmMeasurement{} clears it between variants.
  TRzmMeasurement M;

  // A processed DC point with short numbers in every column it fills.
  void FillDC() {
    M.fMeasureSetup.fMeasureType = kMeasureDC;
    M.fMeasureSetup.fDuration = 5;
    auto& d = M.fMeasureData;
    d.fValid = true;
    // Time stamps 100 and 102 show as 101 in the second column.
    d.fZntaFields1[kFieldTimeStamp] = 100;
    d.fZntaFields2[kFieldTimeStamp] = 102;
    // The bytes 1, 2 and 3 of this status word appear in columns 44 to 46 and as the temperature,
    // field and chamber status results. The first reading's 4, 4, 4 is shown only when this one is
    // unset.
    d.fZntaFields2[kFieldStatusWord] = 0x030201;
    d.fZntaFields1[kFieldStatusWord] = 0x040404;
    d.fTemperature = 300;
    d.fField = 1000;
    d.fReadings = 200;
    d.measurementNumber = 7;
    d.fSignal = {0.00125, -0.5};
    d.fMaxPickupSignal = 0.5;
    d.fMaxCalibSignal = 0.25;
    d.fGain = 10;
    d.fMotorFrequency = 40;
    d.fAmplitude = {0, 2};
    d.fChamberTemp = 299.5;
    d.fMinTemperature = 299;
    d.fMaxTemperature = 301;
    d.fMinField = 999;
    d.fMaxField = 1001;
    d.fZntaSysPres = 0.0125;
    d.fCurrentPP = 1.5;
    d.fNullStatus = 5;  // not an AC point: not shown
    auto& r = M.fMeasureResults;
    r.fComment = "c";
    r.fMoment = 1.25e-5;
    r.fMStdDev = 2.5e-8;
    r.fMomentQ = -3e-7;
    r.fMomentRawRI = {1e-5, -2e-6};
    M.fMappedFields[1] = "4.5";
    M.fMappedFields[16] = "x";
    // The centre and the two motor temperatures come from globals and appear in columns 48, 52 and
    // 53.
    CenterPosition = 35.5;
    MotorHeatsinkTemp = 30.25;
    MotorBoardTemp = 41;
  }

  // A processed AC point; no platform status, no centre, no motor.
  void FillAC() {
    M.fMeasureSetup.fMeasureType = kMeasureAC;
    M.fMeasureSetup.fACMeasureMethod = 3;
    M.fMeasureSetup.fDuration = 5;
    auto& d = M.fMeasureData;
    d.fValid = true;
    d.fZntaFields1[kFieldTimeStamp] = 50;
    d.fTemperature = 4.5;
    d.fField = -250;
    d.fACActualAmplitude = 2;
    d.fACActualFrequency = 1000;
    d.fACActualDuration = 2.5;
    d.fACPhaseStdDev = 0.5;
    d.fReadings = 1000;
    d.measurementNumber = 12;
    d.fACSignal = {0.003, -0.0004};
    d.fACSignalStdDev = {9, 9};  // raw volts: never shown as a moment deviation
    d.fNullStatus = 2;
    d.fTrimRatio = 0.125;
    d.fTrimPhase = -45;
    d.fMaxPickupSignal = 0.01;
    d.fMaxCalibSignal = 0.02;
    d.fGain = 100;
    d.fMinTemperature = 4.25;
    d.fMaxTemperature = 4.75;
    auto& r = M.fMeasureResults;
    r.fACMomentRI = {0.003, -0.004};
    r.fACMStdDev = {0.00003, 0.00004};
    r.fMomentRawRI = {0.004, 0.001};
  }

  std::string Row() {
    std::string row;
    M.FormatDataRow(row);
    return row;
  }
};

TEST_F(DataRowTest, DCPointOnOrvx) {
  FillDC();
  const std::string row = Row();
  EXPECT_EQ(row,
            "c,101,300,1000,,,,,,,,,,,,,0.0000125,2.5E-8,-3E-7,10,2,,200,5,7,,,0.00001,-2E-6,0.00125,-0.5,,,,"
            "2,40,2,"
            "299.5,299,301,999,1001,0.0125,1,2,3,0,35.5,1,90,0.75,30.25,41,4.5,,,,,,,,,,,,,,,x");
  // The row must have as many fields as the ORVX title list in emu.
  EXPECT_EQ(Columns(row), DataColumnTitles(false, "emu").size());
  EXPECT_EQ(M.fMeasureResults.fTempStat, 1);
  EXPECT_EQ(M.fMeasureResults.fFieldStat, 2);
  EXPECT_EQ(M.fMeasureResults.fChamberStat, 3);
}

TEST_F(DataRowTest, MomentColumnsAreWrittenInTheMomentUnits) {
  FillDC();
  // Unit setting 1 scales the moment columns by 1e-3, so 1.25e-5 becomes 1.25E-8 and the deviation
  // 2.5E-8 becomes 2.5E-11.
  MomentUnits.Set(1);
  EXPECT_EQ(Row(),
            "c,101,300,1000,,,,,,,,,,,,,1.25E-8,2.5E-11,-3E-10,10,2,,200,5,7,,,0.00001,-2E-6,0.00125,-0.5,,,,"
            "2,40,2,"
            "299.5,299,301,999,1001,0.0125,1,2,3,0,35.5,1,90,0.75,30.25,41,4.5,,,,,,,,,,,,,,,x");
  M = TRzmMeasurement{};
  FillAC();
  const std::string row = Row();
  EXPECT_EQ(Column(row, 5), "5E-6") << "AC Moment in Am2";
  EXPECT_EQ(Column(row, 6), "5E-8") << "AC Std. Dev. in Am2";
  EXPECT_EQ(Column(row, 9), "0.0025") << "emu/Oe columns stay";
}

TEST_F(DataRowTest, ACPointOnOrvx) {
  FillAC();
  const std::string row = Row();
  // Worked from FillAC: column 5 is |0.003 − 0.004i| = 0.005, column 6 is |(0.00003, 0.00004)| =
  // 0.00005, and column 7 is the phase atan2(−0.004, 0.003) in degrees. Columns 9 to 14 divide the
  // magnitude and parts by the drive of 2, e.g. 0.005/2 = 0.0025.
  EXPECT_EQ(row,
            ",50,4.5,-250,0.005,0.00005,-53.130102354156,0.5,0.0025,0.000025,0.0015,-0.002,0.000015,0.00002,"
            "2,1000,,,,"
            "1,1,3,1000,2.5,12,0.002,0.0005,,,0.003,-0.0004,2,0.125,-45,0.008,,,,4.25,4.75,,,0,255,255,255,0,"
            ",1,,,,"              // motor columns 50-53 empty
            ",,,,,,,,,,,,,,,,");  // 16 empty mapped fields
  EXPECT_EQ(Columns(row), DataColumnTitles(false, "emu").size());
}

TEST_F(DataRowTest, ACPointOnNimb) {
  UseNimb();
  FillAC();
  const std::string row = Row();
  // The NIMB row has its own layout and title count, and with gain 100 its column 17 shows 1.
  EXPECT_EQ(row,
            ",50,4.5,-250,0.005,0.00005,-53.130102354156,0.5,0.0025,0.000025,0.0015,-0.002,0.000015,0.00002,"
            "2,1000,1,"
            "1000,2.5,12,0.002,0.0005,0.003,-0.0004,2,0.125,-45,0.008,,4.25,4.75,,,0,255,255,255,0,,,,,,,,,,,"
            ",,,,,");
  EXPECT_EQ(Columns(row), DataColumnTitles(true, "emu").size());
  EXPECT_EQ(Column(row, 17), "1") << "Range (mV)";
}

TEST_F(DataRowTest, AnUnprocessedPointShowsItsStatus) {
  FillDC();
  M.fMeasureData.fValid = false;
  std::string row = Row();
  // For an invalid point, moment columns 17 to 19 and raw columns 28 and 29 are empty, and column
  // 47 shows 1.
  for (int c : {17, 18, 19, 28, 29}) EXPECT_EQ(Column(row, static_cast<size_t>(c)), "") << c;
  EXPECT_EQ(Column(row, 47), "1") << "refused by the processing";
  // A nonzero status set on the results shows in column 47 whether or not the point is valid.
  // Status 0 on a valid point shows 0.
  M.fMeasureResults.fMeasureStatus = 3;
  EXPECT_EQ(Column(Row(), 47), "3") << "the run's failure code";
  M.fMeasureData.fValid = true;
  EXPECT_EQ(Column(Row(), 47), "3");
  M.fMeasureResults.fMeasureStatus = 0;
  EXPECT_EQ(Column(Row(), 47), "0");
}

TEST_F(DataRowTest, ConditionalColumns) {
  FillDC();
  auto& d = M.fMeasureData;
  d.fZntaFields2[kFieldStatusWord] = U;  // the reading before is used
  d.fMaxCalibSignal = -1;                // no maximum signal
  d.fChamberTemp = 0;
  d.fAmplitude = {0.0005, 0};  // too small for a lag
  d.fCurrentPP = U;
  d.fGain = 3;  // not a range: 100 mV
  std::string row = Row();
  // With the second status word unset, the first one's bytes fill columns 44 to 46.
  EXPECT_EQ(Column(row, 44) + "," + Column(row, 45) + "," + Column(row, 46), "4,4,4");
  EXPECT_EQ(Column(row, 35), "");
  EXPECT_EQ(Column(row, 38), "");
  EXPECT_EQ(Column(row, 37), "0.0005");
  EXPECT_EQ(Column(row, 50), "");
  EXPECT_EQ(Column(row, 51), "");
  EXPECT_EQ(Column(row, 20), "100");

  // As a locate, range column 20 is empty while column 21 shows the gain 3 and column 49 shows 2.
  // The columns 17 and 36 are empty.
  M.fMeasureSetup.fMeasureType = kMeasureLocate;
  row = Row();
  EXPECT_EQ(Column(row, 20), "") << "no range for a locate";
  EXPECT_EQ(Column(row, 21), "3");
  EXPECT_EQ(Column(row, 49), "2");
  EXPECT_EQ(Column(row, 17), "") << "not a DC point";
  EXPECT_EQ(Column(row, 36), "");

  // With neither status word set, column 44 shows 255.
  d.fZntaFields1[kFieldStatusWord] = U;
  EXPECT_EQ(Column(Row(), 44), "255") << "no status word at all: -1";

  // An AC point without nulling information shows no nulling columns; an invalid one only its setting.
  M = TRzmMeasurement{};
  FillAC();
  // Without nulling information, columns 32 to 34 are empty.
  M.fMeasureData.fNullStatus = -9999;
  row = Row();
  EXPECT_EQ(Column(row, 32) + Column(row, 33) + Column(row, 34), "");
  // For an invalid AC point, columns 5 to 14 are empty, column 15 shows drive 0, and column 16
  // keeps the frequency.
  M.fMeasureData.fValid = false;
  row = Row();
  for (int c = 5; c <= 14; ++c) EXPECT_EQ(Column(row, static_cast<size_t>(c)), "") << c;
  EXPECT_EQ(Column(row, 15), "0") << "drive of an invalid point";
  EXPECT_EQ(Column(row, 16), "1000");
}

TEST_F(DataRowTest, TheFixedAmplitudeDoesNotChangeTheShownMotorAmplitude) {
  FillDC();
  M.fMeasureData.fAmplitude = {0.01, 0};
  M.fMeasureData.fSignalStd = {1e-6, 1e-6};
  M.fMeasureData.fFrequency = 40;
  // ProcessDC with amplitude 0.01 must return 0 and leave column 37 at 0.01.
  ASSERT_EQ(M.ProcessDC(), 0);
  EXPECT_EQ(Column(Row(), 37), "0.01");
}

TEST_F(DataRowTest, NothingThatIsNotANumberReachesARow) {
  FillAC();
  M.fMeasureData.fACActualAmplitude = 1e-320;  // a denormal drive makes the per-Oe columns overflow
  M.fMeasureData.fTemperature = std::numeric_limits<double>::quiet_NaN();
  // With the scale also set to 0, the NaN temperature and the tiny drive must still give a row
  // with no NAN or INF text, empty columns in their place, and the full column count.
  ModuleSignalScale = 0;
  const std::string row = Row();
  EXPECT_EQ(row.find("NAN"), std::string::npos) << row;
  EXPECT_EQ(row.find("INF"), std::string::npos) << row;
  EXPECT_EQ(Column(row, 3), "");
  EXPECT_EQ(Column(row, 35), "");
  EXPECT_EQ(Columns(row), DataColumnTitles(false, "emu").size());
}

TEST_F(DataRowTest, RawRow) {
  TRawMeasureResults raw;
  raw.time = 12.5;
  raw.measureType = 1;
  raw.pointType = 2;
  raw.temperature = 4.5;
  raw.field = -250;
  raw.drive = 2;
  raw.frequency = 1000;
  raw.gain = 10;
  raw.actualPosition = 35.25;
  raw.ch1_inPhase = 0.001;
  raw.ch1_quadrature = -0.002;
  raw.ch2_inPhase = 3e-7;
  raw.ch2_quadrature = 0;
  raw.trim_ratio = 0.125;
  raw.trim_phase = -45;
  raw.null_status = 2;
  raw.maxSig = 0.5;
  raw.maxCal = 0.25;
  // The counter appears as the third field, after an empty first field and the time.
  MeasureCounter = 4;
  std::string row;
  M.FormatRawRow(raw, row);
  EXPECT_EQ(row, ",12.5,4,1,2,4.5,-250,2,1000,10,35.25,0.001,-0.002,3E-7,0,0.125,-45,2,0.5,0.25");
  EXPECT_EQ(Columns(row), RawColumnTitles().size());
  // An infinite field leaves column 7 empty, and every other field is unchanged.
  raw.field = std::numeric_limits<double>::infinity();
  M.FormatRawRow(raw, row);
  EXPECT_EQ(row, ",12.5,4,1,2,4.5,,2,1000,10,35.25,0.001,-0.002,3E-7,0,0.125,-45,2,0.5,0.25");
}

}  // namespace
