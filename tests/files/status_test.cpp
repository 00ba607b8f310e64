/*
 * Tests ShowStatus, which routes one message by its level number to the status line, the log
 * window, the log file, the status history and the error-count window. StatusTest starts the logs
 * in SetUp and then clears the history and the log window, so each test sees only its own lines.
 * The cases cover each level's colours and destinations, an option state of -1 where only level
 * -99 gets through, the fixed line layout, trimming of the log window, the error-count window, and
 * files and history that still work while the report windows are unregistered.
 */
#include "files/log_test_fixture.h"
#include "files/trace_list.h"

namespace {

// SetUp runs the fixture's SetUp first so the folders exist before StartLogs. It then clears the
// header lines that StartLogs put into the history and the log window.
class StatusTest : public TLogFixture {
 protected:
  void SetUp() override {
    TLogFixture::SetUp();
    StartLogs();
    ClearStatusHistory();
    frmRzmLog().Clear();
  }
};

// The expected result of one level: whether the status line shows the message and in which
// colours, whether the log window gets it, and whether the error-count window counts it.
struct TLevelCase {
  int32_t LevelNumber;
  bool InStatusLine;
  const char* Background;
  const char* TextColor;
  bool InLogWindow;
  bool Counted;
};

TEST_F(StatusTest, EachLevelReachesItsPlaces) {
  // Reading the table: 0 is normal, 1 is yellow, 2 is red on white, and 100 more (101, 102) also
  // counts the message. A negative level narrows where it goes: -1 skips the log window, -2 and
  // -102 reach only the file (-102 is still counted), and -99 is shown like level 0.
  const TLevelCase cases[] = {
      {0, true, "normal", "black", true, false},   {1, true, "yellow", "black", true, false},
      {2, true, "red", "white", true, false},      {102, true, "red", "white", true, true},
      {101, true, "yellow", "black", true, true},  {-1, true, "normal", "black", false, false},
      {-2, false, "", "", false, false},           {-102, false, "", "", false, true},
      {-99, true, "normal", "black", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.LevelNumber);
    // Reset on every pass so that each count and visibility check sees only this level's message.
    ClearStatusHistory();
    frmRzmLog().Clear();
    frmErrorCount().ResetCount();
    frmErrorCount().Hide();
    const std::string text = "message at " + std::to_string(c.LevelNumber);
    ShowStatus(c.LevelNumber, text);

    const TStatusLine line = CurrentStatusLine();
    if (c.InStatusLine) {
      EXPECT_EQ(line.Text, text);
      EXPECT_EQ(line.Background, c.Background);
      EXPECT_EQ(line.TextColor, c.TextColor);
    } else {
      EXPECT_EQ(line.Text, "");
    }
    EXPECT_EQ(Contains(frmRzmLog().Lines(), text), c.InLogWindow);
    EXPECT_TRUE(Contains(FileLines(LogPath()), text)) << "every level reaches the log file";
    EXPECT_EQ(frmErrorCount().Count(), c.Counted ? 1 : 0);
    EXPECT_EQ(frmErrorCount().Visible, c.Counted);
  }
}

TEST_F(StatusTest, FileOnlyMessageKeepsTheColoursOfTheShownLine) {
  ShowStatus(2, "motor fault");
  // The -2 message reaches only the file, so the status line keeps the text and red background of
  // the level 2 message.
  ShowStatus(-2, "CAN I/O Warning, retry");
  const TStatusLine line = CurrentStatusLine();
  EXPECT_EQ(line.Text, "motor fault");
  EXPECT_EQ(line.Background, "red");
}

TEST_F(StatusTest, WhileRemovedOnlyTheForcedMessageGetsThrough) {
  // With option state -1, messages are dropped from everything, including the history and the
  // error counter.
  gOption.OptionState = -1;
  ShowStatus(2, "ignored error");
  ShowStatus(102, "ignored counted error");
  EXPECT_TRUE(StatusHistory().empty());
  EXPECT_EQ(frmErrorCount().Count(), 0);

  ShowStatus(-99, "Lowering and shutting off motor, please wait");
  EXPECT_EQ(CurrentStatusLine().Text, "Lowering and shutting off motor, please wait");
  // The forced -99 message is shown at level 0, the normal level.
  EXPECT_EQ(CurrentStatusLine().Level, 0);
  EXPECT_TRUE(Contains(frmRzmLog().Lines(), "Lowering and shutting off motor"));
  const auto file = FileLines(LogPath());
  EXPECT_FALSE(Contains(file, "ignored"));
  EXPECT_EQ(file.back(), "2026-03-07 09:05:02 12.345 Lowering and shutting off motor, please wait");
}

TEST_F(StatusTest, LineLayoutIsFixedWhateverTheLocale) {
  SetLocalDateTimeSource([] { return TLocalDateTime{2026, 12, 31, 0, 0, 0}; });
  SetCanTimeSource([] { return 7.0; });
  ShowStatus(0, "Ready");
  // The window line has the time followed by two spaces and no CAN time, while the file line
  // writes the CAN time with three decimals: 7.0 becomes 7.000.
  EXPECT_EQ(frmRzmLog().Lines().back(), "2026-12-31 00:00:00  Ready");
  EXPECT_EQ(FileLines(LogPath()).back(), "2026-12-31 00:00:00 7.000 Ready");
  EXPECT_NE(ReadWholeFile(LogPath()).find("7.000 Ready\r\n"), std::string::npos) << "CR LF line ends";
}

TEST_F(StatusTest, LogWindowDropsTheHundredOldestPastThreeHundred) {
  for (int i = 1; i <= 301; ++i) ShowStatus(0, "line " + std::to_string(i));
  const auto lines = frmRzmLog().Lines();
  ASSERT_EQ(lines.size(), 201u);
  EXPECT_NE(lines.front().find("line 101"), std::string::npos);
  EXPECT_NE(lines.back().find("line 301"), std::string::npos);
}

TEST_F(StatusTest, ErrorCountWindowCountsListsAndResets) {
  // An empty error text is not counted and does not show the window; CountText is the count
  // followed by a space.
  frmErrorCount().AddError("");
  EXPECT_EQ(frmErrorCount().CountText(), "0 ");
  EXPECT_FALSE(frmErrorCount().Visible);

  ShowStatus(102, "The Sample must be centered before measuring.");
  ShowStatus(102, "second");
  EXPECT_EQ(frmErrorCount().CountText(), "2 ");
  EXPECT_TRUE(frmErrorCount().Visible);
  // Each listed error starts with the time of day alone, without the date.
  EXPECT_EQ(frmErrorCount().Lines().front(), "09:05:02 The Sample must be centered before measuring.");

  frmErrorCount().Close();
  EXPECT_FALSE(frmErrorCount().Visible);
  EXPECT_EQ(frmErrorCount().Count(), 2) << "Close only hides";
  frmErrorCount().ResetCount();
  EXPECT_EQ(frmErrorCount().CountText(), "0 ");
  EXPECT_TRUE(frmErrorCount().Lines().empty());
}

TEST_F(StatusTest, AfterCloseLogsNothingReachesTheFiles) {
  CloseLogs();
  // CloseLogs empties both file names, and after that messages skip the files.
  EXPECT_TRUE(LogFileName().empty());
  EXPECT_TRUE(DebugLogFileName().empty());
  const auto before = ReadWholeFile(LogPath());
  ShowStatus(0, "after close");
  EXPECT_EQ(ReadWholeFile(LogPath()), before);
  EXPECT_TRUE(Contains(frmRzmLog().Lines(), "after close")) << "the window still shows it";
}

}  // namespace

