/*
 * Tests the key-file reader and the settings-key writer through their free functions. LoadKeyText
 * or LoadKeyFile fills a TKeyList. The Read*Key calls look entries up by key regardless of letter
 * case and fall back to a default, and ReportUnusedKeys then reports every entry no reader
 * touched. WriteSettingsKey rewrites one line of the file named by gPaths.SettingsFileName by way
 * of a backup and a temp file, and a step hook lets a test inspect the disk between those steps.
 * Messages land in the fixture's Boxes and StatusHistory, which the tests count and compare.
 */
#include <filesystem>
#include <sstream>

#include "config/key_file.h"
#include "files/log_test_fixture.h"

namespace fs = std::filesystem;

namespace {

using KeyFileTest = TLogFixture;

// Selects which typed reader ReadAs calls, so one table can cover whole numbers, floats and text.
enum class TKind { Int, Float, Text };

// One parsing case: the file text, the key to read and the reader kind. Expected is compared as
// text so all three kinds share one field.
struct TSyntaxCase {
  const char* Name;
  std::string Text;
  const char* Key;
  TKind Kind;
  std::string Expected;  // as text: "11", "2.5", "abc"; the default is "-7" / "-7.5" / "dflt"
};

// Each reader gets its own default (-7, -7.5, "dflt"), so a read that fell back is told apart from
// a parsed value. The float goes through an ostream with default formatting, so 30.5 prints as
// "30.5" and 2.5e-3 as "0.0025".
std::string ReadAs(TKeyList& list, const char* key, TKind kind) {
  switch (kind) {
    case TKind::Int:
      return std::to_string(ReadIntKey(list, key, -7));
    case TKind::Float: {
      std::ostringstream s;
      s << ReadFloatKey(list, key, -7.5);
      return s.str();
    }
    case TKind::Text:
      return ReadStringKey(list, key, "dflt");
  }
  // Reached only if kind holds a value outside the enum; it keeps every control path returning a
  // string.
  return {};
}

TEST_F(KeyFileTest, SyntaxCases) {
  // Longer than the 9999-character cap, so the cut case drops 12000 - 9999 = 2001 characters.
  const std::string longValue(12000, 'v');
  // Each row loads into a fresh list. The rows show these rules: keys match in any letter case,
  // the first of two equal keys wins, a [SECTION] header prefixes later keys as SECTION:KEY so the
  // bare key is not found, and ';' starts a comment. Text after the first '=' is the value, and a
  // value that does not parse whole (junk, overflow, comma decimal, infinity, nan) leaves the
  // default.
  const TSyntaxCase cases[] = {
      {"blanks and comment", "  MOTOR CAN  =  11   ; node of the motor\r\n", "MOTOR CAN", TKind::Int, "11"},
      {"lower-case key found", "motor can=12\n", "MOTOR CAN", TKind::Int, "12"},
      {"first of two wins", "MOTOR CAN=13\nMOTOR CAN=14\n", "MOTOR CAN", TKind::Int, "13"},
      {"section key", "[LIMITS]\nZ_MAX = 30.5\n", "LIMITS:Z_MAX", TKind::Float, "30.5"},
      {"section key not bare", "[LIMITS]\nZ_MAX = 30.5\n", "Z_MAX", TKind::Float, "-7.5"},
      {"section ends at next header", "[A]\n[B]\nK=1\n", "B:K", TKind::Int, "1"},
      {"value holding brackets stays an entry", "DATA MAP CHECKED=[1-3]\n", "DATA MAP CHECKED", TKind::Text,
       "[1-3]"},
      {"line that starts with comment", "; K=5\nK=6\n", "K", TKind::Int, "6"},
      {"empty value keeps default", "K=\n", "K", TKind::Int, "-7"},
      {"unparsable whole number", "K=abc\n", "K", TKind::Int, "-7"},
      {"whole number with junk", "K=12x\n", "K", TKind::Int, "-7"},
      {"whole number too large", "K=99999999999\n", "K", TKind::Int, "-7"},
      {"fraction is not a whole number", "K=1.5\n", "K", TKind::Int, "-7"},
      {"plus sign", "K=+8\n", "K", TKind::Int, "8"},
      {"decimal comma", "K=1,5\n", "K", TKind::Float, "-7.5"},
      {"point decimal", "K=.25\n", "K", TKind::Float, "0.25"},
      {"exponent", "K=2.5e-3\n", "K", TKind::Float, "0.0025"},
      {"infinite", "K=1e999\n", "K", TKind::Float, "-7.5"},
      {"nan word", "K=nan\n", "K", TKind::Float, "-7.5"},
      {"text keeps inner blanks", "K =  a  b ;x\n", "K", TKind::Text, "a  b"},
      {"second '=' belongs to the value", "K=a=b\n", "K", TKind::Text, "a=b"},
      {"byte-order mark", "\xEF\xBB\xBFK=3\n", "K", TKind::Int, "3"},
      {"non-UTF-8 bytes kept", "K=\xFF\xFE\n", "K", TKind::Text, "\xFF\xFE"},
      {"value cut at 9999", "K=" + longValue + "\n", "K", TKind::Text, std::string(9999, 'v')},
      {"missing key", "OTHER=1\n", "K", TKind::Text, "dflt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TKeyList list;
    // Every row is well formed, so loading must succeed even where the read falls back to its
    // default.
    EXPECT_EQ(LoadKeyText(c.Text, "x.ini", list), kKeyFileGood);
    EXPECT_EQ(ReadAs(list, c.Key, c.Kind), c.Expected);
  }
  // Checked after the loop: none of the fallbacks in the table may raise a message box.
  EXPECT_TRUE(Boxes.empty()) << "unparsable numbers keep their default silently";
}

TEST_F(KeyFileTest, InvalidLinesAreReportedAndLoadingGoesOn) {
  // Puts a line without '=', an unclosed header and a 10 MiB line of 'z' between two good entries,
  // with CRLF ends and non-printable bytes in one key. Each bad line is reported while the good
  // ones are still loaded.
  std::string text =
      "A=1\r\ngarbage line\r\n[x\r\n" + std::string(10 * 1024 * 1024, 'z') + "\r\nB\x01\xFF=2\r\n";
  TKeyList list;
  EXPECT_EQ(LoadKeyText(text, "coil.cfg", list), kKeyFileInvalidLine);
  EXPECT_EQ(ReadIntKey(list, "A", 0), 1);
  EXPECT_EQ(ReadIntKey(list, "B\x01\xFF", 0), 2);
  // One report per bad line, in file order. The huge line's report is checked only for its length.
  ASSERT_EQ(Boxes.size(), 3u);
  EXPECT_EQ(Boxes[0].Text, "coil.cfg Invalid line: garbage line");
  EXPECT_EQ(Boxes[0].Kind, kMsgError);
  EXPECT_EQ(Boxes[1].Text, "coil.cfg Invalid line: [x");
  EXPECT_LT(Boxes[2].Text.size(), 400u) << "a huge line is cut in the message";
  // The same texts reach the status history, here at level 1.
  const auto history = StatusHistory();
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].LevelNumber, 1);
  EXPECT_EQ(history[0].Text, "coil.cfg Invalid line: garbage line");
}

