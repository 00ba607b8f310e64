/*
 * Tests coil configuration loading. TCoilConfigTest::Load writes the coil file, clears the status
 * history and boxes, then loads, so each check of Warnings and BoxTexts sees that load alone. The
 * cases cover defaults for a missing or broken file, keys read and adjusted, polarity and tau
 * parsing, amplitude and trim tables, unread keys and the scan table hook. TNimbCoilTest repeats
 * part of this under the Nimb variant. A final test checks that the table set is emptied both on
 * creation and on freeing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "calibration_fixture.h"
#include "config/calibration_tables.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TCoilConfigTest : public TCalibrationFixture {
 protected:
  // Loads a coil file with the given text (nothing written when text is null).
  void Load(const char* text) {
    // A null text keeps whatever file is already there, or none. The load is expected to return 0
    // even for a missing file, which falls back to defaults.
    if (text != nullptr) WriteCalibrationFile(FileName(), text);
    ClearStatusHistory();
    Boxes.clear();
    EXPECT_EQ(LoadCoilConfiguration(gPaths.CalibrationFolder / FileName()), 0);
  }
  std::string FileName() const {
    // The prefix follows the variant: with serial C100 this gives ORVXCOIL-C100.CFG or
    // NIMBCOIL-C100.CFG.
    return (gOption.IsNimb() ? "NIMBCOIL-" : "ORVXCOIL-") + gSettings.CoilSerial + ".CFG";
  }
};

TEST_F(TCoilConfigTest, MissingFileGivesDefaultsAndOneWarning) {
  // These values differ from the defaults, so the checks below show that the defaults overwrote
  // them.
  CoilCal.CoilCenter = 1;
  CoilCal.TauCorrection = 0;
  Load(nullptr);
  const std::string text = "Incorrect or missing ORVX II coil .cfg file, using default values";
  EXPECT_TRUE(HasStatus(0, "Loading coil configuration file: ORVXCOIL-C100.CFG"));
  EXPECT_EQ(gInUse.InUseCoil, "C100");
  EXPECT_THAT(Warnings(), ElementsAre(text));
  EXPECT_THAT(BoxTexts(), ElementsAre(text));
  const auto& c = CoilCal;
  EXPECT_EQ(c.CoilCenter, 40.1);
  EXPECT_EQ(c.TauCorrection, 6);
  EXPECT_EQ(c.UserTemp, "402,405,0,1");
  EXPECT_EQ(c.UserTempIx, 25);
  EXPECT_EQ(c.DCMomentCalFactor.R, 1);
  EXPECT_EQ(c.CalCoilModeNormal, 0);
  EXPECT_EQ(c.CalCoilModeReversed, 1);
  EXPECT_EQ(c.modBoverI, 0.085);
  EXPECT_EQ(c.trimBoverI, 0.085);
  EXPECT_EQ(c.MaxDriveCurrent, 200);
  EXPECT_EQ(c.CoilCC, 19.9136);
  EXPECT_EQ(c.FastSettlePID.RampTi, 0.25);
  EXPECT_EQ(c.NoOvershootPID.MinOutput, -20);
  EXPECT_TRUE(IsUnset(c.SampleOffset));
  EXPECT_DOUBLE_EQ(c.Tc1, 1.49765597228469e-6);
  EXPECT_DOUBLE_EQ(c.Tc2, -1.5031659164146e-6);
  EXPECT_EQ(c.Tx1, 0);
  // The default amplitude table has two points and gives factor 1 at 7.5; Interpret writes that
  // factor into b.
  EXPECT_EQ(c.AmplitudeCorrection.n, 2);
  double b = 0;
  EXPECT_EQ(CoilCal.AmplitudeCorrection.Interpret(7.5, b), 0);
  EXPECT_EQ(b, 1);
}

TEST_F(TCoilConfigTest, InvalidOrEmptyFileIsReplacedByDefaultsUnlessSimulated) {
  // A line without = makes the whole file invalid, so COIL CENTER=38 is dropped and the default
  // 40.1 is used.
  Load("COIL CENTER=38\nbroken line\n");
  EXPECT_EQ(CoilCal.CoilCenter, 40.1);
  EXPECT_TRUE(HasStatus(1, "Incorrect or missing ORVX II coil .cfg file, using default values"));

  Load("; only a comment\n");
  EXPECT_TRUE(HasStatus(1, "Incorrect or missing ORVX II coil .cfg file, using default values"));

  // With the simulation flag set, both a missing and an empty file load without any warning or
  // box.
  gOption.SimulationMask = kSimOrvx;
  Load(nullptr);
  WriteCalibrationFile(FileName(), "");
  Load(nullptr);
  EXPECT_THAT(Warnings(), IsEmpty());
  EXPECT_THAT(BoxTexts(), IsEmpty());
}

TEST_F(TCoilConfigTest, FileValuesAndAdjustments) {
  // This is set beforehand to show that a file without a sample offset key leaves the value
  // untouched.
  CoilCal.SampleOffset = 3.5;
  Load(
      "DEVICE NAME=Coil set\nSERIAL NUMBER=C100\nSYSTEM CALIBRATION=1.25\nSUSCEPTIBILITY CALIBRATION=0.9\n"
      "COIL CENTER=39\nSHRINKAGE COEFF=150\nACDELAY=1e-5\nBOGUS=1\nUSERTEMP IX=3\n"
      "MODBOVERI=0.09\nTRIMBOVERI=0\nCENTER TO CENTER=20\n"
      "[FSETTLE_PID]\nNearKp=6\nBrkTime=12\n[PROPERTIES]\nCC=21\n");
  const auto& c = CoilCal;
  EXPECT_EQ(c.DeviceName, "Coil set");
  EXPECT_EQ(c.DCMomentCalFactor.R, 1.25);
  EXPECT_EQ(c.DCMomentCalFactor.I, 0);
  EXPECT_EQ(c.ACMomentCalFactor.R, 0.9);
  EXPECT_EQ(c.CoilCenter, 39);
  EXPECT_EQ(c.Shrinkage, 0);  // above 100
  EXPECT_EQ(c.AcDelay, 1e-5);
  EXPECT_EQ(c.bogusT, 1);
  EXPECT_EQ(c.UserTempIx, 3);
  EXPECT_EQ(c.modBoverI, 0.09);
  EXPECT_EQ(c.trimBoverI, 0.09);  // 0 means: as the drive coil
  EXPECT_EQ(c.CoilCC, 21);        // PROPERTIES:CC wins over CENTER TO CENTER
  EXPECT_EQ(c.FastSettlePID.NearKp, 6);
  EXPECT_EQ(c.FastSettlePID.BrakeTime, 12);
  EXPECT_EQ(c.NoOvershootPID.NearKp, 5);
  EXPECT_EQ(c.SampleOffset, 3.5);  // no key: the previous value stays
  EXPECT_THAT(Warnings(), IsEmpty());

  // SAMPLE_OFFSET under [PROPERTIES] overrides SAMPLE OFFSET, and CENTER under it sets the coil
  // center. A negative shrinkage is also turned into 0.
  Load("SAMPLE OFFSET=2\nSHRINKAGE COEFF=-1\n[PROPERTIES]\nCENTER=41\nSAMPLE_OFFSET=2.5\n");
  EXPECT_EQ(CoilCal.SampleOffset, 2.5);
  EXPECT_EQ(CoilCal.CoilCenter, 41);
  EXPECT_EQ(CoilCal.Shrinkage, 0);

  gOption.SimulationMask = kSimOrvx;
  // In simulation USERTEMP IX comes out as 0, while a shrinkage within range is kept.
  Load("USERTEMP IX=3\nSHRINKAGE COEFF=12\n");
  EXPECT_EQ(CoilCal.UserTempIx, 0);
  EXPECT_EQ(CoilCal.Shrinkage, 12);
}

TEST_F(TCoilConfigTest, CalibrationCoilPolarity) {
  struct TCase {
    const char* Value;
    double Polarity;
    int32_t Normal, Reversed;
    const char* Warning;
  };
  // Only exactly 1 or -1 is accepted; any other value gives polarity 1 and exactly one warning.
  // The modes follow the sign: -1 makes normal 1 and reversed 0.
  const TCase cases[] = {
      {"1", 1, 0, 1, nullptr},
      {"-1", -1, 1, 0, nullptr},
      {"0", 1, 0, 1, "Invalid CAL COIL POLARITY entry (0), using 1.0"},
      {"2.5", 1, 0, 1, "Invalid CAL COIL POLARITY entry (2.5), using 1.0"},
  };
  for (const auto& c : cases) {
    Load(("CAL COIL POLARITY=" + std::string(c.Value) + "\n").c_str());
    EXPECT_EQ(CoilCal.CalCoilPolarity, c.Polarity) << c.Value;
    EXPECT_EQ(CoilCal.CalCoilModeNormal, c.Normal) << c.Value;
    EXPECT_EQ(CoilCal.CalCoilModeReversed, c.Reversed) << c.Value;
    if (c.Warning)
      EXPECT_THAT(Warnings(), ElementsAre(c.Warning));
    else
      EXPECT_THAT(Warnings(), IsEmpty());
  }
}

TEST_F(TCoilConfigTest, TauTables) {
  struct TCase {
    const char* Text;
    double Value;  // at 300 K
    int32_t Points;
  };
  // A single number is a constant, stored as one point. Otherwise the text is temperature,value
  // pairs in any order, and the result is the value at 300 K; for example, the three-pair case
  // gives 3e-6. An odd count, a non-number or a repeated temperature gives UnsetValue, an empty
  // table and one warning naming the key.
  const TCase cases[] = {
      {"5e-6", 5e-6, 1},
      {" 7E-7 ", 7e-7, 1},
      {"10,1e-6,300,2e-6", 2e-6, 2},
      {"300,3e-6,10,1e-6,100,2e-6", 3e-6, 3},
      {"10,1e-6,200,2e-6,250", UnsetValue, 0},  // odd count
      {"10,1e-6,x,2e-6", UnsetValue, 0},
      {"abc", UnsetValue, 0},
      {"10,1,10,2", UnsetValue, 0},  // repeated temperature
  };
  for (const auto& c : cases) {
    // The table starts with one point, to show that parsing replaces its contents and empties it
    // on failure.
    TTableXY table;
    table.Add(1, 1);
    ClearStatusHistory();
    EXPECT_DOUBLE_EQ(ParseTauTable("Tau_C1=", c.Text, table), c.Value) << c.Text;
    EXPECT_EQ(table.n, c.Points) << c.Text;
    if (IsUnset(c.Value))
      EXPECT_THAT(Warnings(), ElementsAre(std::string("Invalid coil calibration entry: Tau_C1=") + c.Text));
    else
      EXPECT_THAT(Warnings(), IsEmpty());
  }

  // The TAU_C2 pairs are at 4 K and 300 K, so Tc2 is -2e-6; a single TAU_C1 value lands at X 300.
  // The bad TAU_AMPLCORR leaves Tx1 unset with no points, and its warning spells the key
  // Tau_AmplCorr=.
  Load("TAU_C1=5e-6\nTAU_C2=4,-1e-6,300,-2e-6\nTAU_AMPLCORR=oops\n");
  EXPECT_EQ(CoilCal.Tc1, 5e-6);
  ASSERT_EQ(CoilCal.Tc1Table.n, 1);
  EXPECT_EQ(CoilCal.Tc1Table.P[1].X, 300);
  EXPECT_EQ(CoilCal.Tc2, -2e-6);
  EXPECT_TRUE(IsUnset(CoilCal.Tx1));
  EXPECT_EQ(CoilCal.Tx1Table.n, 0);
  EXPECT_THAT(Warnings(), ElementsAre("Invalid coil calibration entry: Tau_AmplCorr=oops"));
}

TEST_F(TCoilConfigTest, NegativeTauPairsAreSwappedInModeOne) {
  const char* taus = "TAU_C1=10,-1e-6,300,2e-6\nTAU_C2=10,-3e-6,300,-4e-6\n";
  // In mode 1, at 10 K both C1 and C2 are negative, so their values swap and turn positive: C1
  // gets 3e-6 and C2 gets 1e-6. At 300 K only C2 is negative, so that pair stays. The text forms
  // sTc1 and sTc2 are rewritten to match.
  Load((std::string(taus) + "TAU CORRECTION=1\n").c_str());
  EXPECT_EQ(CoilCal.Tc1Table.P[1].Y, 3e-6);
  EXPECT_EQ(CoilCal.Tc2Table.P[1].Y, 1e-6);
  EXPECT_EQ(CoilCal.Tc1Table.P[2].Y, 2e-6);  // only one negative: left as it was
  EXPECT_EQ(CoilCal.sTc1, "10,3e-06,300,2e-06");
  EXPECT_EQ(CoilCal.sTc2, "10,1e-06,300,-4e-06");
  EXPECT_EQ(CoilCal.Tc1, 2e-6);

  // Mode 6 leaves the same pairs as read.
  Load((std::string(taus) + "TAU CORRECTION=6\n").c_str());
  EXPECT_EQ(CoilCal.Tc1Table.P[1].Y, -1e-6);
  // Different temperatures: left as read.
  Load("TAU_C1=10,-1e-6,300,2e-6\nTAU_C2=20,-3e-6,300,-4e-6\nTAU CORRECTION=5\n");
  EXPECT_EQ(CoilCal.Tc1Table.P[1].Y, -1e-6);
}

TEST_F(TCoilConfigTest, AmplitudeCalibrationTable) {
  // Three x,y pairs give three points.
  Load("AMPLITUDE CALIBRATION=0,1,5,1.02,15,1.05\n");
  EXPECT_EQ(CoilCal.AmplitudeCorrection.n, 3);
  EXPECT_THAT(Warnings(), IsEmpty());

  Load("AMPLITUDE CALIBRATION=0,1,5,bad\n");
  // The warning carries the file name and also goes to a message box.
  const std::string text = "ORVXCOIL-C100.CFG Incorrect coil amplitude calibration table: 0,1,5,bad";
  EXPECT_THAT(Warnings(), ElementsAre(text));
  EXPECT_THAT(BoxTexts(), ElementsAre(text));
  EXPECT_EQ(CoilCal.AmplitudeCorrection.n, 1);  // what was loaded stays
}

TEST_F(TCoilConfigTest, UnreadKeysAndVariantOnlyKeysAreReported) {
  // COIL CENTRE is misspelled, and TWO POINT AC and TRIM TABLE are not read outside the Nimb
  // variant. A second COIL CENTER is a duplicate, so the first value, 40, stays. Each of these
  // gives one warning, in file order.
  Load("COIL CENTRE=40\nTWO POINT AC=1\nTRIM TABLE=10,1,0,20,1,0\nCOIL CENTER=40\nCOIL CENTER=41\n");
  EXPECT_EQ(CoilCal.TwoPointAC, 0);
  EXPECT_EQ(CoilCal.CoilCenter, 40);
  EXPECT_THAT(Warnings(),
              ElementsAre("ORVXCOIL-C100.CFG Misspelled or duplicate key in line: COIL CENTRE=40",
                          "ORVXCOIL-C100.CFG Misspelled or duplicate key in line: TWO POINT AC=1",
                          "ORVXCOIL-C100.CFG Misspelled or duplicate key in line: TRIM TABLE=10,1,0,20,1,0",
                          "ORVXCOIL-C100.CFG Misspelled or duplicate key in line: COIL CENTER=41"));
}

TEST_F(TCoilConfigTest, ScanTablesAreBuiltAfterEveryLoad) {
  int built = 0;
  // The builder runs after the file is read. It sees the loaded center and may fill the scan
  // tables of the record it receives.
  SetScanTableBuilder([&](TCoilCalibration& c) {
    ++built;
    EXPECT_EQ(c.CoilCenter, 38);
    c.ScanTableAC.Add(0, 1);
  });
  Load("COIL CENTER=38\n");
  EXPECT_EQ(built, 1);
  EXPECT_EQ(CoilCal.ScanTableAC.n, 1);
}

// ---------------------------------------------------------------------------------------------------

class TNimbCoilTest : public TCoilConfigTest {
 protected:
  void SetUp() override {
    TCoilConfigTest::SetUp();
    // UseNimb comes after the base SetUp, which has already created the folders and reset the
    // records once.
    UseNimb();
  }
};

TEST_F(TNimbCoilTest, VariantDefaults) {
  // Under Nimb, TWO POINT AC is read and warns when enabled, while SensitivityK and UserTempIx
  // stay 0.
  Load("TWO POINT AC=2\nCAL COIL SENSITIVITY=0.001\nTRIM TABLE=10,1,0\nUSERTEMP IX=4\n");
  EXPECT_EQ(CoilCal.modBoverI, 0.112);
  EXPECT_EQ(CoilCal.trimBoverI, 0.112);
  EXPECT_EQ(CoilCal.MaxDriveCurrent, 40);
  EXPECT_EQ(CoilCal.SensitivityK, 0);
  EXPECT_EQ(CoilCal.UserTempIx, 0);
  EXPECT_EQ(CoilCal.TwoPointAC, 2);
  EXPECT_THAT(Warnings(), ElementsAre("Warning, two point AC measurements are enabled"));
}

TEST_F(TNimbCoilTest, TrimPhasesAreUnwrapped) {
  struct TCase {
    const char* Text;
    std::vector<double> Phases;
  };
  // Each row is a triple whose third item is a phase. Each phase is moved by a multiple of 360 to
  // stay close to the one before: 350 then 10 gives 350, 370, and 10 then 350 gives 10, -10. Text
  // after ; and a trailing comma are ignored.
  const TCase cases[] = {
      {"10,1,350,20,1,10", {350, 370}},
      {"10,1,10,20,1,350", {10, -10}},
      {"10,1,350,20,1,10,30,1,100,40,1,190,50,1,280,60,1,10,70,1,20",
       {350, 370, 460, 550, 640, 730, 740}},  // wraps twice
      {"10,1,0,20,0.5,90;comment", {0, 90}},
      {"10,1,0,20,0.5,90,", {0, 90}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(ParseTrimTable(c.Text, 2), 0) << c.Text;
    const TTableXY& phases = CoilCal.TrimPhaseTable[2];
    ASSERT_EQ(phases.n, static_cast<int32_t>(c.Phases.size())) << c.Text;
    for (size_t i = 0; i < c.Phases.size(); ++i) EXPECT_EQ(phases.P[i + 1].Y, c.Phases[i]) << c.Text;
    EXPECT_EQ(CoilCal.TrimRatioTable[2].n, phases.n);
  }
}

TEST_F(TNimbCoilTest, BadTrimTablesAreRefused) {
  struct TCase {
    const char* Text;
    int32_t Result;
  };
  // The result is 1 for empty text and 2 for a malformed table: an incomplete triple, a negative
  // or non-numeric item, a repeated first item, or empty fields. Slot 0 and slots past
  // kTrimTableSlots are refused as well.
  const TCase cases[] = {{"", 1},       {"10,1", 2},          {"10,1,0,20", 2}, {"10,-1,0", 2},
                         {"10,x,0", 2}, {"10,1,0,10,1,5", 2}, {",,", 2},        {"10,1,0", 0}};
  for (const auto& c : cases) EXPECT_EQ(ParseTrimTable(c.Text, 1), c.Result) << c.Text;
  EXPECT_EQ(ParseTrimTable("10,1,0", 0), 2);
  EXPECT_EQ(ParseTrimTable("10,1,0", kTrimTableSlots + 1), 2);
}

TEST_F(TNimbCoilTest, TrimTablesFromTheFile) {
  struct TCase {
    const char* Text;
    int32_t Count;
    const char* Warning;
  };
  // TRIM TABLE alone counts as one table. Numbering stops at the first gap, so TABLE3 without
  // TABLE2 gives a count of 1. One bad table drops the count to 0 with the INCORRECT warning, and
  // no table at all gives MISSING.
  const TCase cases[] = {
      {"TRIM TABLE=10,1,0,100,1,5\n", 1, nullptr},
      {"TRIM TABLE1=10,1,0\nTRIM TABLE2=10,1,0\nTRIM TABLE 3=10,1,0\n", 3, nullptr},
      {"TRIM TABLE1=10,1,0\nTRIM TABLE3=10,1,0\n", 1, nullptr},
      {"TRIM TABLE1=10,1,0\nTRIM TABLE2=10,-1,0\n", 0,
       "INCORRECT trim ratio and phase calibration table! Measurements will be inaccurate!"},
      {"", 0, "MISSING trim ratio and phase calibration table! Measurements will be inaccurate!"},
  };
  for (const auto& c : cases) {
    // COIL CENTER is prepended so that the file is valid even when the case adds no line.
    Load((std::string("COIL CENTER=40\n") + c.Text).c_str());
    EXPECT_EQ(CoilCal.nTrimTables, c.Count) << c.Text;
    std::vector<std::string> expected;
    if (c.Warning) expected.push_back(c.Warning);
    std::vector<std::string> warnings;
    // Lines that are not read, such as a table after a gap, warn as misspelled. Only the trim
    // table warnings are compared.
    for (const auto& w : Warnings())
      if (w.find("Misspelled") == std::string::npos) warnings.push_back(w);
    EXPECT_EQ(warnings, expected) << c.Text;
  }
}

// ---------------------------------------------------------------------------------------------------

TEST_F(TCoilConfigTest, CalibrationTablesAreCreatedEmptyAndFreed) {
  Load("AMPLITUDE CALIBRATION=0,1,5,2\nTAU_C1=10,1e-6,300,2e-6\n");
  // CalibrationTables lists pointers to the coil tables, from Tc1Table to the last trim phase
  // slot. Each one is filled so that creation can be seen to empty it.
  auto tables = CalibrationTables();
  for (TTableXY* t : tables) t->Add(1, 1);
  CreateCalibrationTables();
  for (size_t i = 0; i < tables.size(); ++i) {
    EXPECT_EQ(tables[i]->n, 0) << i;
    EXPECT_EQ(tables[i]->XType, TTableXY::kAxisLinear) << i;
    // No two entries point to the same table.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(tables[i], tables[j]);
  }
  EXPECT_EQ(tables[0], &CoilCal.Tc1Table);
  EXPECT_EQ(tables.back(), &CoilCal.TrimPhaseTable[kTrimTableSlots]);
  for (TTableXY* t : tables) t->Add(2, 2);
  // Freeing also leaves every table with zero points.
  FreeCalibrationTables();
  for (TTableXY* t : tables) EXPECT_EQ(t->n, 0);
}

}  // namespace
