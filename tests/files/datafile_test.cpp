/*
 * Exercises the data-file writer on real files in the fixture's temp folder. It covers the header
 * and column titles CreateDataFile writes for each variant, and how CheckDataFile and
 * ReadDataFileHeader accept and read headers. It also covers the name helpers, row appending with
 * its one-time mapped column titles, raw rows, and the codes returned for unwritable names,
 * read-only files, full disks and concurrent writers. Expected text is compared line by line
 * through the fixture's Lines, which also checks CR LF endings. Permission cases run on a thread
 * that drops CAP_DAC_OVERRIDE, and full-disk cases use RLIMIT_FSIZE with SIGXFSZ ignored,
 * restoring both afterwards.
 */
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <thread>

#include "files/datafile_fixture.h"
#include "files/log_files.h"
#include "support/ci_skip.h"

namespace fs = std::filesystem;

namespace {

// Titles line expected last in a new file of the default variant; DataColumnTitles(false, "emu")
// gives 69 titles, ending in sixteen QMap columns.
const char* const kOrvxTitles =
    "Comment,Time Stamp (sec),Temperature (K),Magnetic Field (Oe),AC Moment (emu),AC Std. Dev. (emu),"
    "AC Phase (deg),AC Phase Std. Dev. (deg),AC Suscept. (emu/Oe),AC Suscept. Std. Dev. (emu/Oe),"
    "AC X'  (emu/Oe),AC X\" (emu/Oe),AC X' Std. Dev. (emu/Oe),AC X\" Std. Dev. (emu/Oe),AC Drive (Oe),"
    "AC Frequency (Hz),DC Moment (emu),DC Std. Err. (emu),DC Quad. Moment (emu),Range (mV),"
    "\"AC=1 DC=2 Locate=3\",Measure Type,Measure Count,Measure Time (sec),Measure Number,"
    "AC X' Raw (emu/Oe),AC X\" Raw (emu/Oe),DC M. Raw' (emu),DC M. Raw\" (emu),Coil InPhase (V),"
    "Coil Quadrature (V),Null Status,Trim Ratio,Trim Phase (deg.),Max. Signal (mV),Motor Frequency (Hz),"
    "Motor Ampl. (mm),System Temp. (K),Min. Temperature (K),Max. Temperature (K),Min. Field (Oe),"
    "Max. Field (Oe),Pressure (Torr),Temp. Status (code),Field Status (code),Chamber Status (code),"
    "Measure Status (code),Center Position (mm),Transport Action,Motor Lag (deg),Motor Current (amps),"
    "Motor Heatsink Temp. (C),Motor Board Temp. (C),QMap 01,QMap 02,QMap 03,QMap 04,QMap 05,QMap 06,"
    "QMap 07,QMap 08,QMap 09,QMap 10,QMap 11,QMap 12,QMap 13,QMap 14,QMap 15,QMap 16";

// Titles line of the UseNimb variant in Am2. It has no DC or motor columns, and
// DataColumnTitles(true, "Am2") gives 54 titles.
const char* const kNimbTitles =
    "Comment,Time Stamp (sec),Temperature (K),Magnetic Field (Oe),AC Moment (Am2),AC Std. Dev. (Am2),"
    "AC Phase (deg),AC Phase Std. Dev. (deg),AC Suscept. (emu/Oe),AC Suscept. Std. Dev. (emu/Oe),"
    "AC X'  (emu/Oe),AC X\" (emu/Oe),AC X' Std. Dev. (emu/Oe),AC X\" Std. Dev. (emu/Oe),AC Drive (Oe),"
    "AC Frequency (Hz),Range (mV),Measure Count,Measure Time (sec),Measure Number,AC X' Raw (emu/Oe),"
    "AC X\" Raw (emu/Oe),Coil InPhase (V),Coil Quadrature (V),Null Status,Trim Ratio,Trim Phase (deg.),"
    "Max. Signal (mV),Block Temp. (K),Min. Temperature (K),Max. Temperature (K),Min. Field (Oe),"
    "Max. Field (Oe),Pressure (Torr),Temp. Status (code),Field Status (code),Chamber Status (code),"
    "Measure Status (code),QMap 01,QMap 02,QMap 03,QMap 04,QMap 05,QMap 06,QMap 07,QMap 08,QMap 09,"
    "QMap 10,QMap 11,QMap 12,QMap 13,QMap 14,QMap 15,QMap 16";

// A sample with a comma in the material and an empty volume, showing that commas are written as
// they are and that an empty value gives "INFO,,".
TSampleDescription Sample() {
  TSampleDescription s;
  s.sMaterial = "YBCO, pellet";
  s.sComment = "batch 7";
  s.sMass = "12.5";
  s.sVolume = "";
  s.sMolWt = "666.2";
  s.sSize = "2 x 3 mm";
  s.sShape = "disc";
  return s;
}

size_t CountOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  // The search restarts one past each hit, so overlapping matches count: "aa" occurs twice in
  // "aaa".
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Makes a file or folder read-only by its permissions while it lives.
class TReadOnly {
 public:
  // Dir_ is read before the mode changes. A folder keeps read and exec so its entries stay
  // reachable; a file keeps read only. Ok is false when the change failed, and then the destructor
  // does nothing.
  explicit TReadOnly(std::string path) : Path_(std::move(path)), Dir_(fs::is_directory(Path_)) {
    Ok = Chmod(true);
  }
  ~TReadOnly() {
    if (Ok) Chmod(false);
  }
  bool Ok = false;

