// Reprocessing a data file: what the recomputed rows hold for the same and for changed calibrations.
#include "measure/corrections.h"
#include "reprocess_fixture.h"

namespace {

// The calibrated cells of `got` equal those of `expected` up to the rounding of the 15 digits a row
// keeps of its readings (the pairs of a complex value against their common magnitude); every other
// cell is the same text.
void ExpectSameRow(const std::string& got, const std::string& expected) {
  if (!TReprocessFixture::IsAC(expected) && !TReprocessFixture::IsDC(expected)) {
    EXPECT_EQ(got, expected);
    return;
  }
  const std::set<size_t>& calibrated =
      RowCell(expected, 21) == "1" ? kACCalibratedColumns : kDCCalibratedColumns;
  const auto scale = [&](size_t c) {
    double v = 0, w = 0;
    ParseDouble(RowCell(expected, c), v);
    const std::pair<size_t, size_t> pairs[] = {{11, 12}, {13, 14}, {17, 19}, {28, 29}};
    for (const auto& [a, b] : pairs)
      if (c == a || c == b) {
        ParseDouble(RowCell(expected, a), v);
        ParseDouble(RowCell(expected, b), w);
      }
    return std::hypot(v, w);
  };
  for (size_t c = 1; c <= 69; ++c) {
    SCOPED_TRACE("column " + std::to_string(c));
    if (!calibrated.count(c) || RowCell(expected, c).empty()) {
      EXPECT_EQ(RowCell(got, c), RowCell(expected, c));
      continue;
    }
    const double tol = c == 7 ? 1e-9 : 1e-13 * scale(c);  // column 7 is a phase in degrees
    EXPECT_NEAR(TReprocessFixture::Cell(got, c), TReprocessFixture::Cell(expected, c), tol);
  }
}

using ReprocessRowsTest = TReprocessFixture;

TEST_F(ReprocessRowsTest, TheSameCalibrationGivesBackEveryRow) {
  const std::string before = [&] {
    std::ifstream in(DataFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  const TReprocessOutcome out = Reprocess(CoilFile);
  EXPECT_EQ(out.Recomputed, 6);
  EXPECT_EQ(out.Copied, 3);  // the comment, the locate row and the failed point
  EXPECT_EQ(out.OutFile, (Dir / "run_reprocessed_00001.dat").string());

  const std::vector<std::string> rows = DataFileRows(out.OutFile);
  ASSERT_EQ(rows.size(), Rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i) + ": " + Rows[i]);
    ExpectSameRow(rows[i], Rows[i]);
  }
  std::ifstream in(DataFile, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before) << "the input was changed";
}

TEST_F(ReprocessRowsTest, TheNewHeaderSaysWhatWasReprocessedWithWhatAndWhen) {
  const TReprocessOutcome out = Reprocess(CoilFile);
  std::ifstream in(out.OutFile, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  for (const std::string& line : std::vector<std::string>{
           "INFO,2026-03-07 09:05:02,REPROCESSED_TIME\r\n", "INFO," + DataFile + ",REPROCESSED_FROM\r\n",
           "INFO," + CoilFile + ",REPROCESSED_COIL_FILE\r\n", "INFO,C2001,REPROCESSED_COIL_SERIAL_NUMBER\r\n",
           std::string("INFO,calibration in use,REPROCESSED_MOTOR_FILE\r\n"),
           std::string("TITLE,reprocess test\r\n")})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // The original header stays, and the new lines come before the data.
  EXPECT_LT(text.find("REPROCESSED_FROM"), text.find("[Data]"));
  EXPECT_EQ(CheckDataFile(out.OutFile, gOption.AppHeaderLine.substr(0, 9)), 0);
}

TEST_F(ReprocessRowsTest, ADoubledDCMomentCalibrationDoublesEveryDCMoment) {
  std::string text = kReprocessCoilText;
  text.replace(text.find("SYSTEM CALIBRATION = 1.05"), 25, "SYSTEM CALIBRATION = 2.1");
  const TReprocessOutcome out = Reprocess(WriteFile("doubled.cfg", text));
  const std::vector<std::string> rows = DataFileRows(out.OutFile);
  ASSERT_EQ(rows.size(), Rows.size());
  int dcRows = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(Rows[i]);
    if (!IsDC(Rows[i])) {
      if (!IsAC(Rows[i])) {
        EXPECT_EQ(rows[i], Rows[i]);
      }
      continue;
    }
    ++dcRows;
    // The moment is proportional to the calibration factor (moment, error, quadrature, raw moment).
    for (size_t c : kDCCalibratedColumns)
      EXPECT_NEAR(Cell(rows[i], c), 2 * Cell(Rows[i], c), 1e-13 * std::fabs(Cell(Rows[i], 17)) * 2);
  }
  EXPECT_EQ(dcRows, 3);
}

TEST_F(ReprocessRowsTest, AChangedTauTableChangesTheACRowsAsTheImageCorrectionPredicts) {
  std::string text = kReprocessCoilText;
  text.replace(text.find("TAU_C1 = 10,1e-6,300,2e-6"), 25, "TAU_C1 = 10,4e-6,300,9e-6");
  const std::string coil = WriteFile("tau.cfg", text);
  TReprocessCalibration changed;
  std::string error;
  ASSERT_EQ(LoadReprocessCalibration({coil, "", ""}, changed, error), 0) << error;

  const std::vector<std::string> rows = DataFileRows(Reprocess(coil).OutFile);
  ASSERT_EQ(rows.size(), Rows.size());
  int acRows = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!IsAC(Rows[i])) continue;
    SCOPED_TRACE(Rows[i]);
    ++acRows;
    // Worked out here from the row: the moment before the image correction over the new coil's image.
    const double amp = Cell(Rows[i], 15), f = Cell(Rows[i], 16), T = Cell(Rows[i], 3), H = Cell(Rows[i], 4);
    const TComplex raw = CScale(CellPair(Rows[i], 26, 27), amp);
    TComplex image = ACImageFactor(changed.Coil, H, T, f, -1);
    image.I = -image.I;
    const TComplex expected = CScale(CDiv(raw, image), 1 / amp);
    const TComplex got = CellPair(rows[i], 11, 12);
    EXPECT_TRUE(NearRel(got, expected, 1e-12));
    EXPECT_NEAR(Cell(rows[i], 5), CAbs(expected) * amp, 1e-12 * CAbs(expected) * amp);
    EXPECT_NEAR(Cell(rows[i], 9), CAbs(expected), 1e-12 * CAbs(expected));
    // And the change is real, not rounding.
    EXPECT_GT(CAbs(CSub(got, CellPair(Rows[i], 11, 12))), 1e-6 * CAbs(expected));
    // The relative scatter of the point stays what it was.
    const TComplex scatterBefore = CDiv(CellPair(Rows[i], 13, 14), CellPair(Rows[i], 11, 12));
    const TComplex scatterAfter = CDiv(CellPair(rows[i], 13, 14), got);
    EXPECT_TRUE(NearRel(scatterAfter, scatterBefore, 1e-12));
    // The raw columns are readings and stay as they were.
    EXPECT_EQ(RowCell(rows[i], 26), RowCell(Rows[i], 26));
  }
  EXPECT_EQ(acRows, 3);
}

