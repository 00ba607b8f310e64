/*
 * Tests TTableXY, a lookup table of up to kMaxPoints (X, Y) points held one-based in P from 1 to
 * n. TP is a copy whose X and Y may be taken as log or reciprocal, chosen by the constructor's
 * axis types. Points come from Add or from Parse of a comma list, which replaces earlier points
 * and keeps the pairs read before a bad item. Validate sorts by X. Interpret (quadratic) and
 * LinearInterpret look up Y for an X and convert it back from the Y transform. LinearInterpret
 * clamps outside the range, while Interpret extrapolates and flags points far outside with result
 * 1.
 */
#include "config/table_xy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Asserts that both Parse and Validate succeed, so a test starts from a sorted table.
TTableXY Parsed(const std::string& list, int32_t xtype = 0, int32_t ytype = 0) {
  TTableXY t(xtype, ytype);
  EXPECT_EQ(t.Parse(list), 0) << list;
  EXPECT_EQ(t.Validate(), 0) << list;
  return t;
}

TEST(TableXYParse, ListsGiveTheirPointsOrNothing) {
  struct TCase {
    const char* List;
    int32_t Result;
    int32_t Points;
  };
  const TCase cases[] = {
      {"0,1,100,1", 0, 2},
      {" 0 , 1, 100 ,1 ", 0, 2},    // blanks round the numbers
      {"1,2,3", 0, 0},              // odd count: nothing
      {"", 0, 0},                   // empty text: empty table
      {"1,2,x,4,5,6", 1, 1},        // stops at the first item that is not a number
      {"1,2,,4", 1, 1},             // an empty item is not a number
      {"1,2,1,3", 1, 1},            // a repeated X stops the list
      {"1e-6,2.5E3,-4,0.5", 0, 2},  // exponents and signs
      {"1,2,nan,4", 1, 1},          // not a decimal number
      {"1;2,3", 1, 0},
  };
  for (const auto& c : cases) {
    TTableXY t;
    // Parse returns 1 when it stops early and keeps the pairs already read. An odd item count is
    // no error but gives no points.
    EXPECT_EQ(t.Parse(c.List), c.Result) << c.List;
    EXPECT_EQ(t.n, c.Points) << c.List;
  }
}

TEST(TableXYParse, ReplacesEarlierPoints) {
  TTableXY t;
  ASSERT_EQ(t.Parse("1,1,2,2,3,3"), 0);
  // The second list replaces all three points, and the extremes come from the new point alone.
  ASSERT_EQ(t.Parse("5,7"), 0);
  ASSERT_EQ(t.n, 1);
  EXPECT_EQ(t.P[1].X, 5);
  EXPECT_EQ(t.P[1].Y, 7);
  EXPECT_EQ(t.XMin, 5);
  EXPECT_EQ(t.YMax, 7);
}

TEST(TableXYAdd, RefusesARepeatedXAndAFullTable) {
  TTableXY t;
  EXPECT_EQ(t.Add(2, 1), 0);
  // A repeated X is refused with 1, and the first Y stays.
  EXPECT_EQ(t.Add(2, 5), 1);
  EXPECT_EQ(t.n, 1);
  EXPECT_EQ(t.P[1].Y, 1);

  TTableXY full;
  for (int i = 0; i < TTableXY::kMaxPoints; ++i) ASSERT_EQ(full.Add(i, i), 0);
  EXPECT_EQ(full.Add(1000, 1), 1);
  EXPECT_EQ(full.n, TTableXY::kMaxPoints);

  std::string list;
  for (int i = 0; i <= TTableXY::kMaxPoints; ++i) list += (i ? "," : "") + std::to_string(i) + ",1";
  TTableXY parsed;
  // kMaxPoints + 1 pairs: Parse stores kMaxPoints of them and returns 1 for the extra one.
  EXPECT_EQ(parsed.Parse(list), 1);
  EXPECT_EQ(parsed.n, TTableXY::kMaxPoints);
}