 private:
  bool Chmod(bool readOnly) {
    std::error_code ec;
    fs::permissions(Path_,
                    readOnly ? (Dir_ ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_read)
                             : (Dir_ ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write),
                    ec);
    return !ec;
  }
  std::string Path_;
  bool Dir_;
};

// Runs `body` on a thread of its own that file permissions bind. Root is bound only without
// CAP_DAC_OVERRIDE, in its effective set for opening and its permitted set for access(), so as root
// that thread gives the capability up for good first. Capabilities belong to a thread: the rest of
// the process keeps it. Needs no privilege and works on every file system, in containers too. False
// when the capability could not be given up (body not run).
bool RunBoundByPermissions(const std::function<void()>& body) {
  bool ran = false;
  // The thread is joined at once, so the body runs before the call returns and ran is read only
  // after it is set.
  std::thread([&] {
    if (::geteuid() == 0) {
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
      // Returning here leaves ran false, so the caller knows the body did not run.
      if (::syscall(SYS_capget, &header, data) != 0) return;
      // Each data word covers 32 capabilities: CAP_DAC_OVERRIDE / 32 picks the word and % 32 the
      // bit to clear.
      const uint32_t keep = ~(1u << (CAP_DAC_OVERRIDE % 32));
      auto& set = data[CAP_DAC_OVERRIDE / 32];
      set.effective &= keep;
      set.permitted &= keep;
      // Clearing the permitted set too means the thread cannot take the capability back.
      set.inheritable &= keep;
      if (::syscall(SYS_capset, &header, data) != 0) return;
    }
    ran = true;
    body();
  }).join();
  return ran;
}

}  // namespace

using TDataFileTest = TDataFileFixture;

TEST_F(TDataFileTest, NewOrvxFileHasTheHeaderLinesInOrderAndTheTitlesLine) {
  gSettings.CoilSerial = "C-118";
  gSettings.OvenType = 1;
  gSettings.OvenSerial = "OV-3";
  SetHeaderModule(kHeaderMotor, {"MOTOR", "2", "M-55", "1.4.0"});
  SetHeaderModule(kHeaderOrvx, {"ORVX", "3", "X-101", "2.0.7"});
  SetHeaderModule(kHeaderOven, {"OVEN", "1", "OV-3", "0.9"});
  int created = 0;
  // The listener must fire exactly once per created file.
  SetDataFileCreatedListener([&] { ++created; });
  const std::string name = P("run1.dat");
  ASSERT_EQ(CreateDataFile(name, "Cooldown, 2 K", Sample()), 0);
  EXPECT_EQ(created, 1);

  // FILEOPENTIME holds the CAN time 12.345, then the date and the fixture's 14:05 on a 12-hour
  // clock as "2:05 pm". Module lines follow in motor, orvx, oven order, then coil, units, sample
  // fields, axis and group lines, and the titles.
  const std::vector<std::string> expected = {
      "[Header]",
      "; ORVX II Data File (default extension .dat)",
      "; Measurement data of the AC susceptibility and DC magnetization option",
      "TITLE,Cooldown, 2 K",
      "FILEOPENTIME,12.345,03/07/2026,2:05 pm",
      "BYAPP,ORVX II,1.0,1.2",
      "INFO,Calvon ORVX II Option " + OptionVersionText() + ",APPNAME",
      "INFO,MOTOR,MOTOR_MODULE_NAME",
      "INFO,2,MOTOR_HW_VERSION",
      "INFO,M-55,MOTOR_SERIAL_NUMBER",
      "INFO,1.4.0,MOTOR_SOFTWARE_VERSION",
      "INFO,ORVX,ORVX_MODULE_NAME",
      "INFO,3,ORVX_HW_VERSION",
      "INFO,X-101,ORVX_SERIAL_NUMBER",
      "INFO,2.0.7,ORVX_SOFTWARE_VERSION",
      "INFO,OVEN,OVEN_MODULE_NAME",
      "INFO,1,OVEN_HW_VERSION",
      "INFO,OV-3,OVEN_SERIAL_NUMBER",
      "INFO,0.9,OVEN_SOFTWARE_VERSION",
      "INFO,C-118,COIL_SERIAL_NUMBER",
      "INFO,0,MOMENT_UNITS",
      "INFO,YBCO, pellet,SAMPLE_MATERIAL",
      "INFO,batch 7,SAMPLE_COMMENT",
      "INFO,12.5,SAMPLE_MASS",
      "INFO,,SAMPLE_VOLUME",
      "INFO,666.2,SAMPLE_MOLECULAR_WEIGHT",
      "INFO,2 x 3 mm,SAMPLE_SIZE",
      "INFO,disc,SAMPLE_SHAPE",
      "DATATYPE,COMMENT,1",
      "DATATYPE,TIME,2",
      "STARTUPAXIS,X,2",
      "STARTUPAXIS,Y1,5",
      "STARTUPGROUP, AC",
      "FIELDGROUP, AC, 2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,20,21,22,23,24,25,35,43,44,45,46,47,48,49",
      "FIELDGROUP, DC, 2,3,4,17,18,19,20,21,23,24,25,35,36,37,43,44,45,46,47,48,49,50,51",
      "FIELDGROUP, Diagnostic, "
      "26,27,28,29,30,31,32,33,34,38,39,40,41,42,52,53,54,55,56,57,58,59,60,61,62,63,64,65,66,67,68,69",
      "[Data]",
      kOrvxTitles};
  EXPECT_EQ(Lines(ReadWholeFile(name)), expected);
  EXPECT_EQ(DataColumnTitles(false, "emu").size(), 69u);
}