TEST_F(KeyFileTest, LoadResults) {
  TKeyList list;
  // A stale entry shows that a load which fails on an empty name still clears the list.
  list.Entries.push_back({"OLD", "1"});
  EXPECT_EQ(LoadKeyFile("", list), kKeyFileNoName);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(LoadKeyFile(Dir / "missing.ini", list), kKeyFileMissing);
  EXPECT_EQ(LoadKeyFile(Dir.Path(), list), kKeyFileMissing) << "a folder is no key file";
  WriteWholeFile(Dir / "good.ini", "K=1\n");
  EXPECT_EQ(LoadKeyFile(Dir / "good.ini", list), kKeyFileGood);
  EXPECT_EQ(ReadIntKey(list, "K", 0), 1);
}

TEST_F(KeyFileTest, UnreadEntriesAreReportedOnce) {
  TKeyList list;
  // The second MOTOR CAN is a duplicate and MOTR CAN a misspelling. Neither is ever read, so both
  // stay marked unread.
  LoadKeyText("MOTOR CAN=11\nMOTOR CAN=12\nMOTR CAN=3\n[LIMITS]\nZ_MAX=1\n", "orvxII.ini", list);
  // A lookup by the lower-case key still marks the upper-case entry read, but only the first of
  // the two duplicates.
  ReadIntKey(list, "motor can", 0);
  ReadIntKey(list, "LIMITS:Z_MAX", 0);
  // Returns the count of unread entries: 2 here, giving one status line each plus one summary
  // warning box.
  EXPECT_EQ(ReportUnusedKeys(Dir / "orvxII.ini", list), 2);
  const auto history = StatusHistory();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].Text, "orvxII.ini Misspelled or duplicate key in line: MOTOR CAN=12");
  EXPECT_EQ(history[1].Text, "orvxII.ini Misspelled or duplicate key in line: MOTR CAN=3");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "orvxII.ini has 2 errors.");
  EXPECT_EQ(Boxes[0].Kind, kMsgWarning);
  EXPECT_EQ(ReportUnusedKeys(Dir / "orvxII.ini", list), 0) << "marks are cleared by the report";
}

