/*
 * Tests how the log files are started, rolled over and fed, on TLogFixture's temporary install
 * folder with its fixed clock and CAN time. StartLogs sets both file names and window captions and
 * writes a header. A main log over its size limit is first moved to a .bak file. A missing log
 * folder leaves messages to the log window until a later message can open the file. The debug log
 * file appears only once the settings turn on tracing or debug mode, and trace lines queued before
 * then are bounded and written out by OpenDebugLog. Tests that loop call CloseLogs before each new
 * StartLogs.
 */
#include <filesystem>
#include <fstream>

#include "config/settings.h"
#include "files/log_test_fixture.h"
#include "files/trace_list.h"

namespace fs = std::filesystem;

namespace {

using LogFilesTest = TLogFixture;

// The product name set here shows up in both captions and in each header line, and the library
// path becomes the last header line.
TEST_F(LogFilesTest, StartWritesTheHeaderInOrder) {
  gOption.ProductName = "ORVX II";
  gPaths.OptionLibraryPath = "/opt/orvx/liborvx.so";
  StartLogs();
  EXPECT_EQ(LogFileName(), LogPath());
  EXPECT_EQ(DebugLogFileName(), DebugLogPath());
  EXPECT_EQ(frmRzmLog().Caption, "ORVX II Log");
  EXPECT_EQ(frmRzmDebugLog().Caption, "ORVX II debug log");
  // Each file line starts with the fixture's fixed local time and the CAN time 12.345. The first
  // line's text is only the time again, and the second is a 50-dash separator.
  const std::vector<std::string> expected = {
      "2026-03-07 09:05:02 12.345  2026-03-07 09:05:02",
      "2026-03-07 09:05:02 12.345 " + std::string(50, '-'),
      "2026-03-07 09:05:02 12.345 ORVX II Initializing 2026-03-07 09:05:02",
      "2026-03-07 09:05:02 12.345 ORVX II " + OptionVersionText(),
      "2026-03-07 09:05:02 12.345 ORVX II Path /opt/orvx/liborvx.so",
  };
  EXPECT_EQ(FileLines(LogPath()), expected);
  // Five header lines reach the file but only three reach the window, so the time line and the
  // separator are written to the file alone.
  EXPECT_EQ(frmRzmLog().Lines().size(), 3u) << "the two header lines are file only";
}

TEST(VersionText, SplitsTheBuildAtTheLastPoint) {
  EXPECT_EQ(VersionText("2.0.0.12"), "Release 2.0.0 Build 12");
  EXPECT_EQ(VersionText("0.1.0"), "Release 0.1 Build 0");
}

// One rollover case: the exact byte size the old log is given before StartLogs, and whether
// StartLogs must then move it to .bak.
struct TRollCase {
  uintmax_t Size;
  bool Rolled;
};

TEST_F(LogFilesTest, LogRollsOverOnlyAboveFiveMebibytes) {
  // 5242880 is exactly 5 × 1024 × 1024 and must be kept; 5242881 must roll over, so only a size
  // strictly above the limit triggers it.
  for (const TRollCase c : {TRollCase{5242880, false}, TRollCase{5242881, true}}) {
    SCOPED_TRACE(c.Size);
    // A .bak left by the previous iteration would make the exists check below meaningless, so it
    // is removed first.
    fs::remove(fs::path(LogPath()) += ".bak");
    {
      std::ofstream out(LogPath(), std::ios::binary | std::ios::trunc);
      out << "old record\r\n";
    }
    // resize_file pads with zero bytes after the short record, so the file keeps "old record" at
    // its start and still has the exact test size.
    fs::resize_file(LogPath(), c.Size);
    // Cleared so the indexes into StatusHistory below count only entries made by this StartLogs.
    ClearStatusHistory();
    StartLogs();
    const fs::path bak = fs::path(LogPath()) += ".bak";
    EXPECT_EQ(fs::exists(bak), c.Rolled);
    const auto lines = FileLines(LogPath());
    if (c.Rolled) {
      // The .bak holds the whole old file, with its exact size and its first record.
      EXPECT_EQ(fs::file_size(bak), c.Size);
      EXPECT_EQ(ReadWholeFile(bak).substr(0, 10), "old record");
      ASSERT_GE(lines.size(), 3u);
      EXPECT_NE(lines[0].find(" 2026-03-07"), std::string::npos) << "the new log starts with the header";
      EXPECT_NE(lines[2].find("ORVX II log file exceeds 5MB, records moved to .bak, starting new log file."),
                std::string::npos)
          << "the warning follows the separator lines";
      // The rollover warning is stored in the status history at level 1, which StatusTest shows
      // with a yellow background.
      EXPECT_EQ(StatusHistory()[2].LevelNumber, 1);
    } else {
      // Without a rollover StartLogs appends its header to the old file, so the file grows past
      // the padded size.
      EXPECT_GT(fs::file_size(LogPath()), c.Size) << "appended to";
      EXPECT_FALSE(Contains(lines, "exceeds 5MB"));
    }
    // Closed so the next iteration's StartLogs begins from closed logs.
    CloseLogs();
  }
}

TEST_F(LogFilesTest, MissingLogFolderLeavesLoggingToTheWindow) {
  // Points the log folder at a folder that does not exist and that StartLogs is expected not to
  // create.
  gPaths.LogFilesFolder = Dir.Path() / "nowhere/";
  StartLogs();
  ShowStatus(0, "still shown");
  EXPECT_TRUE(Contains(frmRzmLog().Lines(), "still shown"));
  EXPECT_FALSE(fs::exists(gPaths.LogFilesFolder));
  // The folder appears later: the next message opens the never-opened file.
  fs::create_directories(gPaths.LogFilesFolder);
  // The earlier ShowStatus could not open the file; this one finds the folder and opens it.
  ShowStatus(0, "now in the file");
  EXPECT_TRUE(Contains(FileLines(gPaths.LogFilesFolder / "ORVXIILog.txt"), "now in the file"));
}

// Debug logging follows the settings "TRACE" and "DEBUG MODE".
struct TDebugCase {
  // Raw settings text with CR LF line ends, written to the settings file before LoadSettings reads
  // it.
  const char* Settings;
  bool DebugFile;
};

TEST_F(LogFilesTest, DebugLogExistsOnlyWithTraceOrDebugMode) {
  // A TRACE word or a nonzero DEBUG MODE creates the debug file. An unrelated key alone does not,
  // and neither does DEBUG MODE=0 with an empty TRACE.
  const TDebugCase cases[] = {
      {"COIL SERIAL=1\r\n", false},
      {"DEBUG MODE=0\r\nTRACE=\r\n", false},
      {"TRACE=motor\r\n", true},
      {"DEBUG MODE=4\r\n", true},
  };
  gOption.SimulationMask = kSimSystem;  // no "missing file" box noise
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Settings);
    fs::remove(DebugLogPath());
    WriteWholeFile(gPaths.SettingsFileName, c.Settings);
    StartLogs();
    // Reset after StartLogs so that only LoadSettings, reading this case's file, decides whether
    // debug logging is on.
    TraceFlags = 0;
    DebugMode = 0;
    LoadSettings();
    Trace(kTraceMotor, "motor trace");
    ShowStatus(0, "logged message");
    EXPECT_EQ(fs::exists(DebugLogPath()), c.DebugFile);
    if (c.DebugFile) {
      const auto lines = FileLines(DebugLogPath());
      // The header that StartLogs wrote before the debug file existed is kept and written out when
      // the file opens.
      EXPECT_TRUE(Contains(lines, "ORVX II Initializing")) << "install header kept until the file opened";
      EXPECT_EQ(lines.back(), "2026-03-07 09:05:02 12.345 logged message");
    }
    CloseLogs();
  }
}

