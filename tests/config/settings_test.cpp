/*
 * Tests LoadSettings, which reads the file named by gPaths.SettingsFileName into gSettings and
 * into globals such as gOption.SimulationMask, TraceFlags, DebugMode and MomentUnits. A table with
 * one line per key checks every loaded value and every default. The other tests cover the NIMB
 * variant, clamping and scaling of values, simulation and force-on words, missing, empty and
 * invalid files, duplicates, and the data map channel list parsed by ChannelMask. Keys left unread
 * after a load are reported as misspelled or duplicate.
 */
#include <filesystem>
#include <functional>

#include "config/key_file.h"
#include "config/settings.h"
#include "files/log_test_fixture.h"

namespace fs = std::filesystem;

namespace {

class SettingsTest : public TLogFixture {
 protected:
  int32_t Load(const std::string& text) {
    WriteWholeFile(gPaths.SettingsFileName, text);
    return LoadSettings();
  }
};

// One row per settings key: the line written, how to see the loaded value, what the line gives and
// what the default is (ORVX II variant, no debugger, nothing simulated).
struct TKeyRow {
  const char* Line;
  std::function<double()> Get;
  double Loaded;
  double Default;
};

// Turns a serial text into a number for the table, with an empty string giving 0.
double Text(const std::string& s) {
  return s.empty() ? 0 : std::stod(s);
}

// The getters capture gSettings by reference, so they see the values after each load. Some rows
// are scaled: SHUTDOWN TEMPERATURE DELAY and MOTOR IDLE TIMEOUT of 2 load as 2000, and FIELD HOLD
// TIMEOUT is divided by 1440 with a default of 30/1440. The OVEN TYPE and MOMENT UNITS lines leave
// their values at 0.
std::vector<TKeyRow> KeyRows() {
  const auto& s = gSettings;
  return {
      {"COIL SERIAL=101", [&] { return Text(s.CoilSerial); }, 101, 0},
      {"ORVXII CAN=23", [&] { return s.OrvxNode; }, 23, 22},
      {"ORVXII IDN=77", [&] { return s.OrvxIdn == "77" ? 1.0 : (s.OrvxIdn == "ORVX" ? 0.0 : -1.0); }, 1, 0},
      {"MIN AC AMPLITUDE=0.5", [&] { return s.MinAcAmplitude; }, 0.5, 0},
      {"MAX AC AMPLITUDE=12", [&] { return s.MaxAcAmplitude; }, 12, 15},
      {"MIN AC FREQUENCY=20", [&] { return s.MinAcFrequency; }, 20, 10},
      {"MAX AC FREQUENCY=5000", [&] { return s.MaxAcFrequency; }, 5000, 10000},
      {"MAXIMUM NULLING FIELD=2", [&] { return s.MaximumNullingField; }, 2, 1},
      {"RAWFILE ALLOWED=2", [&] { return s.RawfileAllowed; }, 2, 1},
      {"MOTOR SERIAL=202", [&] { return Text(s.MotorSerial); }, 202, 0},
      {"MOTOR CAN=11", [&] { return s.MotorNode; }, 11, 10},
      {"SHUTDOWN DELAY=40", [&] { return s.ShutdownDelay; }, 40, 30},
      {"MAX SINK TEMPERATURE=70", [&] { return s.MaxSinkTemperature; }, 70, 0},
      {"MAX BOARD TEMPERATURE=60", [&] { return s.MaxBoardTemperature; }, 60, 0},
      {"SHUTDOWN TEMPERATURE DELAY=2", [&] { return s.ShutdownTemperatureDelay; }, 2000, 60000},
      {"MAX FOLLOW ERROR=3", [&] { return s.MaxFollowError; }, 3, 30},
      {"MIN FOLLOW ERROR=1", [&] { return s.MinFollowError; }, 1, 5},
      {"ENABLE FOLLOW ERROR=1", [&] { return s.EnableFollowError; }, 1, 0},
      {"OVEN SERIAL=303", [&] { return Text(s.OvenSerial); }, 303, 0},
      {"OVEN CAN=13", [&] { return s.OvenNode; }, 13, 12},
      {"OVEN TYPE=2", [&] { return s.OvenType; }, 0, 0},
      {"CALVON CAN=3", [&] { return s.CalvonNode; }, 3, 2},
      {"LINE FREQUENCY=50", [&] { return s.LineFrequency; }, 50, 60},
      {"OPEN TEMPERATURE=300", [&] { return s.OpenTemperature; }, 300, 305},
      {"OVERRIDE MAGNET ERROR=1", [&] { return s.OverrideMagnetError; }, 1, 0},
      {"MOMENT UNITS=1", [] { return MomentUnits.index(); }, 0, 0},
      {"SIMULATION=OVEN", [] { return gOption.SimulationMask.load(); }, kSimOven, 0},
      {"FORCE ON=", [&] { return Text(s.ForcedHardware); }, 0, 0},
      {"DEBUG MODE=2", [] { return DebugMode.load(); }, 2, 0},
      {"TRACE=SEQUENCE", [] { return TraceFlags.load(); }, kTraceSequence, 0},
      {"DEBUG TEMPERATURE=4.2", [&] { return s.DebugTemperature; }, 4.2, -1},
      {"AUTORESET=1", [&] { return s.AutoReset; }, 1, 0},
      {"HEARTBEAT TIME=20", [&] { return s.HeartbeatTime; }, 20, 30},
      {"ADVANCED LOCATE DIALOG=1", [&] { return s.AdvancedLocateDialog; }, 1, 0},
      {"GOOD CHI SQUARE=0.99", [&] { return s.GoodChiSquare; }, 0.99, 0.997},
      {"MARGINAL CHI SQUARE=0.4", [&] { return s.MarginalChiSquare; }, 0.4, 0.5},
      {"FAILURE CHI SQUARE=0.1", [&] { return s.FailureChiSquare; }, 0.1, 0.2},
      {"SHOW REPROCESS DIALOG=1", [&] { return s.ShowReprocessDialog; }, 1, 0},
      {"SHOW PDO PUSH DIALOG=1", [&] { return s.ShowPdoPushDialog; }, 1, 0},
      {"DELTA TIME=5", [&] { return s.DeltaTime; }, 5, 10},
      {"DELTA TEMPERATURE=2", [&] { return s.DeltaTemperature; }, 2, 10},
      {"DELTA FIELD=100", [&] { return s.DeltaField; }, 100, 0},
      {"MOTOR IDLE TIMEOUT=2", [&] { return s.MotorIdleTimeout; }, 2000, 60000},
      {"FIELD HOLD TIMEOUT=1440", [&] { return s.FieldHoldTimeoutDays; }, 1, 30.0 / 1440},
      {"PURGE CYCLES=3", [&] { return s.PurgeCycles; }, 3, 5},
      {"PURGE VENT=10", [&] { return s.PurgeVent; }, 10, 15},
      {"PURGE PUMP=30", [&] { return s.PurgePump; }, 30, 60},
      {"MINIMUM SCAN FIELD=5", [&] { return s.MinimumScanField; }, 5, 2},
      {"DIAGNOSTICS=1", [&] { return s.Diagnostics; }, 1, 0},
      {"AUTORANGE HIGH=0.9", [&] { return s.AutorangeHigh; }, 0.9, 0.8},
      {"AUTORANGE LOW=0.05", [&] { return s.AutorangeLow; }, 0.05, 0.0444},
      {"ADC MAX VOLTAGE=5", [&] { return s.AdcMaxVoltage; }, 5, 4.5},
      {"PDO SCAN=0", [&] { return s.PdoScan; }, 0, 1},
  };
}

TEST_F(SettingsTest, EveryKeyIsReadAndEveryDefaultHolds) {
  const auto rows = KeyRows();
  std::string file;
  // All keys go into one CRLF file, so a single load must read each of them.
  for (const auto& r : rows) file += std::string(r.Line) + "\r\n";
  EXPECT_EQ(Load(file), kKeyFileGood);
  for (const auto& r : rows) EXPECT_DOUBLE_EQ(r.Get(), r.Loaded) << r.Line;
  EXPECT_TRUE(Boxes.empty()) << "every key was read: nothing reported as misspelled";
  // 53 data columns for the default variant, against 38 in the NIMB test.
  EXPECT_EQ(gSettings.DataColumnCount, 53);

  // Missing file: every key takes its default again, and the operator is told.
  TraceFlags = 0;
  gOption.SimulationMask = 0;
  fs::remove(gPaths.SettingsFileName);
  EXPECT_EQ(LoadSettings(), kKeyFileMissing);
  for (const auto& r : rows) EXPECT_DOUBLE_EQ(r.Get(), r.Default) << r.Line;
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "Incorrect or missing .ini file");
  EXPECT_EQ(Boxes[0].Kind, kMsgError);
  EXPECT_EQ(StatusHistory().back().Text, "Incorrect or missing .ini file");
}

