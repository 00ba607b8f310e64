/*
 * Tests the sequence steps that change the data file and add comments, each run through SeqCmdRun
 * by the fixture's Run, which sets a holdoff first and expects it freed afterwards. SetUp resets
 * the option, paths, settings, data maps, data file state and holdoff, fixes the bus clock at 77.5
 * and opens the main window. Each test then checks the current file name, the status history, the
 * window's fields or the file's bytes. As the cases show, a datafile step's parameters are the
 * quoted name, a raw flag, an append flag and a quoted title.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/clock.h"
#include "config/data_map.h"
#include "config/install_folders.h"
#include "config/moment_units.h"
#include "config/settings.h"
#include "files/current_datafile.h"
#include "files/datafile.h"
#include "files/status.h"
#include "locate/sample_position.h"
#include "option/holdoff.h"
#include "option/option_globals.h"
#include "platform/ui_loop.h"
#include "seqcmd/datafile_run.h"
#include "seqcmd/seqcmd_dispatch.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"

namespace fs = std::filesystem;

namespace {

// A Ready ORVX II option with a centred sample and its main window; files in a temp folder.
class TDatafileRunTest : public ::testing::Test {
 protected:
  TTempDir Dir;

  void SetUp() override {
    ui::MarkUiThread();
    ui::DropPending();
    gOption.Reset();
    gOption.OptionState = 0;
    gOption.OnlineState = 0;
    gOption.AppHeaderLine = "BYAPP,ORVX II,1.0,1.2";
    CenterPosition = 12.5;
    gPaths.Reset();
    // The default data file lives in a LogFiles folder under the temp folder, created at once so
    // that a fallback to the default can be written.
    gPaths.LogFilesFolder = Dir.Path() / "LogFiles";
    gPaths.DefaultDataFileName = gPaths.LogFilesFolder / "ORVXIIdefault.dat";
    fs::create_directories(gPaths.LogFilesFolder);
    gSettings.Reset(false);
    MomentUnits.Set(0);
    ResetDataMaps();
    ResetDataFileState();
    SetCurrentDataFileName("");
    // A fixed clock makes each comment line end in the same time, ",77.500".
    SetCanTimeSource([] { return 77.5; });
    ResetHoldoff();
    CreateMainWindow();
    // Cleared last, so statuses raised while the window was created never reach a test's checks.
    ClearStatusHistory();
  }
  void TearDown() override {
    DestroyMainWindow();
    SetCanTimeSource({});
    ResetDataFileState();
    SetCurrentDataFileName("");
    ResetHoldoff();
    gOption.Reset();
    ui::DropPending();
  }

  std::string P(const std::string& name) const { return (Dir / name).string(); }

  // Runs one step the way the option does: the holdoff is set first and must be free afterwards.
  int32_t Run(int32_t cls, const std::string& params) {
    // Every step runs inside a holdoff, as in a sequence; the expectation below fails for any step
    // that leaves it set, refused steps included.
    SetHoldoff(0.1);
    const int32_t r = SeqCmdRun(cls, params);
    EXPECT_EQ(CurrentHoldoffStep(), 0u) << "holdoff still set after " << params;
    return r;
  }

  static std::vector<std::string> Statuses() {
    std::vector<std::string> out;
    // Each entry reads as level then text, for example "1 Unable to change datafile, ..." for a
    // level-1 status.
    for (const auto& s : StatusHistory()) out.push_back(std::to_string(s.LevelNumber) + " " + s.Text);
    return out;
  }
};

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST_F(TDatafileRunTest, NewFileIsCreatedShownAndMadeCurrent) {
  const std::string name = P("seq/run_00003.dat");
  // Raw flag 1, append flag 0: a new file whose raw data is recorded and whose map titles are
  // still to be written.
  EXPECT_EQ(Run(kClassDatafile, "\"" + name + "\" 1 0 \"First run\""), 0);
  EXPECT_EQ(CurrentDataFileName(), name);
  EXPECT_TRUE(QMapTitlesPending());
  EXPECT_TRUE(RecordRawData());
  EXPECT_EQ(DataFileTitle(), "First run");
  EXPECT_TRUE(Contains(Statuses(), "0 Sequence changing datafile to: " + name));
  EXPECT_EQ(MainWindow()->DataFileName.Text, "run_00003.dat");
  EXPECT_EQ(MainWindow()->DataFolder.Text, P("seq"));
  EXPECT_NE(MainWindow()->Caption.find(" [run_00003.dat]"), std::string::npos);
  EXPECT_EQ(CheckDataFile(name, gOption.AppHeaderLine), 0);

  // The same step again never overwrites it: the next free number is used.
  const std::string before = [&] {
    std::string t;
    ReadDataFileHeader(name, false, t);
    return t;
  }();
  EXPECT_EQ(Run(kClassDatafile, "\"" + name + "\" 0 0 \"Second\""), 0);
  // The same name again moves on to the next free number, 00003 giving 00004, and raw flag 0 turns
  // raw recording off.
  EXPECT_EQ(CurrentDataFileName(), P("seq/run_00004.dat"));
  EXPECT_FALSE(RecordRawData());
  std::string title;
  ASSERT_EQ(ReadDataFileHeader(name, false, title), 0);
  EXPECT_EQ(title, before);
}

TEST_F(TDatafileRunTest, RawChoiceIsLeftAloneWhenRawFilesAreNotAllowed) {
  // With raw files not allowed, raw flag 1 still leaves recording off.
  gSettings.RawfileAllowed = 0;
  SetRecordRawData(false);
  EXPECT_EQ(Run(kClassDatafile, "\"" + P("a.dat") + "\" 1 0 \"t\""), 0);
  EXPECT_FALSE(RecordRawData());
}

TEST_F(TDatafileRunTest, AppendTakesAnExistingFileWithItsOwnTitleAndSample) {
  TSampleDescription s;
  s.sMaterial = "Gd";
  s.sMass = "2.5";
  ASSERT_EQ(CreateDataFile(P("old.dat"), "Old title", s), 0);
  SetRecordRawData(true);
  // With append flag 1 the step's own title is not used: the file's stored title and sample are
  // taken instead.
  EXPECT_EQ(Run(kClassDatafile, "\"" + P("old.dat") + "\" 0 1 \"ignored\""), 0);
  EXPECT_EQ(CurrentDataFileName(), P("old.dat"));
  EXPECT_EQ(DataFileTitle(), "Old title");
  EXPECT_EQ(CurrentSample().sMaterial, "Gd");
  EXPECT_DOUBLE_EQ(CurrentSample().Mass, 2.5);
  EXPECT_TRUE(RecordRawData());  // the raw choice stays as it was
  EXPECT_FALSE(QMapTitlesPending());
  EXPECT_TRUE(Contains(Statuses(), "0 Sequence appending to datafile: " + P("old.dat")));

  // Appending to a name that does not exist creates it under that name.
  EXPECT_EQ(Run(kClassDatafile, "\"" + P("fresh.dat") + "\" 0 1 \"Fresh\""), 0);
  EXPECT_EQ(CurrentDataFileName(), P("fresh.dat"));
  EXPECT_TRUE(QMapTitlesPending());
}

TEST_F(TDatafileRunTest, RefusedStepsReportAndKeepTheCurrentFile) {
  ASSERT_EQ(CreateDataFile(P("mine.dat"), "t", {}), 0);
  SetCurrentDataFileName(P("mine.dat"));
  TTempDir other;
  const std::string foreign = (other / "foreign.dat").string();
  {
    std::FILE* f = std::fopen(foreign.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("[Header]\r\nBYAPP,SOMETHING ELSE,2.0\r\n[Data]\r\n", f);
    std::fclose(f);
  }
  const struct {
    std::string params;
    std::string status;
  } cases[] = {
      {"\"\" 0 0 \"t\"", "1 Unable to change datafile, file name missing from sequence command."},
      {"", "1 Unable to change datafile, file name missing from sequence command."},
      {"\"" + foreign + "\" 0 1 \"t\"", "1 Unable to change datafile, not a ORVX II datafile: " + foreign},
      {"\"" + Dir.Path().string() + "\" 0 1 \"t\"",
       "1 Unable to change datafile, incorrect ORVX II software version: " + Dir.Path().string()},
  };
  for (const auto& c : cases) {
    ClearStatusHistory();
    // A refused step still returns 0; the refusal shows only in the status history and the
    // unchanged current file.
    EXPECT_EQ(Run(kClassDatafile, c.params), 0);
    EXPECT_EQ(CurrentDataFileName(), P("mine.dat")) << c.params;
    EXPECT_TRUE(Contains(Statuses(), c.status)) << c.params;
  }
}

TEST_F(TDatafileRunTest, FailedCreationFallsBackToTheDefaultFile) {
  std::FILE* f = std::fopen(P("plain").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Creating this path fails because a regular file stands where a folder is needed, so the step
  // falls back to the default file and reports both the failure and the fallback.
  const std::string bad = P("plain/sub/x.dat");  // a folder path through a regular file
  EXPECT_EQ(Run(kClassDatafile, "\"" + bad + "\" 0 0 \"t\""), 0);
  EXPECT_EQ(CurrentDataFileName(), gPaths.DefaultDataFileName.string());
  EXPECT_TRUE(fs::exists(gPaths.DefaultDataFileName));
  const auto st = Statuses();
  EXPECT_TRUE(Contains(st, "1 Unable to create new datafile " + bad));
  EXPECT_TRUE(Contains(st, "1 I/O error 3 Path not found, using default datafile"));
}

TEST_F(TDatafileRunTest, CommentsGoToTheCurrentFileAndItsRawFile) {
  EXPECT_EQ(Run(kClassDatafile, "\"" + P("c.dat") + "\" 1 0 \"t\""), 0);
  EXPECT_EQ(Run(kClassComment, "\"field reached, 2 K\""), 0);
  EXPECT_EQ(Run(kClassComment, "\"two words\""), 0);
  std::FILE* f = std::fopen(P("c.dat").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  // Each comment is written quoted, followed by the clock time with three decimals and CRLF, and
  // both land at the end of the file in order.
  const std::string tail = "\"field reached, 2 K\",77.500\r\n\"two words\",77.500\r\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_TRUE(fs::exists(P("c.raw")));
  // Both comments and the file change pass without a warning or error status.
  for (const auto& st : StatusHistory()) EXPECT_EQ(st.LevelNumber, 0) << st.Text;
}

TEST_F(TDatafileRunTest, CommentWithoutAFileUsesTheDefaultAndAMissingFileIsReported) {
  // A comment with no current file makes the default data file current.
  EXPECT_EQ(Run(kClassComment, "\"to default\""), 0);
  EXPECT_EQ(CurrentDataFileName(), gPaths.DefaultDataFileName.string());
  SetCurrentDataFileName(P("gone.dat"));
  EXPECT_EQ(Run(kClassComment, "\"lost\""), 0);
  EXPECT_TRUE(Contains(Statuses(), "1 Unable to add Comment to datafile, I/O error 2, " + P("gone.dat")));
  // A comment to a file that has vanished is reported with the I/O error and does not create the
  // file again.
  EXPECT_FALSE(fs::exists(P("gone.dat")));
}

}  // namespace
