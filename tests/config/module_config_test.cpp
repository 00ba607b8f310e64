/*
 * Tests the calibration loaders for the ORVX module, the motor and the oven. Each loader takes
 * module memory as a list of KEY=VALUE strings read through a TKeyList, combines it with a
 * per-module .CFG file and the settings, and fills ModCal, MotorCal or OvenCal plus the in-use
 * serial in gInUse. The loaders return false when memory was usable and true when it is empty and
 * the module is not simulated. Results are reported through the fixture's Warnings(), BoxTexts()
 * and HasStatus. CFG keys left unread are reported as misspelled or duplicate, while memory
 * entries are not.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "calibration_fixture.h"
#include "config/calibration_memory.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using TOrvxCalibrationTest = TCalibrationFixture;

// The settings limits are set first, to show which values the memory replaces and which survive.
TEST_F(TOrvxCalibrationTest, CompleteMemoryFillsTheRecord) {
  gSettings.MaxAcAmplitude = 12;
  gSettings.MaxAcFrequency = 8000;
  gSettings.MaximumNullingField = 2;
  MotorCal.MeasureFrequency = 33;
  // The coil file's DEVICE NAME does not change ModCal.DeviceName, which comes from memory.
  WriteCalibrationFile("ORVXCOIL-C100.CFG", "DEVICE NAME=coil\n");

  EXPECT_FALSE(LoadOrvxCalibration(OrvxMemory()));
  EXPECT_EQ(ModCal.DeviceName, "ORVX II Module");
  EXPECT_EQ(ModCal.PartNumber, "4096-100");
  EXPECT_EQ(ModCal.SerialNumber, "OX1234");
  EXPECT_EQ(ModCal.SystemGain, 1.02);
  EXPECT_EQ(ModCal.SystemRoll, 2.5e7);
  EXPECT_EQ(ModCal.SystemDelay, 1e-6);
  EXPECT_EQ(ModCal.SystemGain_ch2, 0.98);
  EXPECT_EQ(ModCal.SystemRoll_ch2, 3e7);
  EXPECT_EQ(ModCal.SystemDelay_ch2, 2e-6);
  EXPECT_EQ(ModCal.MinSignalAmplitude, 5e-9);
  EXPECT_EQ(ModCal.RerangeTimeout, 5000);
  // The memory's default frequency of 40 is copied into the motor calibration and the coil
  // defaults, overwriting the 33 set above.
  EXPECT_EQ(ModCal.DefaultFrequency, 40);
  EXPECT_EQ(MotorCal.MeasureFrequency, 40);
  EXPECT_EQ(gCoilDefaults.MeasureFrequency, 40);
  EXPECT_EQ(gInUse.InUseORVX, "OX1234");
  // The limits start from the settings; the module's own limits replace those it holds.
  EXPECT_EQ(ModCal.maxAmplitude, 12);
  EXPECT_EQ(ModCal.MaxNullingField, 2);
  // A separate call applies the module's own limits: maxAmplitude 12 becomes 17, while
  // maxFrequency stays at the settings' 8000.
  ReadOrvxCalibrationItems(OrvxMemory());
  EXPECT_EQ(ModCal.minAmplitude, 0.1);
  EXPECT_EQ(ModCal.maxAmplitude, 17);
  EXPECT_EQ(ModCal.minFrequency, 10);
  EXPECT_EQ(ModCal.maxFrequency, 8000);
  EXPECT_THAT(Warnings(), IsEmpty());
  EXPECT_THAT(BoxTexts(), IsEmpty());
}

// A gain of 7 set beforehand is reset to 1, so empty memory applies defaults instead of leaving
// old values.
TEST_F(TOrvxCalibrationTest, EmptyMemoryWarnsOnceAndGivesDefaults) {
  ModCal.SystemGain = 7;
  EXPECT_TRUE(LoadOrvxCalibration({}));
  EXPECT_THAT(
      BoxTexts(),
      ElementsAre(
          "ORVX module calibrations are missing from the SROM. Measured moments will be inaccurate."));
  EXPECT_EQ(ModCal.SystemGain, 1);
  EXPECT_EQ(ModCal.SystemRoll, 1e8);
  EXPECT_EQ(ModCal.SystemRoll_ch2, 0);
  EXPECT_EQ(ModCal.MinSignalAmplitude, 1e-8);
  EXPECT_EQ(ModCal.SerialNumber, "");
}

// With the ORVX bit in SimulationMask, empty memory is not an error and the in-use name is kept.
TEST_F(TOrvxCalibrationTest, SimulatedModuleIsQuiet) {
  gOption.SimulationMask = kSimOrvx;
  gInUse.InUseORVX = "Simulating";
  WriteCalibrationFile("ORVXCOIL-C100.CFG", "no equals sign here\n");
  // Clears boxes raised during setup so only this load's messages are compared.
  Boxes.clear();
  EXPECT_FALSE(LoadOrvxCalibration({}));
  EXPECT_EQ(gInUse.InUseORVX, "Simulating");
  // Only the key-file reader's own report of the bad line: no calibration warnings.
  EXPECT_THAT(BoxTexts(), ElementsAre("ORVXCOIL-C100.CFG Invalid line: no equals sign here"));
  EXPECT_FALSE(HasStatus(1, "Incorrect ORVX COIL CFG file"));
}

// Removing one gain calibration line still returns false but raises the missing-calibration box.
// Its text has a line break where the empty-memory text has a space.
TEST_F(TOrvxCalibrationTest, MissingGainCalibrationWarns) {
  auto memory = OrvxMemory();
  std::erase(memory, "Ch1Gain10Cal:QFact=1");
  EXPECT_FALSE(LoadOrvxCalibration(memory));
  EXPECT_THAT(
      BoxTexts(),
      ElementsAre(
          "ORVX module calibrations are missing from the SROM.\nMeasured moments will be inaccurate."));
}

// A line without '=' in the coil file sets a level-1 status and a box naming the bad CFG file.
TEST_F(TOrvxCalibrationTest, InvalidCoilFileIsReported) {
  WriteCalibrationFile("ORVXCOIL-C100.CFG", "COIL CENTER=40\nthis line is broken\n");
  LoadOrvxCalibration(OrvxMemory());
  EXPECT_TRUE(HasStatus(1, "Incorrect ORVX COIL CFG file"));
  EXPECT_THAT(BoxTexts(), ::testing::Contains("Incorrect ORVX COIL CFG file"));
}

// The bad lines go in front, and the first entry of a key wins. So these lines shadow the good
// ones later in memory, and gain, delay and roll stay at their defaults (1, 0, 1e8) instead of the
// memory's values. The appended MIN_ADC_SIGNAL loses to the earlier one.
TEST_F(TOrvxCalibrationTest, BadMemoryValuesKeepDefaults) {
  auto memory = OrvxMemory();
  memory.insert(memory.begin(), "CALIBRATION:SYS_GAIN=");        // empty value
  memory.insert(memory.begin(), "calibration:sys_delay=1,5");    // not a number
  memory.insert(memory.begin(), "CALIBRATION:SYSTEM_ROLL=NAN");  // not a number
  memory.push_back("CALIBRATION:MIN_ADC_SIGNAL=1");              // second line: the first wins
  memory.push_back("garbage without separator");
  memory.push_back("=1");
  EXPECT_FALSE(LoadOrvxCalibration(memory));
  EXPECT_EQ(ModCal.SystemGain, 1);
  EXPECT_EQ(ModCal.SystemDelay, 0);
  EXPECT_EQ(ModCal.SystemRoll, 1e8);
  EXPECT_EQ(ModCal.MinSignalAmplitude, 5e-9);
  // A line with an empty key or without '=' is logged at level -2 and skipped.
  EXPECT_TRUE(HasStatus(-2, "ORVX II module calibration memory, unreadable line: garbage without separator"));
  EXPECT_TRUE(HasStatus(-2, "ORVX II module calibration memory, unreadable line: =1"));
}

// KeyListFromMemory trims blanks around key and value and splits at the first '='. The ';' and
// brackets stay in the value instead of starting a comment or a section.
TEST(CalibrationMemory, LinesBecomeKeysAndIfPresentReadersOnlyOverride) {
  TKeyList list = KeyListFromMemory({" LIMITS:Z_MAX = 60 ", "TEXT=a;b[c]=d", "EMPTY="}, "test");
  ASSERT_EQ(list.Entries.size(), 3u);
  EXPECT_EQ(list.Entries[1].Value, "a;b[c]=d");

  struct TCase {
    const char* Key;
    bool Changed;
    double Value;
  };
  // The IfPresent readers change the target only when the key exists and its value parses. TEXT is
  // present but not a number, and EMPTY has no value.
  const TCase cases[] = {
      {"limits:z_max", true, 60}, {"TEXT", false, -1}, {"EMPTY", false, -1}, {"MISSING", false, -1}};
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(ReadFloatKeyIfPresent(list, c.Key, v), c.Changed) << c.Key;
    EXPECT_EQ(v, c.Value) << c.Key;
  }
  // An empty value leaves the string untouched and returns false.
  std::string s = "old";
  EXPECT_FALSE(ReadStringKeyIfPresent(list, "EMPTY", s));
  EXPECT_EQ(s, "old");
  EXPECT_TRUE(ReadStringKeyIfPresent(list, "TEXT", s));
  EXPECT_EQ(s, "a;b[c]=d");
  // After these reads no entry is marked unread, including TEXT and EMPTY whose reads changed
  // nothing.
  for (const auto& e : list.Entries) EXPECT_FALSE(e.Unread) << e.Key;
}

// ---------------------------------------------------------------------------------------------------

using TMotorConfigTest = TCalibrationFixture;

// These two limits come from the settings, not from memory or the file.
TEST_F(TMotorConfigTest, MemoryThenFileWhereItHoldsAKey) {
  gSettings.MaxFollowError = 3;
  gSettings.ShutdownTemperatureDelay = 2000;
  // Sections prefix the keys, so ACC_MAX is read as LIMITS:ACC_MAX.
  WriteCalibrationFile("MOTOR-M200.CFG",
                       "[LIMITS]\nACC_MAX=80\nMAX_AMPL=4.5\nFREQ_MIN=2\n"
                       "[TOUCHDOWN]\nVELOCITY=6\n"
                       "[DEFAULTS]\nAMPL_DEF=1.5\nCURRENT_DEF=3\n"
                       "[PID]\nKP=7\n");
  EXPECT_FALSE(LoadMotorConfiguration(MotorMemory()));
  const auto& m = MotorCal;
  EXPECT_EQ(m.SerialNumber, "MT0815");
  EXPECT_EQ(m.CurrentLimit, 4);
  EXPECT_EQ(m.MaxTravel, 74);
  EXPECT_EQ(m.MaxPosition, 64);
  EXPECT_EQ(m.MaxVelocity, 100);  // not in the file: its default, whatever the memory holds
  EXPECT_EQ(m.MaxAcceleration, 80);
  EXPECT_EQ(m.TouchdownVelocity, 6);
  EXPECT_EQ(m.MoveVelocity, 12);
  EXPECT_EQ(m.MaxAmplitude, 4.5);
  EXPECT_EQ(m.MinFrequency, 2);
  // FREQ_MIN sets both MinFrequency and MinFrequencyHead to 2.
  EXPECT_EQ(m.MinFrequencyHead, 2);
  EXPECT_EQ(m.MaxFrequency, 90);
  EXPECT_EQ(m.MeasureAmplitude, 1.5);
  EXPECT_EQ(m.MeasureCurrentLimit, 3);
  EXPECT_EQ(m.Resonance, 5);
  EXPECT_EQ(m.ForceCoeff, 6.43);
  EXPECT_EQ(m.Kp, 7);
  EXPECT_EQ(m.EncoderAlarm, 0);
  EXPECT_EQ(m.MaxFollowError, 3);
  EXPECT_EQ(m.ShutdownTemperatureDelay, 2000);
  EXPECT_EQ(gInUse.InUseMOTOR, "MT0815");
  // The file's default amplitude and current also reach gCoilDefaults.
  EXPECT_EQ(gCoilDefaults.MeasureAmplitude, 1.5);
  EXPECT_EQ(gCoilDefaults.MeasureCurrentLimit, 3);
  EXPECT_THAT(Warnings(), IsEmpty());
  EXPECT_THAT(BoxTexts(), IsEmpty());
}

// Z_MAX is not taken from the file, so MaxPosition keeps memory's 64. The second VEL_MAX loses to
// the first, so both of these lines stay unread and are reported.
TEST_F(TMotorConfigTest, KeysTheFileCannotSetAreReported) {
  WriteCalibrationFile("MOTOR-M200.CFG", "[LIMITS]\nZ_MAX=80\nVEL_MAX=90\nVEL_MAX=95\n");
  LoadMotorConfiguration(MotorMemory());
  EXPECT_EQ(MotorCal.MaxPosition, 64);
  EXPECT_EQ(MotorCal.MaxVelocity, 90);
  EXPECT_THAT(Warnings(),
              ElementsAre("MOTOR-M200.CFG Misspelled or duplicate key in line: LIMITS:Z_MAX=80",
                          "MOTOR-M200.CFG Misspelled or duplicate key in line: LIMITS:VEL_MAX=95"));
}

TEST_F(TMotorConfigTest, MissingMemoryAndBadFile) {
  // One case: simulation mask, whether the CFG has a broken line, the expected return value, and
  // the loader's own status texts.
  struct TCase {
    int32_t Mask;
    bool BadFile;
    bool Result;
    std::vector<std::string> Status;
  };
  const std::vector<TCase> cases = {
      {0, false, true, {"Incorrect or missing MOTOR Module SROM data"}},
      {0, true, true, {"Incorrect MOTOR CFG file", "Incorrect or missing MOTOR Module SROM data"}},
      {kSimMotor, true, false, {}},
      {kSimMotor, false, false, {}},
  };
  for (const auto& c : cases) {
    ClearStatusHistory();
    MotorCal.Reset();
    // Setting 99 after Reset shows the loader puts back the default 7.5 in every case, even with
    // empty memory.
    MotorCal.TouchdownVelocity = 99;
    gOption.SimulationMask = c.Mask;
    WriteCalibrationFile("MOTOR-M200.CFG", c.BadFile ? "[LIMITS]\nbroken\n" : "[LIMITS]\nACC_MAX=80\n");
    EXPECT_EQ(LoadMotorConfiguration({}), c.Result);
    std::vector<std::string> status;
    // The key-file reader's own Invalid line reports are filtered out, so only the loader's
    // statuses are compared. A simulated motor gives none.
    for (const auto& w : Warnings())
      if (w.find("Invalid line") == std::string::npos) status.push_back(w);
    EXPECT_EQ(status, c.Status) << c.Mask << c.BadFile;
    EXPECT_EQ(MotorCal.TouchdownVelocity, 7.5);
  }
}

// ---------------------------------------------------------------------------------------------------

using TOvenConfigTest = TCalibrationFixture;

// Memory gives all three values, then the file's HEADER:DEVICE_NAME replaces memory's name while
// the serial and frequency stay from memory.
TEST_F(TOvenConfigTest, MemoryThenFile) {
  WriteCalibrationFile("OVEN-V300.CFG", "[HEADER]\nDEVICE_NAME=Oven Module B\n");
  EXPECT_FALSE(LoadOvenConfiguration(
      {"HEADER:DEVICE_NAME=Oven Module", "HEADER:SERIAL_NUMBER=OV0099", "CALIBRATION:CALIB_FREQ=41"}));
  EXPECT_EQ(OvenCal.DeviceName, "Oven Module B");
  EXPECT_EQ(OvenCal.SerialNumber, "OV0099");
  EXPECT_EQ(OvenCal.CalibrationFrequency, 41);
  EXPECT_EQ(gInUse.InUseOVEN, "OV0099");
  EXPECT_THAT(Warnings(), IsEmpty());

  // A second load with empty memory returns true, sets a level-1 status and resets the calibration
  // frequency to its default of 40.
  EXPECT_TRUE(LoadOvenConfiguration({}));
  EXPECT_TRUE(HasStatus(1, "Incorrect or missing OVEN Module SROM data"));
  EXPECT_EQ(OvenCal.CalibrationFrequency, 40);
}

TEST_F(TOvenConfigTest, HeaterStickDefaultsByPlatformAndFileValues) {
  struct TCase {
    int32_t Platform;
    double Bottom, Center, Top;
  };
  // Without a HEATERSTICK.CFG the positions depend only on the platform: unknown gives
  // 53.3/66.0/78.7, the three named platforms 22.8/35.7/48.6. The start values 1, 2, 3 are always
  // overwritten.
  const TCase cases[] = {{kPlatformUnknown, 53.3, 66.0, 78.7},
                         {kPlatformZnta, 22.8, 35.7, 48.6},
                         {kPlatformCalvon, 22.8, 35.7, 48.6},
                         {kPlatformGlacio, 22.8, 35.7, 48.6}};
  for (const auto& c : cases) {
    gOption.PlatformKind = c.Platform;
    THeaterStick stick{1, 2, 3};
    EXPECT_EQ(LoadHeaterStickConfiguration(stick), 0);
    EXPECT_EQ(stick.HeaterBottom, c.Bottom);
    EXPECT_EQ(stick.HeaterCenter, c.Center);
    EXPECT_EQ(stick.HeaterTop, c.Top);
  }
  // File values replace bottom and top. Center keeps 35.7 from the last platform set in the loop,
  // and the misspelled HEATER TOPP is reported.
  WriteCalibrationFile("HEATERSTICK.CFG", "HEATER BOTTOM=20\nHEATER TOP=50\nHEATER TOPP=1\n");
  THeaterStick stick;
  EXPECT_EQ(LoadHeaterStickConfiguration(stick), 0);
  EXPECT_EQ(stick.HeaterBottom, 20);
  EXPECT_EQ(stick.HeaterCenter, 35.7);
  EXPECT_EQ(stick.HeaterTop, 50);
  EXPECT_THAT(Warnings(), ElementsAre("HEATERSTICK.CFG Misspelled or duplicate key in line: HEATER TOPP=1"));
}

// A broken line makes the loader return 1 while still applying the good value. The failure goes to
// the log only, and with the oven simulated the same file returns 0.
TEST_F(TOvenConfigTest, InvalidHeaterStickFileIsLoggedUnlessSimulated) {
  WriteCalibrationFile("HEATERSTICK.CFG", "HEATER BOTTOM=20\nbroken\n");
  THeaterStick stick;
  EXPECT_EQ(LoadHeaterStickConfiguration(stick), 1);
  EXPECT_EQ(stick.HeaterBottom, 20);
  EXPECT_TRUE(Contains(frmRzmLog().Lines(), "Incorrect Heater Stick CFG File"));
  EXPECT_FALSE(HasStatus(1, "Incorrect Heater Stick CFG File"));  // log only
  gOption.SimulationMask = kSimOven;
  EXPECT_EQ(LoadHeaterStickConfiguration(stick), 0);
}

}  // namespace