// In the NIMB variant, NIMB CAN and NIMB IDN fill the same OrvxNode and OrvxIdn fields. The
// defaults change to node 29, idn NIMB, amplitude 4 and 38 columns.
TEST_F(SettingsTest, NimbVariantKeysAndDefaults) {
  gOption.NimbVariant = 1;
  gOption.ProductKey = "NIMB";
  EXPECT_EQ(Load("COIL SERIAL=1\r\n"), kKeyFileGood);
  EXPECT_EQ(gSettings.OrvxNode, 29);
  EXPECT_EQ(gSettings.OrvxIdn, "NIMB");
  EXPECT_EQ(gSettings.MaxAcAmplitude, 4);
  EXPECT_EQ(gSettings.DataColumnCount, 38);
  EXPECT_EQ(Load("NIMB CAN=30\r\nNIMB IDN=N2\r\nSHOW NIMB NULLING=2\r\n"), kKeyFileGood);
  EXPECT_EQ(gSettings.OrvxNode, 30);
  EXPECT_EQ(gSettings.OrvxIdn, "N2");
  EXPECT_EQ(gSettings.ShowNimbNulling, 2);
  EXPECT_TRUE(Boxes.empty());
}

// In the ORVX variant SHOW NIMB NULLING is not read, so it stays 0 and is reported.
TEST_F(SettingsTest, NimbNullingKeyIsForeignToOrvx) {
  EXPECT_EQ(Load("SHOW NIMB NULLING=2\r\n"), kKeyFileGood);
  EXPECT_EQ(gSettings.ShowNimbNulling, 0);
  EXPECT_EQ(StatusHistory().back().Text,
            "orvxII.ini Misspelled or duplicate key in line: SHOW NIMB NULLING=2");
}

