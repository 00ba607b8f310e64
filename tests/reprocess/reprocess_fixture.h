#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "config/key_file.h"
#include "files/datafile.h"
#include "measure/measure_fixture.h"
#include "measure/measurement_record.h"
#include "reprocess/reprocess_calibration.h"
#include "support/data_rows.h"
#include "support/temp_dir.h"

// A coil set with every correction of both chains at work: a delay, shrinkage, a moment calibration
// that is not 1, an amplitude table and temperature-dependent tau tables.
inline const char* kReprocessCoilText =
    "SERIAL NUMBER = C2001\r\n"
    "SYSTEM CALIBRATION = 1.05\r\n"
    "SUSCEPTIBILITY CALIBRATION = 0.97\r\n"
    "AMPLITUDE CALIBRATION = 0,0.9,4,1.1\r\n"
    "SHRINKAGE COEFF = 2\r\n"
    "DELAY = 1.5e-4\r\n"
    "ACDELAY = 2.5e-6\r\n"
    "IMAGE RATIO = 1.2\r\n"
    "TAU_P1 = 1.2e-5\r\n"
    "TAU CORRECTION = 1\r\n"
    "TAU_C1 = 10,1e-6,300,2e-6\r\n"
    "TAU_C2 = 10,-1e-6,300,-1.5e-6\r\n"
    "TAU_AMPLCORR = 4,1e-5,300,2e-5\r\n";

// The calibrated columns of a row, numbered as in the file; every other column is a reading or a
// setting and must come through as it was.
inline const std::set<size_t> kACCalibratedColumns = {5, 6, 7, 9, 10, 11, 12, 13, 14};
inline const std::set<size_t> kDCCalibratedColumns = {17, 18, 19, 28, 29};

// A data file of the ORVX II variant with AC and DC rows made by the option's own chains and row
// formatter under the coil file kReprocessCoilText (installed as the measurement would have it), a
// locate row, a comment row and a failed DC point.
class TReprocessFixture : public TMeasureFixture {
 protected:
  void SetUp() override {
    TMeasureFixture::SetUp();
    gOption.AppHeaderLine = "BYAPP," + gOption.ProductName + ",1.0,1.2";
    ModCal.SystemGain = 1.02;
    ModCal.SystemRoll = 5000;
    ModCal.SystemDelay = 2e-6;
    CoilFile = WriteFile("ORVXCOIL-C2001.CFG", kReprocessCoilText);
    InstallCoil(kReprocessCoilText);
    DataFile = (Dir / "run.dat").string();
    ASSERT_EQ(CreateDataFile(DataFile, "reprocess test", TSampleDescription{}), 0);
    Append(CommentRow("before the run"));
    struct TDC {
      TComplex S, Sstd, A;
      double F, T, H;
    };
    for (const TDC& p : {TDC{{2.5e-4, -1.2e-3}, {3e-6, 4e-6}, {1.9, 0.6}, 40, 10, 10000},
                         TDC{{-7e-5, 3.3e-4}, {1e-6, 1e-6}, {0.01, 0}, 40, 250, -5000},
                         TDC{{1e-4, 2e-4}, {1e-6, 0}, {2, 0.3}, 13, 300, 0}})
      AppendDC(p.S, p.Sstd, p.A, p.F, p.T, p.H);
    struct TAC {
      TComplex S, Sd, Cb;
      double F, Amp, H, T;
    };
    for (const TAC& p : {TAC{{3e-4, 1e-5}, {2e-7, 1e-7}, {1e-3, 2e-5}, 1000, 5, 0, 300},
                         TAC{{-2e-4, 4e-5}, {3e-7, 2e-7}, {9e-4, -1e-5}, 100, 2, 20000, 10},
                         TAC{{5e-5, -5e-6}, {1e-7, 1e-7}, {1.1e-3, 0}, 9000, 10, -3000, 4}})
      AppendAC(p.S, p.Sd, p.Cb, p.F, p.Amp, p.H, p.T);
    AppendLocate();
    AppendFailedDC();
    Rows = DataFileRows(DataFile);
    ASSERT_EQ(Rows.size(), 9u);
  }