TEST(TableXYAdd, KeepsExtremesAndTransformedCopies) {
  TTableXY t(TTableXY::kAxisLog, TTableXY::kAxisReciprocal);
  t.Add(10, 4);
  t.Add(1, -2);
  t.Add(100, 0);
  EXPECT_EQ(t.XMin, 1);
  EXPECT_EQ(t.XMax, 100);
  EXPECT_EQ(t.YMin, -2);
  EXPECT_EQ(t.YMax, 4);
  // With a log X axis and a reciprocal Y axis, point (10, 4) becomes (ln 10, 0.25) in TP.
  EXPECT_DOUBLE_EQ(t.TP[1].X, std::log(10.0));
  EXPECT_DOUBLE_EQ(t.TP[1].Y, 0.25);
  EXPECT_DOUBLE_EQ(t.TP[3].Y, 0);  // 0 has no reciprocal: kept
  EXPECT_FALSE(t.Sorted);

  // Delete takes a one-based index, so 0 and n + 1 are refused.
  EXPECT_EQ(t.Delete(0), 1);
  EXPECT_EQ(t.Delete(4), 1);
  // Removing (10, 4) shifts the later points down and recomputes the extremes: YMax falls to 0.
  EXPECT_EQ(t.Delete(1), 0);
  ASSERT_EQ(t.n, 2);
  EXPECT_EQ(t.P[1].X, 1);
  EXPECT_DOUBLE_EQ(t.TP[2].X, std::log(100.0));
  EXPECT_EQ(t.YMax, 0);
  EXPECT_EQ(t.XMin, 1);
}

TEST(TableXYValidate, SortsByX) {
  TTableXY t;
  t.Add(3, 30);
  t.Add(1, 10);
  t.Add(2, 20);
  // Sorting moves P and TP together, so TP[i].Y follows its point.
  EXPECT_EQ(t.Validate(), 0);
  EXPECT_TRUE(t.Sorted);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(t.P[i].X, i);
    EXPECT_EQ(t.TP[i].Y, 10 * i);
  }
}

TEST(TableXYLookup, EmptyTablesFailAndOnePointIsConstant) {
  TTableXY empty;
  double b = 5;
  EXPECT_EQ(empty.Interpret(1, b), -1);
  // A failed lookup still sets b, here to 0.
  EXPECT_EQ(b, 0);
  EXPECT_EQ(empty.LinearInterpret(1, b), -1);

  // A single point gives its Y for any X.
  TTableXY one = Parsed("300,5e-6");
  for (double a : {-1.0, 300.0, 1e6}) {
    EXPECT_EQ(one.Interpret(a, b), 0);
    EXPECT_EQ(b, 5e-6);
    EXPECT_EQ(one.LinearInterpret(a, b), 0);
    EXPECT_EQ(b, 5e-6);
  }
}

TEST(TableXYLookup, FlatTableIsOneEverywhere) {
  TTableXY t = Parsed("0,1,100,1");
  for (double a : {-50.0, 0.0, 3.3, 100.0, 1e4}) {
    double b = 0;
    EXPECT_EQ(t.Interpret(a, b), 0);
    EXPECT_DOUBLE_EQ(b, 1) << a;
    EXPECT_EQ(t.LinearInterpret(a, b), 0);
    EXPECT_DOUBLE_EQ(b, 1) << a;
  }
}

TEST(TableXYLookup, LinearClampsOutsideAndHitsStoredPointsExactly) {
  TTableXY t = Parsed("1,0.1,2,0.30000000000000004,4,7");
  struct TCase {
    double A, B;
  };
  // Between (2, 0.3...) and (4, 7), X 3 gives 3.65. Outside the range the end values hold.
  const TCase cases[] = {{-10, 0.1}, {1, 0.1}, {2, 0.30000000000000004}, {3, 3.65}, {1.5, 0.2},
                         {4, 7},     {9, 7}};
  for (const auto& c : cases) {
    double b = 0;
    EXPECT_EQ(t.LinearInterpret(c.A, b), 0);
    EXPECT_NEAR(b, c.B, 1e-12) << c.A;
  }
  double exact = 0;
  t.LinearInterpret(2, exact);
  EXPECT_EQ(exact, 0.30000000000000004);
}