struct TAdjustCase {
  const char* Line;
  std::function<double()> Get;
  double Expected;
};

// RAWFILE ALLOWED of 5, -1 or 0 gives 0. A negative SHUTDOWN TEMPERATURE DELAY gives 0, while an
// unparsable one keeps the 60000 default. PDO SCAN is forced off when motor or the bus is
// simulated, but not for orvx.
TEST_F(SettingsTest, Adjustments) {
  const auto& s = gSettings;
  const TAdjustCase cases[] = {
      {"RAWFILE ALLOWED=5", [&] { return s.RawfileAllowed; }, 0},
      {"RAWFILE ALLOWED=-1", [&] { return s.RawfileAllowed; }, 0},
      {"RAWFILE ALLOWED=0", [&] { return s.RawfileAllowed; }, 0},
      {"SHUTDOWN TEMPERATURE DELAY=-5", [&] { return s.ShutdownTemperatureDelay; }, 0},
      {"SHUTDOWN TEMPERATURE DELAY=abc", [&] { return s.ShutdownTemperatureDelay; }, 60000},
      {"SIMULATION=motor\r\nPDO SCAN=1", [&] { return s.PdoScan; }, 0},
      {"SIMULATION=can\r\nPDO SCAN=1", [&] { return s.PdoScan; }, 0},
      {"SIMULATION=orvx\r\nPDO SCAN=1", [&] { return s.PdoScan; }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    // Cleared each time so simulation bits from the previous load do not carry into this case.
    gOption.SimulationMask = 0;
    Load(std::string(c.Line) + "\r\n");
    EXPECT_DOUBLE_EQ(c.Get(), c.Expected);
  }
}

// HeartbeatTime is forced to 0 when a debugger is present, whatever the file says.
TEST_F(SettingsTest, HeartbeatIsOffUnderADebugger) {
  gOption.DebuggerPresent = true;
  Load("HEARTBEAT TIME=20\r\n");
  EXPECT_EQ(gSettings.HeartbeatTime, 0);
}

// HostMask is the SimulationMask set before the load, Mask the value expected after it.
struct TSimCase {
  const char* Name;
  bool Nimb;
  int32_t HostMask;
  const char* Simulation;
  const char* ForceOn;
  int32_t Mask;
  int32_t OnlineState;  // 1 when something was forced on, else unchanged (0)
};

TEST_F(SettingsTest, SimulationAndForceOnWords) {
  // Bits seen in these rows: system 0x01, can 0x3E (the bus plus every module), orvx 0x04, oven
  // 0x10, tcm 0x20. Host bits set before loading are kept. FORCE ON clears the named module's bit
  // and sets OnlineState to 1; forcing orvx with the bus simulated leaves no bit set, and forcing
  // motor has no effect in the NIMB variant.
  const TSimCase cases[] = {
      {"bus simulated implies the modules", false, 0, "can", "", 0x3E, 0},
      {"single module", false, 0, "Orvx", "", 0x04, 0},
      {"all words", false, 0, "system,can,orvx,motor,oven,tcm", "", 0x3F, 0},
      {"host bits stay", false, 0x01, "", "", 0x01, 0},
      {"host bits stay and add", false, 0x01, "tcm", "", 0x21, 0},
      {"force motor", false, 0, "motor oven", "motor", 0x10, 1},
      {"force motor does nothing in NIMB", true, 0x08, "", "motor", 0x08, 0},
      {"force orvx clears the bus too", false, 0, "can", "ORVX", 0x00, 1},
      {"force system keeps the bus simulated", false, 0x3F, "", "system", 0x3E, 1},
      {"force tcm", false, 0, "tcm oven", "tcm", 0x10, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    gOption.NimbVariant = c.Nimb ? 1 : 0;
    gOption.ProductKey = c.Nimb ? "NIMB" : "ORVXII";
    gOption.SimulationMask = c.HostMask;
    gOption.OnlineState = 0;
    Load(std::string("SIMULATION=") + c.Simulation + "\r\nFORCE ON=" + c.ForceOn + "\r\nCOIL SERIAL=1\r\n");
    EXPECT_EQ(gOption.SimulationMask.load(), c.Mask);
    EXPECT_EQ(gOption.OnlineState.load(), c.OnlineState);
    // ForcedHardware keeps the FORCE ON word only when it took effect.
    EXPECT_EQ(gSettings.ForcedHardware, c.OnlineState == 1 ? c.ForceOn : "");
  }
}

// With the whole system simulated, a missing file is created holding only the MOMENT UNITS line
// with its modified stamp, and loading reports nothing.
TEST_F(SettingsTest, WholeSystemSimulationCreatesAMissingFile) {
  gOption.SimulationMask = kSimSystem;
  fs::remove(gPaths.SettingsFileName);
  EXPECT_EQ(LoadSettings(), kKeyFileGood);
  EXPECT_EQ(ReadWholeFile(gPaths.SettingsFileName),
            "MOMENT UNITS=0 ; 0-emu 1-Am2 -- modified 2026-03-07 09:05:02\r\n");
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(LoadSettings(), kKeyFileGood) << "the created file loads cleanly";
  EXPECT_TRUE(Boxes.empty());
}

// An empty file and a comment-only file both give kKeyFileNoName. Each bad load raises "Incorrect
// or missing .ini file", the invalid-line case after its own line report, and the good first line
// is still applied.
TEST_F(SettingsTest, EmptyOrInvalidFileIsReported) {
  EXPECT_EQ(Load(""), kKeyFileNoName);
  EXPECT_EQ(Load("; only a comment\r\n"), kKeyFileNoName);
  EXPECT_EQ(Load("MOTOR CAN=11\r\nMOTOR CAN 12\r\n"), kKeyFileInvalidLine);
  EXPECT_EQ(gSettings.MotorNode, 11);
  std::vector<std::string> texts;
  for (const auto& b : Boxes) texts.push_back(b.Text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Incorrect or missing .ini file", "Incorrect or missing .ini file",
                       "orvxII.ini Invalid line: MOTOR CAN 12", "Incorrect or missing .ini file"}));
}