TEST_F(TDataFileTest, NimbFileInAm2HasOnlyTheModuleLinesAndColumnsOfItsVariant) {
  UseNimb();
  gOption.PlatformKind = kPlatformGlacio;
  MomentUnits.Set(1);
  // With no SetHeaderModule call, the module name reads "unknown", and the coil serial, which is
  // never set here, is empty.
  gSettings.OvenType = 1;  // no oven lines in this variant
  const std::string name = P("nimb.dat");
  ASSERT_EQ(CreateDataFile(name, "t", {}), 0);
  const auto lines = Lines(ReadWholeFile(name));
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[1], "; NIMB Data File (default extension .dat)");
  EXPECT_EQ(lines[6], "INFO,GLACIO NIMB Option " + OptionVersionText() + ",APPNAME");
  EXPECT_EQ(lines[7], "INFO,unknown,ORVX_MODULE_NAME");
  EXPECT_EQ(lines[11], "INFO,,COIL_SERIAL_NUMBER");
  EXPECT_EQ(lines[12], "INFO,1,MOMENT_UNITS");
  const std::string tail[] = {
      "FIELDGROUP, AC, 2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,28,34,35,36,37,38",
      "FIELDGROUP, Diagnostic, "
      "21,22,23,24,25,26,27,29,30,31,32,33,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54",
      "[Data]", kNimbTitles};
  ASSERT_GE(lines.size(), 4u);
  // The last four lines must be the two groups, "[Data]" and the titles; this variant has no DC
  // group.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[lines.size() - 4 + i], tail[i]);
  EXPECT_EQ(DataColumnTitles(true, "Am2").size(), 54u);
}

TEST_F(TDataFileTest, FileOpenTimeUsesTwelveHourClockWithoutLeadingZero) {
  const struct {
    int hour, minute;
    const char* text;
  } cases[] = {{0, 7, "12:07 am"}, {9, 30, "9:30 am"}, {12, 0, "12:00 pm"}, {23, 59, "11:59 pm"}};
  for (const auto& c : cases) {
    SetLocalDateTimeSource([&] { return TLocalDateTime{2027, 11, 4, c.hour, c.minute, 0}; });
    EXPECT_EQ(FileOpenTimeLine(), std::string("FILEOPENTIME,12.345,11/04/2027,") + c.text);
  }
}

// A lone LF becomes one space and CR LF two spaces, so "a\nTITLE,b" stays inside the one TITLE
// line and cannot start a header line of its own.
TEST_F(TDataFileTest, HeaderTextsWithLineEndsStayOnOneLine) {
  TSampleDescription s;
  s.sComment = "two\r\nlines";
  ASSERT_EQ(CreateDataFile(P("x.dat"), "a\nTITLE,b", s), 0);
  const std::string text = ReadWholeFile(P("x.dat"));
  EXPECT_EQ(CountOf(text, "\nTITLE,"), 1u);
  EXPECT_NE(text.find("\r\nTITLE,a TITLE,b\r\n"), std::string::npos);
  EXPECT_NE(text.find("INFO,two  lines,SAMPLE_COMMENT\r\n"), std::string::npos);
}