TEST_F(ReprocessRowsTest, HandEditedCalibratedColumnsAreRecomputedFromTheReadings) {
  // Overwrite the moments of every AC and DC row; only the readings are left as measured.
  std::ifstream in(DataFile, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  in.close();
  std::vector<std::string> edited;
  for (const std::string& row : Rows) {
    std::vector<std::string> cells;
    std::stringstream s(row);
    for (std::string cell; std::getline(s, cell, ',');) cells.push_back(cell);
    std::string out = row;
    if (IsDC(row) || IsAC(row)) {
      for (size_t c : IsDC(row) ? std::set<size_t>{17, 19} : std::set<size_t>{5, 7, 9})
        cells[c - 1] = "12345";
      out.clear();
      for (size_t k = 0; k < cells.size(); ++k) out += (k ? "," : "") + cells[k];
      if (row.back() == ',') out += ',';
    }
    const size_t at = text.find(row);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, row.size(), out);
    edited.push_back(out);
  }
  const std::string hand = WriteFile("edited.dat", text);
  ASSERT_NE(DataFileRows(hand), Rows);

  const std::vector<std::string> rows = DataFileRows(Reprocess(CoilFile, hand).OutFile);
  ASSERT_EQ(rows.size(), Rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(Rows[i]);
    ExpectSameRow(rows[i], Rows[i]);
  }
}

TEST_F(ReprocessRowsTest, MomentsAreWrittenInTheFilesUnits) {
  MomentUnits.Set(1);  // Am2: the file is created with those titles and columns
  DataFile = (Dir / "am2.dat").string();
  ASSERT_EQ(CreateDataFile(DataFile, "Am2", TSampleDescription{}), 0);
  AppendDC({2.5e-4, -1.2e-3}, {3e-6, 4e-6}, {1.9, 0.6}, 40, 10, 10000);
  const std::string original = DataFileRows(DataFile).at(0);
  // Reprocessed while the option shows emu: the file's own units decide.
  MomentUnits.Set(0);
  const std::vector<std::string> rows = DataFileRows(Reprocess(CoilFile).OutFile);
  ASSERT_EQ(rows.size(), 1u);
  ExpectSameRow(rows[0], original);
}

}  // namespace