// WriteSettingsKey ----------------------------------------------------------------------------------

TEST_F(KeyFileTest, WriteReplacesTheWholeLineAndKeepsBackup) {
  // The target line carries a trailing comment and a modified stamp. The whole line is replaced,
  // not only the value, so the old comment and stamp are gone afterwards.
  const std::string before =
      "; settings\r\nCOIL SERIAL=123\r\nMOMENT UNITS=0 ; 0-emu 1-Am2 -- modified 2020-01-01\r\nTRACE=\r\n";
  WriteWholeFile(gPaths.SettingsFileName, before);
  EXPECT_EQ(WriteSettingsKey("MOMENT UNITS", "1 ; 0-emu 1-Am2"), kWriteKeyGood);
  EXPECT_EQ(ReadWholeFile(gPaths.SettingsFileName),
            "; settings\r\nCOIL SERIAL=123\r\nMOMENT UNITS=1 ; 0-emu 1-Am2\r\nTRACE=\r\n");
  // The .bak holds the exact text from before this write, and no .tmp file is left behind.
  EXPECT_EQ(ReadWholeFile(fs::path(gPaths.SettingsFileName) += ".bak"), before);
  EXPECT_FALSE(fs::exists(fs::path(gPaths.SettingsFileName) += ".tmp"));

  // A second write keeps only the latest previous file.
  EXPECT_EQ(WriteSettingsKey("TRACE", "motor"), kWriteKeyGood);
  EXPECT_EQ(ReadWholeFile(fs::path(gPaths.SettingsFileName) += ".bak"),
            "; settings\r\nCOIL SERIAL=123\r\nMOMENT UNITS=1 ; 0-emu 1-Am2\r\nTRACE=\r\n");
}

// One SetKeyLine case: the starting lines and the index of the line that must become MOMENT
// UNITS=1.
struct TMatchCase {
  const char* Name;
  std::vector<std::string> Lines;
  size_t ExpectedIndex;
};