// The trailing comment is stripped from the first value. The duplicate is reported once in the
// status and counted in a summary box.
TEST_F(SettingsTest, DuplicateKeyFirstWinsSecondReported) {
  Load("MOTOR CAN = 11 ; moved\r\nMOTOR CAN=12\r\n");
  EXPECT_EQ(gSettings.MotorNode, 11);
  EXPECT_EQ(StatusHistory().back().Text, "orvxII.ini Misspelled or duplicate key in line: MOTOR CAN=12");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "orvxII.ini has 1 errors.");
}

// A later load adds trace bits without clearing those from an earlier load.
TEST_F(SettingsTest, TraceCategoriesOnlyAccumulate) {
  Load("TRACE=motor\r\n");
  Load("TRACE=oven\r\n");
  EXPECT_EQ(TraceFlags.load(), kTraceMotor | kTraceOven);
}

// The map file is found whatever its letter case. With it present, DATA MAP CHECKED is read and
// each step is logged; '3-1, 5' gives bits 0-2 and 4, which is 0x17.
TEST_F(SettingsTest, DataMapFile) {
  const fs::path map = Dir / "global.map";
  WriteWholeFile(Dir / "GLOBAL.map", "1=2\n");  // found whatever its letter case
  Load("DATA MAP FILE=" + map.string() + "\r\nDATA MAP CHECKED=3-1, 5\r\n");
  EXPECT_TRUE(gSettings.GlobalDataMapAvailable);
  EXPECT_EQ(gSettings.DataMapChannelMask, 0x17u);
  std::vector<std::string> texts;
  for (const auto& r : StatusHistory()) texts.push_back(r.Text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Loading Global Data Mapping specification from OrvxII.ini file",
                                             "DATA MAP FILE=" + map.string(), "DATA MAP CHECKED=3-1, 5"}));

  ClearStatusHistory();
  // A missing map file gives a level-1 warning and no map.
  Load("DATA MAP FILE=/no/such.map\r\n");
  EXPECT_FALSE(gSettings.GlobalDataMapAvailable);
  EXPECT_EQ(StatusHistory().back().Text, "Warning! Global Data Map file does not exist: /no/such.map");
  EXPECT_EQ(StatusHistory().back().LevelNumber, 1);

  ClearStatusHistory();
  Load("DATA MAP CHECKED=1\r\n");
  EXPECT_FALSE(gSettings.GlobalDataMapAvailable);
  EXPECT_EQ(StatusHistory().back().Text, "orvxII.ini Misspelled or duplicate key in line: DATA MAP CHECKED=1")
      << "without a map file the channel list is not read";
}

struct TMaskCase {
  const char* Text;
  uint32_t Mask;
};

// Channel n from 1 to 16 maps to bit n-1. Ranges run in either direction, and 'all' anywhere gives
// 0xFFFF. Out-of-range numbers in a list are skipped ('17, 0, 2' gives 0x2), while a malformed
// range or one past 16 gives 0. Blanks separate like commas, and a leading zero is accepted.
TEST(ChannelMask, Cases) {
  const TMaskCase cases[] = {
      {"3-1, 5", 0x17}, {"all", 0xFFFF},   {"1,ALL channels", 0xFFFF},
      {"1 - 3", 0x7},   {"2 -4 ,6", 0x2E}, {"16", 0x8000},
      {"1-16", 0xFFFF}, {"17, 0, 2", 0x2}, {"x, 4-", 0},
      {"", 0},          {"1-2-3", 0},      {"-3", 0},
      {"1  2", 0x3},    {"03", 0x4},       {"1-17", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ChannelMask(c.Text), c.Mask) << c.Text;
}

}  // namespace
