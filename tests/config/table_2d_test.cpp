/*
 * Tests TTable2d, a two-axis calibration table that is loaded from a "$TABLE2D" command string,
 * written back as a command, interpolated bilinearly, and saved to and loaded from a sectioned
 * text file. A load replaces whatever the table held. A refused load leaves TCount at -1 with a
 * message in LastError. The free MathFunction and MathFunctionInv pair maps an axis value through
 * a numbered code and back, and the T axis is stored in mapped form.
 */
#include "config/table_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/temp_dir.h"

namespace {

// Two temperatures (ln T: code 2) by three fields (code 0), values 1..6.
const char* kCommand =
    "$TABLE2D 3, 5,6, 2,0, 1,2, 2,3, 0, 0.6931471805599453 1.6094379124341003, -1000,0,1000, "
    "1,2,3, 4,5,6 ; from the coil file";

TEST(Table2dCommand, ReadsTheTable) {
  TTable2d t;
  // A good load returns the command's first item, 3 here, as the later loads of commands starting
  // with 8, 1 and 0 also show.
  ASSERT_EQ(t.LoadFromZNTACommand(kCommand), 3) << t.LastError;
  EXPECT_EQ(t.TCount(), 2);
  EXPECT_EQ(t.BCount(), 3);
  EXPECT_EQ(t.TDataChannel(), 5);
  EXPECT_EQ(t.BDataChannel(), 6);
  EXPECT_EQ(t.TMathCode(), "2");
  EXPECT_EQ(t.BMathCode(), "0");
  EXPECT_EQ(t.TRangeCode(), 1);
  EXPECT_EQ(t.BRangeCode(), 2);
  double v = 0;
  ASSERT_TRUE(t.TValue(1, v));
  EXPECT_NEAR(v, 2, 1e-12);  // through the inverse of ln
  ASSERT_TRUE(t.TValue(2, v));
  EXPECT_NEAR(v, 5, 1e-12);
  ASSERT_TRUE(t.BValue(3, v));
  EXPECT_EQ(v, 1000);
  // The grid runs T-major: row 2 (the second temperature) starts at the fourth value, 4.
  ASSERT_TRUE(t.GridValue(2, 1, v));
  EXPECT_EQ(v, 4);
  // Indices are one-based and bounded by the counts, so T index 3 and index 0 both fail.
  EXPECT_FALSE(t.GridValue(3, 1, v));
  EXPECT_FALSE(t.TValue(0, v));
}

TEST(Table2dCommand, RefusesWhatItCannotRead) {
  struct TCase {
    const char* Command;
  };
  const TCase cases[] = {
      {"TBL2DHEX 1,2,3"},
      {"TBL2DUU 1,2,3"},
      {"$TABLE2X 1,0,0,0,0,0,0,1,1,0,1,1,1"},
      {"$TABLE2D 1,0,0,0,0,0,0,1,1,0,1,1"},     // the items run out
      {"$TABLE2D 1,0,0,0,0,0,0,0,1,0,1,1"},     // count 0
      {"$TABLE2D 1,0,0,0,0,0,0,42,1,0,1,1,1"},  // count above 41
      {"$TABLE2D 1,0,0,9,0,0,0,1,1,0,1,1,1"},   // math code 9
      {"$TABLE2D 1,0,0,0,0,0,0,1,1,0,1,x,1"},   // not a number
      {"$TABLE2D 1,0,0,0,0,0,0,1,1,0,1,,1,1"},  // an empty item is not a number
      {"$TABLE2D -2,0,0,0,0,0,0,1,1,0,1,1,1"},
      {""},
      {"$TABLE2D 1,0,0,0,0,0,0,1,1,0;1,1,1"},  // the values are in the comment
  };
  for (const auto& c : cases) {
    TTable2d t;
    // A good table is loaded first, so each refusal must also clear it back to a count of -1.
    t.LoadFromZNTACommand(kCommand);
    EXPECT_EQ(t.LoadFromZNTACommand(c.Command), -1) << c.Command;
    EXPECT_EQ(t.TCount(), -1) << c.Command;
    EXPECT_FALSE(t.LastError.empty()) << c.Command;
  }
  TTable2d lower;
  // Thirteen items for a 1 by 1 table: the header items, one T, one B and the grid value 7.
  EXPECT_EQ(lower.LoadFromZNTACommand("$table2d 0,0,0,0,0,0,0,1,1,,1,1,7"), 0);  // item 10 may be empty
  double v = 0;
  EXPECT_TRUE(lower.GridValue(1, 1, v));
  EXPECT_EQ(v, 7);
}

TEST(Table2dCommand, WritesACommandThatReadsBack) {
  TTable2d t;
  ASSERT_EQ(t.LoadFromZNTACommand(kCommand), 3);
  TTable2d back;
  // The reload returns 8, the first item the writer was given.
  ASSERT_EQ(back.LoadFromZNTACommand(t.ZNTATableCommand(8)), 8);
  // Exact equality of doubles means the command text must carry each value's full precision.
  EXPECT_EQ(back.Tvals, t.Tvals);
  EXPECT_EQ(back.Bvals, t.Bvals);
  EXPECT_EQ(back.ErrTbl, t.ErrTbl);
  EXPECT_EQ(back.Tfunction, "2");
  EXPECT_EQ(back.fBRangeCode, 2);
}

TEST(Table2dMath, CodesAndInverses) {
  struct TCase {
    const char* Code;
    double X, Y;
  };
  const TCase cases[] = {{"0", 3, 3},    {"1", 4, 0.25}, {"2", std::exp(2.0), 2}, {"3", -9, -3},
                         {"4", 1000, 3}, {"5", 0, 1},    {"6", -3, -9},           {"7", 2, 100}};
  // Each code is checked both ways: the inverse must bring Y back to X within 1e-9.
  for (const auto& c : cases) {
    double y = 0, x = 0;
    ASSERT_TRUE(MathFunction(c.Code, c.X, y)) << c.Code;
    EXPECT_NEAR(y, c.Y, 1e-12) << c.Code;
    ASSERT_TRUE(MathFunctionInv(c.Code, y, x)) << c.Code;
    EXPECT_NEAR(x, c.X, 1e-9) << c.Code;
  }
  double y = 0;
  // Only codes 0 to 7 are defined.
  EXPECT_FALSE(MathFunction("8", 1, y));
  EXPECT_FALSE(MathFunction("2", -1, y));  // not a finite number
  TTable2d t;
  // The member wrappers take the code from Tfunction and name it in LastError when it is unknown.
  t.Tfunction = "x";
  EXPECT_FALSE(t.TMathFunction(1, y));
  EXPECT_EQ(t.LastError, "Math Function code x not defined");
  EXPECT_FALSE(t.TMathFunctionInv(1, y));
  EXPECT_EQ(t.LastError, "Inv Math Function code x not defined");
}

TEST(Table2dInterpolation, BilinearAndClamped) {
  TTable2d t;
  ASSERT_EQ(t.LoadFromZNTACommand("$TABLE2D 1,0,0,0,0,0,0,2,2,0, 10,20, 0,100, 1,2, 3,4"), 1);
  EXPECT_DOUBLE_EQ(t.GridValueInterpolated(10, 0), 1);
  // T 15 is halfway between rows 1,2 and 3,4, giving 2 at B 0 and 3 at B 100. B 50 is halfway
  // between these, so the result is 2.5.
  EXPECT_DOUBLE_EQ(t.GridValueInterpolated(15, 50), 2.5);
  EXPECT_DOUBLE_EQ(t.GridValueInterpolated(20, 25), 3.25);
  // Points beyond the grid clamp to the nearest corner: 4 above and 1 below.
  EXPECT_DOUBLE_EQ(t.GridValueInterpolated(99, 999), 4);
  EXPECT_DOUBLE_EQ(t.GridValueInterpolated(-5, -5), 1);
  TTable2d empty;
  EXPECT_EQ(empty.GridValueInterpolated(1, 1), 0);
}

TEST(Table2dFile, SavesAndLoads) {
  TTempDir dir;
  TTable2d t;
  ASSERT_EQ(t.LoadFromZNTACommand(kCommand), 3);
  t.Title = "MR correction";
  ASSERT_EQ(t.SaveToFile(dir / "mr.tbl"), 0);
  const std::string text = ReadWholeFile(dir / "mr.tbl");
  // Lines end in CR LF, and the header section comes first with the title.
  EXPECT_NE(
      text.find(
          "[Header]\r\n;***Table2D CALIBRATION TABLE FILE FOR VELTRANE ZNTA***\r\nTITLE,MR correction\r\n"),
      std::string::npos);
  EXPECT_NE(text.find("INFO,T_Count:2\r\n"), std::string::npos);
  // Data holds one row per grid point. T is written unmapped, as 2 rather than the stored ln 2.
  EXPECT_NE(text.find("Temperature (K),Field (Oe),Temperature Error (%)\r\n2,-1000,1\r\n"),
            std::string::npos);

  TTable2d back;
  ASSERT_EQ(back.LoadFromFile(dir / "mr.tbl"), 0) << back.LastError;
  EXPECT_EQ(back.Title, "MR correction");
  EXPECT_EQ(back.TCount(), 2);
  // The file's temperatures are mapped again on load, so they are compared within 1e-12 rather
  // than exactly.
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(back.Tvals[i], t.Tvals[i], 1e-12);
  EXPECT_EQ(back.Bvals, t.Bvals);
  EXPECT_EQ(back.ErrTbl, t.ErrTbl);
}

TEST(Table2dFile, ReportsWhatIsMissing) {
  TTempDir dir;
  struct TCase {
    const char* Text;
    const char* Error;
  };
  const TCase cases[] = {
      {"[Data]\n1,2,3\n", "Error loading table.  No [Header] section found."},
      {"[Header]\nINFO,T_Count:1\n", "Error loading table.  No [Data] section found."},
      {"[Header]\nINFO,T_Data_Channel:0\nINFO,B_Data_Channel:0\nINFO,T_Math_Code:0\nINFO,B_Math_Code:0\n"
       "INFO,T_Range_Code:0\nINFO,B_Range_Code:0\nINFO,T_Count:2\nINFO,B_Count:1\n[Data]\nT,B,V\n1,2,3\n",
       "Error loading table.  There are not enough data items."},
  };
  for (const auto& c : cases) {
    WriteWholeFile(dir / "t.tbl", c.Text);
    TTable2d t;
    // LoadFromFile returns 1 on failure and leaves the table empty.
    EXPECT_EQ(t.LoadFromFile(dir / "t.tbl"), 1);
    EXPECT_EQ(t.LastError, c.Error);
    EXPECT_EQ(t.TCount(), -1);
  }
}

}  // namespace