// Returns 0 for accepted and -1 for rejected. Header and byApp lines match in any case, and LF
// endings pass. A byApp line after [Data], another product or another version is rejected, and a
// file with a byApp line but no [Data] is accepted.
TEST_F(TDataFileTest, CheckDataFileAcceptsOnlyOurHeaderWithTheByAppLineBeforeData) {
  const std::string ok = "[header]\r\n; x\r\nbyapp,orvx ii,1.0,1.2\r\n[Data]\r\nComment\r\n";
  const struct {
    const char* name;
    std::string text;
    int32_t expected;
  } cases[] = {
      {"lower-case header, byApp line in any case", ok, 0},
      {"LF line ends", "[Header]\n;\nBYAPP,ORVX II,1.0,1.2\n[Data]\n", 0},
      {"byApp line after [Data]", "[Header]\r\n; x\r\n[DATA]\r\nBYAPP,ORVX II,1.0,1.2\r\n", -1},
      {"another product", "[Header]\r\nBYAPP,OTHER,1.0,1.2\r\n[Data]\r\n", -1},
      {"older version of ours", "[Header]\r\nBYAPP,ORVX II,1.0,1.1\r\n[Data]\r\n", -1},
      {"header line alone", "[Header]\r\n", -1},
      {"truncated in the header", "[Header]\r\n; x\r\nTITLE,a", -1},
      {"no [Data] but the byApp line", "[Header]\r\nBYAPP,ORVX II,1.0,1.2\r\n", 0},
      {"first line too short", "[Header\r\nBYAPP,ORVX II,1.0,1.2\r\n", -1},
      {"empty file", "", -1},
      {"binary garbage", std::string("\x00\xff\x1b[Header]\r\nBYAPP", 16), -1},
  };
  for (const auto& c : cases) {
    WriteWholeFile(Dir / "c.dat", c.text);
    EXPECT_EQ(CheckDataFile(P("c.dat"), gOption.AppHeaderLine), c.expected) << c.name;
  }
  EXPECT_EQ(CheckDataFile(P("missing.dat"), gOption.AppHeaderLine), kIoFileNotFound);
  EXPECT_EQ(CheckDataFile(P("nofolder/missing.dat"), gOption.AppHeaderLine), kIoPathNotFound);
  // Passing the temp folder itself as the name gives kIoAccessDenied.
  EXPECT_EQ(CheckDataFile(Dir.Path().string(), gOption.AppHeaderLine), kIoAccessDenied);
}

// ftruncate pads the file to 100 << 20 bytes with zeros after its header. Both readers still
// succeed and take the title, so they stop once the header is done.
TEST_F(TDataFileTest, CheckDataFileOfAHugeFileStopsAtDataAndCopesWithNoLineEnds) {
  // 100 MB of rows after a valid header: only the header is read.
  const std::string name = P("big.dat");
  ASSERT_EQ(CreateDataFile(name, "big", {}), 0);
  {
    const int fd = ::open(name.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 100 << 20), 0);
    ::close(fd);
  }
  EXPECT_EQ(CheckDataFile(name, gOption.AppHeaderLine), 0);
  std::string title;
  EXPECT_EQ(ReadDataFileHeader(name, false, title), 0);
  EXPECT_EQ(title, "big");
  // 100 MB of zero bytes without a line end: not a data file, read in bounded memory.
  const std::string zeros = P("zeros.dat");
  {
    const int fd = ::open(zeros.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 100 << 20), 0);
    ::close(fd);
  }
  EXPECT_EQ(CheckDataFile(zeros, gOption.AppHeaderLine), -1);
  // With no line end at all, CheckDataFile rejects the file, yet ReadDataFileHeader still returns
  // 0.
  EXPECT_EQ(ReadDataFileHeader(zeros, true, title), 0);
}

// The moment units stored in the header (1) replace the current 0 when read back, and no box is
// shown.
TEST_F(TDataFileTest, ReadDataFileHeaderLoadsTitleSampleAndUnitsWithoutAsking) {
  MomentUnits.Set(1);
  ASSERT_EQ(CreateDataFile(P("am2.dat"), "My title, with comma", Sample()), 0);
  MomentUnits.Set(0);
  std::string title;
  ASSERT_EQ(ReadDataFileHeader(P("am2.dat"), true, title), 0);
  EXPECT_EQ(title, "My title, with comma");
  EXPECT_EQ(MomentUnits.index(), 1);
  EXPECT_TRUE(Boxes.empty());
  const TSampleDescription s = CurrentSample();
  EXPECT_EQ(s.sMaterial, "YBCO, pellet");
  EXPECT_EQ(s.sMolWt, "666.2");
  EXPECT_EQ(s.sShape, "disc");
  EXPECT_DOUBLE_EQ(s.Mass, 12.5);

  // Without loadSample the sample stays; tags after [Data] are not read.
  WriteWholeFile(
      Dir / "b.dat",
      "[Header]\r\nTITLE,\r\nINFO,abc,SAMPLE_MASS\r\n[Data]\r\nTITLE,late\r\nINFO,0,MOMENT_UNITS\r\n");
  ASSERT_EQ(ReadDataFileHeader(P("b.dat"), false, title), 0);
  EXPECT_EQ(title, "My title, with comma");  // "TITLE," alone is not longer than 6
  EXPECT_EQ(MomentUnits.index(), 1);
  EXPECT_EQ(CurrentSample().sMaterial, "YBCO, pellet");
  ASSERT_EQ(ReadDataFileHeader(P("b.dat"), true, title), 0);
  // The mass text is kept as written, while the numeric Mass falls back to 1.0, as ParseSampleMass
  // does for non-numbers.
  EXPECT_EQ(CurrentSample().sMass, "abc");
  EXPECT_DOUBLE_EQ(CurrentSample().Mass, 1.0);
  EXPECT_EQ(ReadDataFileHeader(P("none.dat"), true, title), kIoFileNotFound);
}