TEST(TableXYLookup, LogAndReciprocalAxes) {
  double b = 0;
  TTableXY logx = Parsed("1,0,10,1", TTableXY::kAxisLog);
  // 3.1623 is close to the square root of 10, so it lies halfway between 1 and 10 in ln X and
  // gives 0.5.
  EXPECT_EQ(logx.LinearInterpret(3.1623, b), 0);
  EXPECT_NEAR(b, 0.5, 1e-5);
  EXPECT_EQ(logx.Interpret(3.1623, b), 0);
  EXPECT_NEAR(b, 0.5, 1e-5);

  TTableXY logy = Parsed("0,1,1,2.718281828459045", TTableXY::kAxisLinear, TTableXY::kAxisLog);
  EXPECT_EQ(logy.LinearInterpret(0.5, b), 0);
  // Interpolation runs in ln Y (0 to 1), and the result 0.5 comes back as exp(0.5).
  EXPECT_NEAR(b, std::exp(0.5), 1e-12);

  // Straight in 1/x: y = 2/x through (1, 2) and (4, 0.5).
  TTableXY recip = Parsed("1,2,2,1,4,0.5", TTableXY::kAxisReciprocal);
  EXPECT_EQ(recip.LinearInterpret(1.6, b), 0);
  // 1/1.6 = 0.625 lies a quarter of the way from 0.5 to 1 in 1/X, so Y = 1 + 0.25 * (2 - 1) =
  // 1.25.
  EXPECT_NEAR(b, 1.25, 1e-12);
  EXPECT_EQ(recip.Interpret(3, b), 0);
  EXPECT_NEAR(b, 2.0 / 3, 1e-12);
}

TEST(TableXYLookup, QuadraticFollowsAParabolaAndALine) {
  // Evenly spaced points of y = x^2: every three-point curve is that parabola.
  TTableXY parabola = Parsed("0,0,1,1,2,4,3,9,4,16");
  for (double a : {0.25, 0.5, 1.5, 2.5, 3.3, 3.9}) {
    double b = 0;
    EXPECT_EQ(parabola.Interpret(a, b), 0);
    EXPECT_NEAR(b, a * a, 1e-12) << a;
  }
  // Unevenly spaced points on y = 3x + 1 stay on the line.
  TTableXY line = Parsed("0,1,0.5,2.5,2,7,2.2,7.6,5,16,9,28");
  for (double a : {0.1, 0.7, 2.1, 3.0, 6.5, 8.9}) {
    double b = 0;
    EXPECT_EQ(line.Interpret(a, b), 0);
    EXPECT_NEAR(b, 3 * a + 1, 1e-9) << a;
  }
}

TEST(TableXYLookup, QuadraticFlagsFarExtrapolation) {
  // Range 4, three points: the margin is 0.1 * sqrt(3) * 4 = 0.69.
  TTableXY t = Parsed("0,0,2,2,4,4");
  double b = 0;
  // 4.5 is within the 0.69 margin, so the result is 0. At 10 the value still follows the line but
  // is flagged with 1.
  EXPECT_EQ(t.Interpret(4.5, b), 0);
  EXPECT_NEAR(b, 4.5, 1e-12);
  EXPECT_EQ(t.Interpret(10, b), 1);
  EXPECT_NEAR(b, 10, 1e-12);
  EXPECT_EQ(t.Interpret(-1, b), 1);
  EXPECT_TRUE(std::isfinite(b));
}

TEST(TableXYLookup, SortsPointsEnteredOutOfOrder) {
  TTableXY t;
  t.Add(4, 16);
  t.Add(0, 0);
  t.Add(2, 4);
  t.Add(1, 1);
  t.Add(3, 9);
  double b = 0;
  // Interpret sorts the points itself. The quadratic fit gives the parabola's 6.25, while the
  // linear chord from (2, 4) to (3, 9) gives 6.5.
  EXPECT_EQ(t.Interpret(2.5, b), 0);
  EXPECT_NEAR(b, 6.25, 1e-12);
  EXPECT_EQ(t.LinearInterpret(2.5, b), 0);
  EXPECT_NEAR(b, 6.5, 1e-12);
}

TEST(TableXYBezier, NeedsMonotonicX) {
  double t = -1;
  // The parameter is refused when the middle X equals the start or when X does not run one way.
  EXPECT_FALSE(BezierParameter(0, 0, 1, 0.5, t));
  EXPECT_FALSE(BezierParameter(0, 2, 1, 0.5, t));
  ASSERT_TRUE(BezierParameter(0, 1, 2, 0.5, t));
  // With control X values 0, 1 and 2 the quadratic Bezier's X is 2t, so X 0.5 gives t 0.25.
  EXPECT_NEAR(t, 0.25, 1e-12);
  ASSERT_TRUE(BezierParameter(2, 1, 0, 1.5, t));
  EXPECT_NEAR(t, 0.25, 1e-12);
}

}  // namespace