// A line matches only when the key stands alone before '=', after trimming blanks and ignoring
// case. Key text inside a value, a longer key and a key after ';' do not count. Where only such
// decoys exist, the expected index equals the line count, so the key line is appended as a new
// last line.
TEST(SetKeyLine, MatchesOnlyTheExactKey) {
  const TMatchCase cases[] = {
      {"exact, other case, blanks", {"A=1", "  moment units = 0 ; c"}, 1},
      {"key text inside a value", {"DATA MAP FILE=/data/MOMENT UNITS/x.map", "MOMENT UNITS=0"}, 1},
      {"longer key", {"MOMENT UNITS EXTRA=3", "OLD MOMENT UNITS=2"}, 2},
      {"commented out", {"; MOMENT UNITS=1", "X=1 ; MOMENT UNITS=1"}, 2},
      {"first of two", {"MOMENT UNITS=1", "MOMENT UNITS=2"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto lines = c.Lines;
    EXPECT_EQ(SetKeyLine(lines, "MOMENT UNITS", "1"), c.ExpectedIndex);
    EXPECT_EQ(lines[c.ExpectedIndex], "MOMENT UNITS=1");
    // Every other line, decoys included, must be left byte for byte.
    for (size_t i = 0; i < c.Lines.size(); ++i) {
      if (i == c.ExpectedIndex) continue;
      EXPECT_EQ(lines[i], c.Lines[i]);
    }
  }
}

TEST_F(KeyFileTest, WriteCreatesAMissingFileWithoutBackup) {
  // With no settings file, the write creates one holding just the key line with a CRLF end, and
  // there is nothing to back up.
  EXPECT_EQ(WriteSettingsKey("MOMENT UNITS", "0"), kWriteKeyGood);
  EXPECT_EQ(ReadWholeFile(gPaths.SettingsFileName), "MOMENT UNITS=0\r\n");
  EXPECT_FALSE(fs::exists(fs::path(gPaths.SettingsFileName) += ".bak"));
}

TEST_F(KeyFileTest, WriteKeepsLfLineEnds) {
  // An LF-only file without a final newline: the rewrite keeps LF ends and gives the last line its
  // missing end.
  WriteWholeFile(gPaths.SettingsFileName, "A=1\nB=2");
  EXPECT_EQ(WriteSettingsKey("B", "3"), kWriteKeyGood);
  EXPECT_EQ(ReadWholeFile(gPaths.SettingsFileName), "A=1\nB=3\n");
}

TEST_F(KeyFileTest, WriteFailuresAreReportedAndLeaveTheFileAlone) {
  // An empty settings name gives kWriteKeyNoFile.
  gPaths.SettingsFileName.clear();
  EXPECT_EQ(WriteSettingsKey("K", "1"), kWriteKeyNoFile);

  // The parent folder does not exist, so any failure code is accepted.
  gPaths.SettingsFileName = Dir / "System2" / "orvxII.ini";
  EXPECT_NE(WriteSettingsKey("K", "1"), kWriteKeyGood) << "missing folder";

  gPaths.SettingsFileName = Dir / "orvxII.ini";
  WriteWholeFile(gPaths.SettingsFileName, "K=0\r\n");
  fs::create_directory(fs::path(gPaths.SettingsFileName) += ".tmp");  // the temp file cannot be written
  // A folder in the temp file's place makes the temp write fail, and the original file keeps its
  // old text.
  EXPECT_EQ(WriteSettingsKey("K", "1"), kWriteKeyTemp);
  EXPECT_EQ(ReadWholeFile(gPaths.SettingsFileName), "K=0\r\n");

  gPaths.SettingsFileName = Dir / "adir.ini";
  // A folder carrying the settings file's name cannot be read as text, which gives
  // kWriteKeyUnreadable.
  fs::create_directory(gPaths.SettingsFileName);
  EXPECT_EQ(WriteSettingsKey("K", "1"), kWriteKeyUnreadable);
}

// At every step of the write a reader finds the settings file complete: the old text until the rename,
// the new one after it; the temp file is complete before it replaces anything.
TEST_F(KeyFileTest, WriteNeverLeavesTheFileMissingOrPartial) {
  // The long middle line makes a truncated read plain when it is compared with the full text.
  const std::string oldText = "A=1\r\n" + std::string(200000, ';') + "\r\nK=0\r\n";
  WriteWholeFile(gPaths.SettingsFileName, oldText);
  const std::string expectedNew = "A=1\r\n" + std::string(200000, ';') + "\r\nK=5\r\n";
  const fs::path file = gPaths.SettingsFileName;
  std::vector<std::string> steps;
  std::string newText;
  // The hook runs at each named step. Until "replaced" the file must still read as the old text,
  // and at "temp" the temp file must already hold the full new text.
  SetWriteKeyStepHook([&](const std::string& step) {
    steps.push_back(step);
    // ASSERT inside the lambda returns only from the lambda, not from the test.
    ASSERT_TRUE(fs::exists(file)) << step;
    const std::string now = ReadWholeFile(file);
    if (step == "replaced") {
      newText = now;
    } else {
      EXPECT_EQ(now, oldText) << step;
    }
    if (step == "temp") {
      EXPECT_EQ(ReadWholeFile(fs::path(file) += ".tmp"), expectedNew) << "temp file complete";
    }
  });
  EXPECT_EQ(WriteSettingsKey("K", "5"), kWriteKeyGood);
  // Clearing the hook keeps later writes from calling a lambda whose captured locals are gone.
  SetWriteKeyStepHook({});
  // The steps must come in this order: backup, then temp, then the rename over the original.
  EXPECT_EQ(steps, (std::vector<std::string>{"backup", "temp", "replaced"}));
  EXPECT_EQ(newText, expectedNew);
  EXPECT_EQ(ReadWholeFile(fs::path(file) += ".bak"), oldText);
}

// TextForMessage keeps valid UTF-8 unchanged and turns each invalid byte and the carriage return
// into '?'. It cuts text to the given length and appends "...", so 300 'x' with limit 10 gives 10
// 'x' plus "...".
TEST(TextForMessage, MakesFileTextSafeForTheLog) {
  EXPECT_EQ(TextForMessage("plain \xC2\xB0"
                           "C"),
            "plain \xC2\xB0"
            "C");
  EXPECT_EQ(TextForMessage("bad \xFF\xC3( end"),
            "bad ?"
            "?( end");
  EXPECT_EQ(TextForMessage("cr\rnul"), "cr?nul");
  EXPECT_EQ(TextForMessage(std::string(300, 'x'), 10), std::string(10, 'x') + "...");
}

}  // namespace