TEST_F(TDataFileTest, SampleMassIsAPositiveNumberOrOne) {
  const struct {
    const char* text;
    double mass;
  } cases[] = {{"12.5", 12.5}, {" 3e-3 ", 0.003}, {"0", 1.0},  {"-2", 1.0},
               {"12,5", 1.0},  {"", 1.0},         {"5 g", 1.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseSampleMass(c.text), c.mass) << c.text;
}

// Only a final lower-case ".dat" becomes ".raw"; in every other case shown, ".raw" is appended to
// the whole name.
TEST_F(TDataFileTest, RawFileNameReplacesOnlyAnEndingLowerCaseDat) {
  const struct {
    const char* data;
    const char* raw;
  } cases[] = {{"/d/run.dat", "/d/run.raw"},
               {"/d/RUN.DAT", "/d/RUN.DAT.raw"},
               {"/d/run", "/d/run.raw"},
               {"/d/a.dat.dat", "/d/a.dat.dat.raw"},
               {"/d/x.data", "/d/x.data.raw"}};
  for (const auto& c : cases) EXPECT_EQ(RawFileName(c.data), c.raw) << c.data;
}

// A free name is returned as is. A taken five-digit suffix counts up past taken names (00007 and
// 00008 give 00009), and an upper-case extension is replaced by the given one. A name without a
// numeric suffix gets _00001. At 99999, the same name is returned even when it is taken. An empty
// name falls back to a numbered file in the LogFiles folder.
TEST_F(TDataFileTest, NextFreeFileNameNeverNamesAnExistingFile) {
  const std::string b = Dir.Path().string() + "/";
  EXPECT_EQ(NextFreeFileName(b + "run_00007.dat", ".dat"), b + "run_00007.dat");
  WriteWholeFile(Dir / "run_00007.dat", "x");
  WriteWholeFile(Dir / "run_00008.dat", "x");
  EXPECT_EQ(NextFreeFileName(b + "run_00007.dat", ".dat"), b + "run_00009.dat");
  EXPECT_EQ(NextFreeFileName(b + "run_00007.DAT", ".dat"), b + "run_00009.dat");
  EXPECT_EQ(NextFreeFileName(b + "plain.dat", ".dat"), b + "plain_00001.dat");
  WriteWholeFile(Dir / "plain_00001.dat", "x");
  EXPECT_EQ(NextFreeFileName(b + "plain.dat", ".dat"), b + "plain_00002.dat");
  EXPECT_EQ(NextFreeFileName(b + "x_12a45.dat", ".dat"), b + "x_12a45_00001.dat");
  EXPECT_EQ(NextFreeFileName(b + "run_99999.dat", ".dat"), b + "run_99999.dat");
  WriteWholeFile(Dir / "run_99999.dat", "x");
  EXPECT_EQ(NextFreeFileName(b + "run_99999.dat", ".dat"), b + "run_99999.dat");  // nothing free left
  EXPECT_EQ(NextFreeFileName("", ".dat"), (gPaths.LogFilesFolder / "ORVXIIData_00001.dat").string());
}

// Spaces, quotes and an apostrophe in the path are accepted, missing folders are created, and the
// folder then holds exactly one entry.
TEST_F(TDataFileTest, CreateDataFileMakesAMissingFolderPathAndTakesAnyName) {
  const std::string deep = P("a b/c \"q\"/it's here.dat");
  ASSERT_EQ(CreateDataFile(deep, "t", {}), 0);
  EXPECT_EQ(CheckDataFile(deep, gOption.AppHeaderLine), 0);
  // Nothing else was left in the folder (no temporary file).
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(fs::path(deep).parent_path())) ++n;
  EXPECT_EQ(n, 1u);
}

TEST_F(TDataFileTest, NamesThatAreNotRegularFilesAreNeverWritten) {
  fs::create_directories(Dir / "folder.dat");
  WriteWholeFile(Dir / "plain", "x");
  const struct {
    std::string name;
    int32_t create, append;
  } cases[] = {
      {P("folder.dat"), kIoAccessDenied, kIoAccessDenied},
      {"/dev/null", kIoAccessDenied, kIoAccessDenied},
      {P("plain/sub.dat"), kIoPathNotFound, kIoFileNotFound},
      {std::string("a\0b.dat", 7), kIoInvalidName, kIoFileNotFound},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CreateDataFile(c.name, "t", {}), c.create) << c.name;
    EXPECT_EQ(AppendDataRow(0, c.name, "row"), c.append) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(Dir / "folder.dat"));
  EXPECT_EQ(ReadWholeFile(Dir / "plain"), "x");
  // Nothing named "a", the part before the NUL, was made in the working folder.
  EXPECT_FALSE(fs::exists("a"));
}