namespace {

// Below the window layer the files and the status history do not depend on any window: with no sink
// registered every line still reaches them, and no window changes.
TEST_F(StatusTest, WithoutWindowSinksTheFilesAndHistoryStillGetEveryLine) {
  // With the window sinks removed, the StartLogs below must leave the caption that is set here
  // alone.
  UnregisterReportWindows();
  frmRzmLog().Caption = "untouched";
  StartLogs();  // the logs' captions belong to the windows too
  TraceFlags = kTraceOven;
  // Oven tracing is on and the debug log is opened directly, so the trace below has a file to
  // reach.
  OpenDebugLog();
  ShowStatus(102, "counted fault");
  Trace(kTraceOven, "oven trace");

  EXPECT_TRUE(Contains(FileLines(LogPath()), "counted fault"));
  EXPECT_TRUE(Contains(FileLines(DebugLogPath()), "oven trace"));
  ASSERT_FALSE(StatusHistory().empty());
  EXPECT_EQ(StatusHistory().back().Text, "counted fault");
  // The status line still takes the message, so it does not depend on the window sinks.
  EXPECT_EQ(CurrentStatusLine().Text, "counted fault");
  EXPECT_TRUE(frmRzmLog().Lines().empty());
  EXPECT_FALSE(Contains(frmRzmDebugLog().Lines(), "oven trace"));
  EXPECT_EQ(frmErrorCount().Count(), 0);
  EXPECT_EQ(frmRzmLog().Caption, "untouched");

  // Registered again, the same calls reach the windows.
  RegisterReportWindows();
  ShowStatus(102, "counted again");
  Trace(kTraceOven, "oven again");
  EXPECT_TRUE(Contains(frmRzmLog().Lines(), "counted again"));
  EXPECT_TRUE(Contains(frmRzmDebugLog().Lines(), "oven again"));
  // The count is 1, not 2: the first counted fault never reached the error-count window.
  EXPECT_EQ(frmErrorCount().Count(), 1);
}

}  // namespace
