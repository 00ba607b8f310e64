// The data-file reader behind the plots: bad and growing files, quoting, column titles, points.
#include <gtest/gtest.h>

#include <string>

#include "plot_data.h"

namespace {

// Ten titles in the order the tests' column numbers assume: Comment is 0, Magnetic Field 3, AC X'
// 4 (with two blanks before its unit), AC X" 5, AC X' Std. Dev. 6, AC Frequency 7, DC Moment 8,
// and the quoted title 9.
const std::string kTitles =
    "Comment,Time Stamp (sec),Temperature (K),Magnetic Field (Oe),AC X'  (emu/Oe),"
    "AC X\" (emu/Oe),AC X' Std. Dev. (emu/Oe),AC Frequency (Hz),DC Moment (emu),"
    "\"AC=1 DC=2 Locate=3\"\r\n";

// Rows are appended exactly as given, so a last row without "\r\n" stays unfinished in the text,
// as the test of a row still being written needs.
std::string File(const std::string& rows) {
  return "[Header]\r\nTITLE,test\r\n[Data]\r\n" + kTitles + rows;
}

// Each case must fail with its own message and add no titles; the last check shows that a path
// which cannot be opened is named in the message.
TEST(PlotData, FilesWithNothingToReadSayWhy) {
  struct TCase {
    std::string Text, Message;
  } const cases[] = {
      {"", "the file is empty"},
      {" \r\n\r\n", "the file is empty"},
      {"[Header]\r\nTITLE,x\r\n", "the file has no [Data] section yet"},
      {"[Header]\r\n[Data]\r\n", "the file has no column titles yet"},
      // The title row is still being written.
      {"[Header]\r\n[Data]\r\nComment,Time", "the file has no column titles yet"},
  };
  for (const auto& c : cases) {
    TDataTable t;
    std::string message;
    EXPECT_FALSE(ParseDataTable(c.Text, t, message)) << c.Text;
    EXPECT_EQ(message, c.Message) << c.Text;
    EXPECT_TRUE(t.Titles.empty());
  }
  TDataTable t;
  std::string message;
  EXPECT_FALSE(ReadDataTable("/nonexistent/folder/x.dat", t, message));
  EXPECT_EQ(message, "cannot read /nonexistent/folder/x.dat");
}

TEST(PlotData, ReadsQuotedCellsAndTitlesWithQuotesInside) {
  TDataTable t;
  std::string message;
  // The first cell is quoted: its comma stays inside the cell and each doubled quote becomes one
  // quote; the second row ",2,300,-1000" starts with an empty cell, so "-1000" is cell 3.
  ASSERT_TRUE(ParseDataTable(File("\"a, \"\"quoted\"\" note\",1.5\r\n,2,300,-1000\r\n"), t, message))
      << message;
  ASSERT_EQ(t.Titles.size(), 10u);
  // An unquoted title keeps a bare double quote as it is, while the quoted last title loses its
  // outer quotes.
  EXPECT_EQ(t.Titles[5], "AC X\" (emu/Oe)");
  EXPECT_EQ(t.Titles[9], "AC=1 DC=2 Locate=3");
  ASSERT_EQ(t.Rows.size(), 2u);
  EXPECT_EQ(t.Rows[0][0], "a, \"quoted\" note");
  EXPECT_EQ(t.Rows[0][1], "1.5");
  EXPECT_EQ(t.Rows[1][3], "-1000");
  // A plain file without sections: the first line holds the titles.
  ASSERT_TRUE(ParseDataTable("x,y\n1,2\n3,4\n", t, message));
  EXPECT_EQ(t.Titles, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(t.Rows.size(), 2u);
}

TEST(PlotData, ARowStillBeingWrittenIsLeftForTheNextRead) {
  // The third row has no line end, so its field "30" gives no point, and the message stays empty:
  // an unfinished row is not counted as text.
  const std::string rows = ",1,300,100,,,,,1e-5\r\n,2,300,200,,,,,2e-5\r\n,3,300,30";
  TDataTable t;
  std::string message;
  ASSERT_TRUE(ParseDataTable(File(rows), t, message));
  // Moment against field takes X from cell 3 and Y from cell 8; for ",1,300,100,,,,,1e-5" these
  // are 100 and 1e-5.
  const TPlotData p = ExtractPlot(t, TPlotKind::MomentField);
  ASSERT_EQ(p.Series.size(), 1u);
  EXPECT_EQ(p.Series[0].X, (std::vector<double>{100, 200}));
  EXPECT_EQ(p.Series[0].Y, (std::vector<double>{1e-5, 2e-5}));
  EXPECT_EQ(p.Message, "");
}

TEST(PlotData, FindsColumnsByTitleNameOrFoldedBlanks) {
  std::string message;
  TDataTable t;
  ASSERT_TRUE(ParseDataTable(File(""), t, message));
  struct TCase {
    const char* Wanted;
    int Column;
  } const cases[] = {
      {"Magnetic Field (Oe)", 3},
      {"magnetic field (oe)", 3},
      {"Magnetic Field", 3},
      {"AC X' (emu/Oe)", 4},
      {"AC X'", 4},
      {"AC X\"", 5},
      {"DC Moment", 8},
      {"  MAGNETIC   field ", 3},
      {"Magnetic Fiel", -1},
      {"Magnetic Field (Oe", -1},
      {"Field", -1},
      {"", -1},
      {"AC X' Std. Dev.", 6},
  };
  // A match ignores case and runs of blanks and may leave off the whole unit in parentheses, but
  // not part of a word or half a unit; "AC X'" finds 4, not 6, whose title only starts the same
  // way.
  for (const auto& c : cases) EXPECT_EQ(FindColumn(t.Titles, c.Wanted), c.Column) << c.Wanted;
}

TEST(PlotData, NumbersAreReadWithAPointWhateverTheirForm) {
  struct TCase {
    const char* Cell;
    bool Ok;
    double Value;
  } const cases[] = {
      {"1.5", true, 1.5}, {" -2.5E-3 ", true, -2.5e-3},
      {"+7", true, 7},    {"", false, 0},
      {"1,5", false, 0},  {"abc", false, 0},
      {"1.5x", false, 0}, {"nan", false, 0},
      {"inf", false, 0},  {"1e999", false, 0},
  };
  for (const auto& c : cases) {
    double v = 0;
    // The value is compared only for accepted cells; after a refusal it is not checked.
    EXPECT_EQ(ReadNumber(c.Cell, v), c.Ok) << c.Cell;
    if (c.Ok) {
      EXPECT_DOUBLE_EQ(v, c.Value) << c.Cell;
    }
  }
}

// The field "oops" and the moment "n/a" are the two text cells; the comment row ends before cells
// 3 and 8, so it is not counted as text, yet Rows still counts all five rows.
TEST(PlotData, TextWhereANumberBelongsIsLeftOutAndCounted) {
  const std::string rows =
      ",1,300,100,,,,,1e-5\r\n"
      ",2,300,oops,,,,,2e-5\r\n"
      ",3,300,300,,,,,n/a\r\n"
      "\"a comment row\",4\r\n"
      ",5,300,400,,,,,4e-5\r\n";
  TDataTable t;
  std::string message;
  ASSERT_TRUE(ParseDataTable(File(rows), t, message));
  const TPlotData p = ExtractPlot(t, TPlotKind::MomentField);
  EXPECT_EQ(p.Series[0].X, (std::vector<double>{100, 400}));
  EXPECT_EQ(p.TextCells, 2u);
  EXPECT_EQ(p.Message, "2 rows have text where a number belongs and is left out");
  EXPECT_EQ(p.Rows, 5u);
}

TEST(PlotData, MissingColumnsAndNoRowsKeepTheAxesAndSaySo) {
  TDataTable t;
  std::string message;
  // There are no sections and only two titles, so none of the three columns a frequency plot needs
  // is found; the axis title and both series are kept, and the message lists the missing names, X
  // first.
  ASSERT_TRUE(ParseDataTable("[Data]\r\nTime,Temperature (K)\r\n", t, message));
  const TPlotData chi = ExtractPlot(t, TPlotKind::SusceptibilityFrequency);
  EXPECT_EQ(chi.XTitle, "AC Frequency (Hz)");
  ASSERT_EQ(chi.Series.size(), 2u);
  EXPECT_EQ(chi.Points(), 0u);
  EXPECT_EQ(chi.Message, "no column \"AC Frequency (Hz)\", \"AC X'\", \"AC X\"\"");

  ASSERT_TRUE(ParseDataTable(File(""), t, message));
  // With all titles present but no rows, the axes still take the full titles from the file.
  const TPlotData empty = ExtractPlot(t, TPlotKind::MomentTemperature);
  EXPECT_EQ(empty.XTitle, "Temperature (K)");
  EXPECT_EQ(empty.YTitle(), "DC Moment (emu)");
  EXPECT_EQ(empty.Message, "no data rows yet");

  // Rows, but none with numbers in both columns (an AC-only file asked for moment against field).
  ASSERT_TRUE(ParseDataTable(File(",1,300,0,0.25,0.01,,100\r\n"), t, message));
  EXPECT_EQ(ExtractPlot(t, TPlotKind::MomentField).Message, "no rows with numbers in these columns");
}

TEST(PlotData, AutomaticPlotFollowsWhatTheFileHolds) {
  TDataTable t;
  std::string message;
  // The field moves: moment against field.
  ASSERT_TRUE(ParseDataTable(File(",1,300,100,,,,,1\r\n,2,300,200,,,,,2\r\n"), t, message));
  EXPECT_EQ(ExtractPlot(t, TPlotKind::Auto).XTitle, "Magnetic Field (Oe)");
  // Only the temperature moves.
  ASSERT_TRUE(ParseDataTable(File(",1,10,100,,,,,1\r\n,2,20,100,,,,,2\r\n"), t, message));
  EXPECT_EQ(ExtractPlot(t, TPlotKind::Auto).XTitle, "Temperature (K)");
  // AC points only: χ′ and χ″ against frequency.
  ASSERT_TRUE(ParseDataTable(File(",1,300,0,0.25,0.01,,100\r\n,2,300,0,0.24,0.02,,1000\r\n"), t, message));
  const TPlotData chi = ExtractPlot(t, TPlotKind::Auto);
  EXPECT_EQ(chi.XTitle, "AC Frequency (Hz)");
  EXPECT_EQ(chi.Points(), 4u);
  EXPECT_EQ(chi.YTitle(), "AC X'  (emu/Oe) / AC X\" (emu/Oe)");
}

TEST(PlotData, ExampleFilesGiveTheirPlots) {
  const std::string dir = std::string(ORVX_SOURCE_DIR) + "/examples/data/";
  const TPlotData loop = PlotOfFile(dir + "mh_loop.dat", TPlotKind::Auto);
  EXPECT_EQ(loop.XTitle, "Magnetic Field (Oe)");
  EXPECT_EQ(loop.Message, "");
  EXPECT_GE(loop.Points(), 10u);
  const TPlotData chi = PlotOfFile(dir + "chi_f_relaxation.dat", TPlotKind::Auto);
  EXPECT_EQ(chi.XTitle, "AC Frequency (Hz)");
  EXPECT_EQ(chi.Message, "");
  EXPECT_GE(chi.Points(), 10u);
  // Columns named on the command line.
  const TPlotData named = PlotOfFile(dir + "mh_loop.dat", TPlotKind::Auto, "Time Stamp", "Magnetic Field");
  EXPECT_EQ(named.XTitle, "Time Stamp (sec)");
  EXPECT_EQ(named.YTitle(), "Magnetic Field (Oe)");
  // The locate row has a field and a time but no moment.
  EXPECT_EQ(named.Points(), loop.Points() + 1);
}

}  // namespace