  void TearDown() override {
    TMeasureFixture::TearDown();
    ResetDataFileState();
  }

  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = (Dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  static void InstallCoil(const std::string& text) {
    TKeyList list;
    ASSERT_EQ(LoadKeyText(text, "coil", list), 0);
    CoilCal.Reset(false);
    ReadCoilConfiguration(list, "coil");
  }

  void Append(const std::string& row) { ASSERT_EQ(AppendDataRow(0, DataFile, row), 0); }

  void AppendDC(TComplex S, TComplex Sstd, TComplex A, double f, double T, double H) {
    TRzmMeasurement m;
    m.fMeasureSetup.fMeasureType = kMeasureDC;
    auto& d = m.fMeasureData;
    d.fValid = true;
    d.fSignal = S;
    d.fSignalStd = Sstd;
    d.fAmplitude = A;
    d.fFrequency = d.fMotorFrequency = f;
    d.fZntaFields1[kFieldTemperature] = d.fZntaFields2[kFieldTemperature] = d.fTemperature = T;
    d.fField = H;
    d.fReadings = 40;
    d.measurementNumber = ++Number;
    ASSERT_EQ(m.ProcessDC(), 0);
    std::string row;
    m.FormatDataRow(row);
    Append(row);
  }

  void AppendAC(TComplex S, TComplex Sd, TComplex Cb, double f, double amp, double H, double T) {
    TRzmMeasurement m;
    m.fMeasureSetup.fMeasureType = kMeasureAC;
    auto& d = m.fMeasureData;
    d.fValid = true;
    d.fACSignal = S;
    d.fACSignalStdDev = Sd;
    d.fACcalBB = Cb;
    d.fACActualFrequency = f;
    d.fACActualAmplitude = amp;
    d.fACActualDuration = 1;
    d.fField = H;
    d.fTemperature = T;
    d.fNullStatus = -9999;
    d.measurementNumber = ++Number;
    ASSERT_EQ(m.ProcessAC(), 0);
    std::string row;
    m.FormatDataRow(row);
    Append(row);
  }

  void AppendLocate() {
    TRzmMeasurement m;
    m.fMeasureSetup.fMeasureType = kMeasureLocate;
    m.fMeasureSetup.fLocateType = 3;
    auto& d = m.fMeasureData;
    d.fValid = true;
    d.fSignal = {1e-4, 2e-4};
    d.fAmplitude = {2, 0};
    d.fFrequency = 40;
    d.fTemperature = 300;
    d.fField = 0;
    ASSERT_EQ(m.ProcessDC(), 0);
    std::string row;
    m.FormatDataRow(row);
    Append(row);
  }

  // A point the run gave up: no calibrated columns, so nothing to recompute.
  void AppendFailedDC() {
    TRzmMeasurement m;
    m.fMeasureSetup.fMeasureType = kMeasureDC;
    m.fMeasureData.fValid = false;
    m.fMeasureData.fSignal = {1e-4, 2e-4};
    m.fMeasureData.fTemperature = 300;
    m.fMeasureData.fField = 0;
    m.fMeasureResults.fMeasureStatus = 101;
    std::string row;
    m.FormatDataRow(row);
    Append(row);
  }

  TReprocessOutcome Reprocess(const std::string& coilFile, const std::string& data = {}) {
    TReprocessSources files;
    files.CoilFile = coilFile;
    TReprocessOutcome out;
    EXPECT_EQ(ReprocessWithFiles(data.empty() ? DataFile : data, files, "", out), 0) << out.Error;
    return out;
  }

 public:
  static double Cell(const std::string& row, size_t column) {
    double v = 0;
    EXPECT_TRUE(ParseDouble(RowCell(row, column), v)) << "column " << column << ": " << RowCell(row, column);
    return v;
  }
  static TComplex CellPair(const std::string& row, size_t re, size_t im) {
    return {Cell(row, re), Cell(row, im)};
  }
  static bool IsAC(const std::string& row) { return RowCell(row, 21) == "1"; }
  static bool IsDC(const std::string& row) { return RowCell(row, 21) == "2" && !RowCell(row, 17).empty(); }

 protected:
  // The folder's file names, to see that a failure leaves nothing behind.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
      names.insert(e.path().filename().string());
    return names;
  }

  TTempDir Dir;
  std::string CoilFile, DataFile;
  std::vector<std::string> Rows;
  int32_t Number = 0;
};