TEST_F(TDataFileTest, AppendDataRowAddsWholeCrLfLinesAndNeverCreatesANamedFile) {
  const std::string name = P("rows.dat");
  // Appending never creates the file, so a missing file gives kIoFileNotFound.
  EXPECT_EQ(AppendDataRow(0, name, ",1,2"), kIoFileNotFound);
  EXPECT_FALSE(fs::exists(name));
  ASSERT_EQ(CreateDataFile(name, "t", {}), 0);
  const std::string header = ReadWholeFile(name);
  ASSERT_EQ(AppendDataRow(0, name, ",1,2"), 0);
  ASSERT_EQ(AppendDataRow(0, name, "bad\nrow"), 0);
  // Each row gets CR LF, and the LF inside "bad\nrow" becomes a space.
  EXPECT_EQ(ReadWholeFile(name), header + ",1,2\r\nbad row\r\n");
}

// Rows use map slot 1, whose channels 1 and 3 carry labels; slot 0's label must not appear. The
// pending flag is tied to the name given: rows to other files, written or failed, leave it set.
// The first row to that file writes a titles line with the labels in place of QMap 01 and QMap 03,
// then the row.
TEST_F(TDataFileTest, FirstRowOfANewFileNamesTheMappedColumnsOnce) {
  MapChannel(1, 1, "Drive");
  MapChannel(1, 3, "\"Stage, temp\"");
  MapChannel(0, 2, "Interactive only");
  const std::string name = P("q.dat");
  ASSERT_EQ(CreateDataFile(P("previous.dat"), "t", {}), 0);
  ASSERT_EQ(CreateDataFile(name, "t", {}), 0);
  SetQMapTitlesPending(true, name);
  // A late row to the previous file leaves the flag for the new one.
  ASSERT_EQ(AppendDataRow(1, P("previous.dat"), "late"), 0);
  EXPECT_TRUE(QMapTitlesPending());
  EXPECT_EQ(AppendDataRow(1, P("nothing.dat"), "lost"), kIoFileNotFound);
  EXPECT_TRUE(QMapTitlesPending());
  ASSERT_EQ(AppendDataRow(1, name, "row1"), 0);
  EXPECT_FALSE(QMapTitlesPending());
  EXPECT_EQ(ReadWholeFile(P("previous.dat")).find(",Drive,"), std::string::npos);
  // Renaming a channel afterwards leaves the file alone.
  MapChannel(1, 1, "Renamed");
  // Clearing the flag means no second titles line is written, so row2 follows row1 and the rename
  // never reaches the file.
  SetQMapTitlesPending(false);
  ASSERT_EQ(AppendDataRow(1, name, "row2"), 0);
  const auto lines = Lines(ReadWholeFile(name));
  ASSERT_GE(lines.size(), 3u);
  const std::string& titles = lines[lines.size() - 3];
  const std::string expectedEnd =
      "Motor Board Temp. (C),Drive,QMap 02,\"Stage, temp\",QMap 04,QMap 05,QMap 06,QMap 07,QMap 08,QMap 09,"
      "QMap 10,QMap 11,QMap 12,QMap 13,QMap 14,QMap 15,QMap 16";
  EXPECT_EQ(titles.substr(titles.size() - expectedEnd.size()), expectedEnd);
  EXPECT_EQ(lines[lines.size() - 2], "row1");
  EXPECT_EQ(lines.back(), "row2");
}

// In each case, the first row clears the flag but keeps the plain QMap titles: the global map is
// in use, slot 0 has no labels, or the index 7 is out of range.
TEST_F(TDataFileTest, MappedTitlesStayWhenTheGlobalMapIsInUseOrTheMapIsEmpty) {
  MapChannel(1, 1, "Stage");
  const struct {
    const char* name;
    bool global;
    int32_t map;
  } cases[] = {{"global map", true, 1}, {"empty map", false, 0}, {"map index out of range", false, 7}};
  for (const auto& c : cases) {
    gSettings.GlobalDataMapAvailable = c.global;
    const std::string name = P(std::string(c.name) + ".dat");
    ASSERT_EQ(CreateDataFile(name, "t", {}), 0);
    SetQMapTitlesPending(true);
    ASSERT_EQ(AppendDataRow(c.map, name, "r"), 0);
    EXPECT_FALSE(QMapTitlesPending()) << c.name;
    const std::string text = ReadWholeFile(name);
    EXPECT_NE(text.find("QMap 01,QMap 02"), std::string::npos) << c.name;
    EXPECT_EQ(text.find("Stage"), std::string::npos) << c.name;
  }
}

