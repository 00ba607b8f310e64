// Reprocessing: refused inputs leave nothing behind; the new file never replaces another.
#include <algorithm>

#include "reprocess_fixture.h"

namespace {

using ReprocessInputsTest = TReprocessFixture;

// Each case runs ReprocessWithFiles on one refused input. It expects status 1, the exact error
// text, an empty OutFile and an unchanged directory listing from Files(). Together these show that
// a refusal writes no partial output.
TEST_F(ReprocessInputsTest, BadInputsAreRefusedWithAMessageAndLeaveNoFile) {
  // A data row whose signal reading was damaged by hand.
  std::ifstream in(DataFile, std::ios::binary);
  // The whole fixture data file is read as bytes, so the damaged copy keeps its original line
  // endings and header.
  std::string damaged(std::istreambuf_iterator<char>(in), {});
  const std::string& dcRow = Rows[1];
  ASSERT_TRUE(IsDC(dcRow));
  // The expected message later names the column holding this cell as "Coil InPhase (V)". It is the
  // reading the test corrupts.
  const std::string signal = RowCell(dcRow, 30);
  std::string badRow = dcRow;
  // The match includes the commas on both sides so it hits a whole cell, not digits inside another
  // number. "1.2.3" has two decimal points and so cannot parse.
  badRow.replace(badRow.find("," + signal + ","), signal.size() + 2, ",1.2.3,");
  const size_t at = damaged.find(dcRow);
  damaged.replace(at, dcRow.size(), badRow);
  const std::string line =
      std::to_string(std::count(damaged.begin(), damaged.begin() + static_cast<long>(at), '\n') + 1);

  struct TCase {
    const char* Name;
    std::string Data, Coil, Motor, Message;
  };
  // The cases cover three data file refusals, three calibration file failures (missing coil, coil
  // without calibration, missing motor) and one row that does not parse. An empty Motor means no
  // motor file is given.
  const TCase cases[] = {
      {"a text file", WriteFile("notes.dat", "[Header]\r\nTITLE,x\r\n[Data]\r\nComment\r\n"), CoilFile, "",
       "Datafile is not a valid ORVX II data file."},
      {"a file of another program", WriteFile("other.dat", "[Header]\r\nBYAPP,Other,1.0\r\n[Data]\r\nA\r\n"),
       CoilFile, "", "Datafile is not a valid ORVX II data file."},
      {"a missing data file", (Dir / "missing.dat").string(), CoilFile, "",
       "Unable to read " + (Dir / "missing.dat").string() + ", File not found"},
      {"a missing coil file", DataFile, (Dir / "none.cfg").string(), "",
       "The coil configuration file " + (Dir / "none.cfg").string() + " does not exist or cannot be read."},
      {"an empty coil file", DataFile, WriteFile("empty.cfg", "; nothing\r\n"), "",
       "The coil configuration file " + (Dir / "empty.cfg").string() + " holds no calibration."},
      {"a missing motor file", DataFile, CoilFile, (Dir / "motor.cfg").string(),
       "The motor calibration file " + (Dir / "motor.cfg").string() + " does not exist or cannot be read."},
      {"a row whose number does not parse", WriteFile("damaged.dat", damaged), CoilFile, "",
       "Line " + line + ": the value \"1.2.3\" of column \"Coil InPhase (V)\" is not a number."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The array initializer has already written every case's input file, so those files are in
    // this snapshot. Only a file created by the reprocess call itself would change the set.
    const std::set<std::string> before = Files();
    TReprocessOutcome out;
    // The third source slot is the module file. The empty output path asks for the default name.
    EXPECT_EQ(ReprocessWithFiles(c.Data, {c.Coil, c.Motor, ""}, "", out), 1);
    EXPECT_EQ(out.Error, c.Message);
    EXPECT_TRUE(out.OutFile.empty());
    EXPECT_EQ(Files(), before);
  }
}

// The default name adds "_reprocessed" and a five-digit counter, and the counter skips names
// already present. A requested free name is used as is. A requested name that exists gets a
// counter suffix instead of being overwritten.
TEST_F(ReprocessInputsTest, TheNewFileNeverReplacesAnother) {
  const std::string first = Reprocess(CoilFile).OutFile;
  const std::string second = Reprocess(CoilFile).OutFile;
  // The first run takes counter 00001. The second finds that file present and moves to 00002.
  EXPECT_EQ(first, (Dir / "run_reprocessed_00001.dat").string());
  EXPECT_EQ(second, (Dir / "run_reprocessed_00002.dat").string());

  TReprocessSources files{CoilFile, "", ""};
  struct TCase {
    std::string Requested, Written;
  };
  // This file exists before the run, with known text. Its case expects taken_00001.dat, and the
  // read after the loop checks that "keep me" survived.
  const std::string taken = WriteFile("taken.dat", "keep me");
  const TCase cases[] = {
      {(Dir / "chosen.dat").string(), (Dir / "chosen.dat").string()},
      {taken, (Dir / "taken_00001.dat").string()},
      {DataFile, (Dir / "run_00001.dat").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Requested);
    TReprocessOutcome out;
    ASSERT_EQ(ReprocessWithFiles(DataFile, files, c.Requested, out), 0) << out.Error;
    EXPECT_EQ(out.OutFile, c.Written);
    // Each written file, whatever its name, must hold as many data rows as the fixture.
    EXPECT_EQ(DataFileRows(out.OutFile).size(), Rows.size());
  }
  std::ifstream in(taken, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  // Requesting the input itself as the output yields run_00001.dat, and the input's rows stay as
  // they were.
  EXPECT_EQ(DataFileRows(DataFile), Rows);
}

// The module file sets only SYS_GAIN and the motor file only MASS_ARM. Every other key must come
// from the calibration in use (ModCal, MotorCal).
TEST_F(ReprocessInputsTest, MotorAndModuleFilesReplaceOnlyTheKeysTheyHold) {
  // A module file with twice the board gain doubles every DC moment (the board's response multiplies
  // the chain); a motor file that holds only the masses leaves the resonance as it is in use.
  const std::string module = WriteFile("module.cfg", "CALIBRATION:SYS_GAIN = 2.04\r\n");
  const std::string motor = WriteFile("motor.cfg", "[PROPERTIES]\r\nMASS_ARM = 28\r\n");
  TReprocessCalibration cal;
  std::string error;
  // A non-default resonance makes "kept as in use" distinguishable from "reset to default". It is
  // restored before the reprocess run below.
  MotorCal.Resonance = 7;
  ASSERT_EQ(LoadReprocessCalibration({CoilFile, motor, module}, cal, error), 0) << error;
  EXPECT_EQ(cal.Module.SystemGain, 2.04);
  EXPECT_EQ(cal.Module.SystemRoll, ModCal.SystemRoll);
  EXPECT_EQ(cal.Motor.Resonance, 7);
  MotorCal.Resonance = TMotorCalibration{}.Resonance;

  TReprocessOutcome out;
  ASSERT_EQ(ReprocessWithFiles(DataFile, {CoilFile, motor, module}, "", out), 0) << out.Error;
  const std::vector<std::string> rows = DataFileRows(out.OutFile);
  int dcRows = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!IsDC(Rows[i])) continue;
    ++dcRows;
    // Column 17 is compared against twice its old value. The tolerance is relative, 2e-13 of the
    // old magnitude, to allow for the rounding of the digits a row keeps.
    EXPECT_NEAR(Cell(rows[i], 17), Cell(Rows[i], 17) * 2, 2e-13 * std::fabs(Cell(Rows[i], 17)));
  }
  // This guards against the loop passing with no checks, since the fixture holds exactly three DC
  // rows.
  EXPECT_EQ(dcRows, 3);
}

}  // namespace