// 26214401 is 25 × 1024 × 1024 + 1, one byte over the debug log's limit.
TEST_F(LogFilesTest, DebugLogRollsOverAboveTwentyFiveMebibytes) {
  WriteWholeFile(DebugLogPath(), "old trace\r\n");
  fs::resize_file(DebugLogPath(), 26214401);
  WriteWholeFile(gPaths.SettingsFileName, "TRACE=ORVX\r\n");
  StartLogs();
  // TRACE=ORVX in the settings turns debug logging on here, after StartLogs, and the rollover
  // checks below follow this call.
  LoadSettings();
  EXPECT_EQ(fs::file_size(fs::path(DebugLogPath()) += ".bak"), 26214401u);
  // The new debug log holds only the fresh lines, far below the old size.
  EXPECT_LT(fs::file_size(DebugLogPath()), 100000u);
  // The debug rollover warning is written to the main log file.
  EXPECT_TRUE(
      Contains(FileLines(LogPath()),
               "ORVX II debug log file exceeds 25MB, records moved to .bak, starting new debug log."));
}

TEST_F(LogFilesTest, PendingTraceIsBoundedWhileDebugLoggingIsOff) {
  StartLogs();
  // Debug logging is still off, so these 2500 lines only queue in the trace list, which keeps at
  // most kMaxPendingLines.
  for (int i = 0; i < 2500; ++i) TraceText("t" + std::to_string(i), true);
  auto list = TraceList();
  ASSERT_TRUE(list);
  {
    // The list's Lock is held while Data is read, because tracing code fills the same list.
    std::lock_guard lk(list->Lock);
    ASSERT_EQ(list->Data.size(), TTraceList::kMaxPendingLines);
    EXPECT_NE(list->Data.back().find(" t2499"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(DebugLogPath()));
  DebugMode = 1;
  // With debug mode on, opening the debug log writes the queued lines to the file in order.
  OpenDebugLog();
  const auto lines = FileLines(DebugLogPath());
  ASSERT_EQ(lines.size(), TTraceList::kMaxPendingLines);
  // With 2500 lines queued and t500 kept first, 2500 − 500 = 2000 newest lines remain, which
  // matches the size check only when kMaxPendingLines is 2000.
  EXPECT_NE(lines.front().find(" t500"), std::string::npos) << "the newest lines are the ones kept";
}

}  // namespace