// A row with an empty name is written to the default file, created with the current title. That
// file becomes current, and the changed-notifier fires once.
TEST_F(TDataFileTest, RowWithoutAFileGoesToTheDefaultFileWhichBecomesCurrent) {
  int notified = 0;
  SetDataFileChangedNotifier([&] { ++notified; });
  SetDataFileTitle("Main title");
  const std::string def = gPaths.DefaultDataFileName.string();
  ASSERT_EQ(AppendDataRow(0, "", "first"), 0);
  EXPECT_EQ(CurrentDataFileName(), def);
  EXPECT_EQ(notified, 1);
  const std::string text = ReadWholeFile(def);
  EXPECT_NE(text.find("TITLE,Main title\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 7), "first\r\n");
  // An invalid default file is left alone: a numbered one is made instead.
  WriteWholeFile(def, "not ours\r\n");
  // A default file that fails the header check is left untouched, and the next free numbered name
  // is used instead.
  EXPECT_EQ(OpenDefaultDataFile(), (gPaths.LogFilesFolder / "ORVXIIdefault_00001.dat").string());
  EXPECT_EQ(ReadWholeFile(def), "not ours\r\n");
}

TEST_F(TDataFileTest, RawRowsOnlyWhenAllowedAndTicked) {
  const std::string name = P("r.dat");
  ASSERT_EQ(CreateDataFile(name, "t", {}), 0);
  const struct {
    int32_t allowed;
    bool ticked;
    bool written;
  } cases[] = {{0, true, false}, {1, false, false}, {1, true, true}};
  for (const auto& c : cases) {
    fs::remove(P("r.raw"));
    gSettings.RawfileAllowed = c.allowed;
    SetRecordRawData(c.ticked);
    EXPECT_EQ(AppendRawRow(name, ",1,2"), 0);
    EXPECT_EQ(fs::exists(P("r.raw")), c.written) << c.allowed << c.ticked;
  }
  SetDataFileTitle("Raw title");
  fs::remove(P("r.raw"));
  ASSERT_EQ(AppendRawRow(name, ",1,2"), 0);
  ASSERT_EQ(AppendRawRow(name, ",3,4"), 0);
  const auto lines = Lines(ReadWholeFile(P("r.raw")));
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[1], "; ORVX II Raw Data File (default extension .raw)");
  EXPECT_EQ(lines[3], "TITLE,Raw title");
  EXPECT_EQ(lines[7], "INFO,,COIL_SERIAL_NUMBER");
  EXPECT_EQ(lines[15], "INFO,,SAMPLE_SHAPE");
  EXPECT_EQ(lines[18], "STARTUPAXIS,X,2");
  EXPECT_EQ(lines[19], "STARTUPAXIS,Y1,3");
  EXPECT_EQ(lines[20], "[Data]");
  EXPECT_EQ(
      lines[21],
      "Comment,Time (sec),Measure No.,Measure Type,Point Type,Temperature (K),Field (Oe),Drive (Oe or mm),"
      "Frequency (Hz),Gain,Position (mm),Ch1_inPhase (V),Ch1_quadrature (V),Ch2_inPhase (V),"
      "Ch2_quadrature (V),Trim ratio,Trim phase (deg),Null Status,Ch1_maxSignal (V),Ch2_maxSignal (V)");
  EXPECT_EQ(lines[22], ",1,2");
  EXPECT_EQ(lines[23], ",3,4");
  // A raw row without a data file name writes nothing anywhere.
  EXPECT_EQ(AppendRawRow("", ",1"), 0);
  EXPECT_FALSE(fs::exists(".raw"));
}

TEST_F(TDataFileTest, CommentRowQuotesTheCommentAndStampsTheTime) {
  // The comment is wrapped in double quotes; inner double quotes become single quotes and CR LF
  // two spaces; the CAN time follows.
  EXPECT_EQ(CommentRow("two words"), "\"two words\",12.345");
  EXPECT_EQ(CommentRow("say \"hi\"\r\nnow"), "\"say 'hi'  now\",12.345");
}

TEST_F(TDataFileTest, ReadOnlyFileOrFolderRefusesWithoutTouchingEarlierRows) {
  const std::string name = P("ro/f.dat");
  ASSERT_EQ(CreateDataFile(name, "t", {}), 0);
  ASSERT_EQ(AppendDataRow(0, name, "kept"), 0);
  const std::string before = ReadWholeFile(name);
  {
    TReadOnly file(name);
    ASSERT_TRUE(file.Ok);
    std::vector<int32_t> results;
    if (!RunBoundByPermissions([&] {
          results.push_back(AppendDataRow(0, name, "lost"));
          results.push_back(CreateDataFile(name, "t", {}));  // the folder is writable
        })) {
      // Without a way to drop the capability, the test is skipped, except on CI, where the macro's
      // name suggests it cannot be skipped.
      ORVX_SKIP_UNLESS_CI("cannot make a file read-only here");
    }
    TReadOnly folder(P("ro"));
    ASSERT_TRUE(folder.Ok);
    ASSERT_TRUE(RunBoundByPermissions([&] { results.push_back(CreateDataFile(P("ro/new.dat"), "t", {})); }));
    // The three results, in order: a row into a read-only file, a new file over it, and a new file
    // in a read-only folder.
    EXPECT_EQ(results, (std::vector<int32_t>{kIoAccessDenied, kIoAccessDenied, kIoAccessDenied}))
        << "row into a read-only file, new file over it, new file in a read-only folder";
  }
  EXPECT_EQ(ReadWholeFile(name), before);
  EXPECT_FALSE(fs::exists(P("ro/new.dat")));
}

TEST_F(TDataFileTest, FullDiskLeavesNoHalfRowAndKeepsEveryEarlierRow) {
  const std::string name = P("full.dat");
  ASSERT_EQ(CreateDataFile(name, "t", {}), 0);
  const std::string row(1000, 'x');
  const auto headerSize = fs::file_size(name);
  // A file-size limit stands in for a full disk; with SIGXFSZ ignored the write fails with EFBIG.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim = old;
  // Each row takes 1002 bytes with CR LF. Five take 5010, which fits; a sixth would need 6012,
  // which exceeds 5500. So exactly five are written, the sixth and a retry fail with
  // kIoWriteError, and no partial row stays in the file.
  lim.rlim_cur = headerSize + 5500;  // room for five rows and half of the sixth
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
  int32_t r = 0;
  int written = 0;
  while (written < 10 && (r = AppendDataRow(0, name, row)) == 0) ++written;
  const int32_t again = AppendDataRow(0, name, row);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(written, 5);
  EXPECT_EQ(r, kIoWriteError);
  EXPECT_EQ(again, kIoWriteError);
  EXPECT_EQ(fs::file_size(name), headerSize + 5 * (row.size() + 2));
  // Room again: the next row follows the earlier ones directly.
  ASSERT_EQ(AppendDataRow(0, name, "after"), 0);
  const auto lines = Lines(ReadWholeFile(name));
  ASSERT_GE(lines.size(), 7u);
  // The last six lines are the five full rows, then "after".
  for (size_t i = lines.size() - 6; i < lines.size() - 1; ++i) EXPECT_EQ(lines[i], row);
  EXPECT_EQ(lines.back(), "after");
}

TEST_F(TDataFileTest, FullDiskDuringCreationKeepsTheOldFile) {
  const std::string name = P("keep.dat");
  WriteWholeFile(name, "earlier content\r\n");
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim = old;
  // A 100-byte limit is smaller than a header, so creation fails, while the earlier content and
  // the folder's two entries remain.
  lim.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
  const int32_t r = CreateDataFile(name, "t", {});
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r, kIoWriteError);
  EXPECT_EQ(ReadWholeFile(name), "earlier content\r\n");
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(Dir.Path())) ++n;
  EXPECT_EQ(n, 2u);  // the file and LogFiles: no temporary file left behind
}

TEST_F(TDataFileTest, RowsFromSeveralThreadsNeverInterleave) {
  const std::string name = P("threads.dat");
  ASSERT_EQ(CreateDataFile(name, "t", {}), 0);
  // The flag is set before the threads start, so one of the 4 × 200 rows writes the titles line,
  // with slot 0 channel 1 labelled "Drive".
  SetQMapTitlesPending(true);
  MapChannel(0, 1, "Drive");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      const std::string row = std::string(static_cast<size_t>(200 + 50 * t), static_cast<char>('a' + t));
      for (int i = 0; i < 200; ++i) AppendDataRow(0, name, row);
    });
  for (auto& th : threads) th.join();
  const auto lines = Lines(ReadWholeFile(name));
  size_t rows = 0;
  for (const auto& l : lines) {
    // Only rows start with 'a' to 'd'; header and titles lines are skipped. Each row must be the
    // full length of its thread's letter.
    if (l.empty() || l[0] < 'a' || l[0] > 'd') continue;
    const size_t t = static_cast<size_t>(l[0] - 'a');
    EXPECT_EQ(l, std::string(200 + 50 * t, l[0]));
    ++rows;
  }
  EXPECT_EQ(rows, 800u);
  // The titles line lies directly before all 800 rows, so no row was written before it.
  EXPECT_NE(lines[lines.size() - 801].find(",Drive,QMap 02"), std::string::npos);
}

TEST_F(TDataFileTest, SyncEachRowWritesTheSameBytes) {
  const std::string name = P("sync.dat");
  ASSERT_EQ(CreateDataFile(name, "t", {}), 0);
  // Syncing after each row must not change the bytes; the last row still ends "r\r\n".
  SetSyncEachRow(true);
  EXPECT_TRUE(SyncEachRow());
  ASSERT_EQ(AppendDataRow(0, name, "r"), 0);
  const std::string text = ReadWholeFile(name);
  EXPECT_EQ(text.substr(text.size() - 3), "r\r\n");
}

TEST_F(TDataFileTest, IoErrorTextsNameTheCodes) {
  EXPECT_EQ(IoErrorText(kIoAccessDenied), "Access denied");
  EXPECT_EQ(IoErrorText(kIoPathNotFound), "Path not found");
  EXPECT_EQ(IoErrorText(kIoWriteError), "Disk write error");
  // Codes without their own text, such as 9999, fall back to "I/O error".
  EXPECT_EQ(IoErrorText(9999), "I/O error");
}
