// Point counts, point positions and the spacing laws of the two sweep commands.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "seqcmd/hysteresis_field_cmd.h"
#include "seqcmd/hysteresis_tempr_cmd.h"
#include "seqcmd/sweep_support.h"
#include "seqcmd_fixture.h"

namespace {

using TSweepTest = TSeqCmdTest;

TEST(SpacingLawTest, PointsOfEachLaw) {
  struct TCase {
    int32_t law;
    double a, z;
    std::vector<double> points;
  };
  const double r = std::sqrt(12.5e6);  // 3535.53...
  const TCase cases[] = {
      {kLawLinear, -1, 1, {-1, 0, 1}},
      {kLawContinuous, 10, 0, {10, 5, 0}},
      {kLawSquare, -5000, 5000, {-5000, -r, 0, r, 5000}},
      {kLawSquare, 0, 10, {0, std::sqrt(50.0), 10}},
      {kLawSquareRoot, 0, 100, {0, 25, 100}},
      {kLawSquareRoot, -100, 0, {-100, -25, 0}},
      {kLawReciprocal, 1, 4, {1, 4.0 / 3, 2, 4}},
      {kLawLogarithm, 300, 3, {300, 30, 3}},
      {kLawLogarithm, -10, -1000, {-10, -100, -1000}},
      // A zero end counts as magnitude 1 for these two, and the points keep the sign of the other end.
      {kLawLogarithm, 300, 0, {300, std::sqrt(300.0), 1}},
      {kLawReciprocal, 0, -2, {-1, -4.0 / 3, -2}},
      // Symmetric two-sided ranges.
      {kLawSquareRoot, -100, 100, {-100, -100.0 / 9, 100.0 / 9, 100}},
      {kLawReciprocal, -10000, 10000, {-10000, -100, 100, 10000}},
      {kLawReciprocal, -10000, 10000, {-10000, -100, 0, 100, 10000}},
      {kLawLogarithm, -10000, 10000, {-10000, -100, 0, 100, 10000}},
      {kLawLogarithm, 10000, -10000, {10000, 100, 0, -100, -10000}},
      // Other two-sided ranges run linearly from end to end.
      {kLawSquare, -100, 300, {-100, 100, 300}},
      {kLawSquare, -5, 5, {-5, 0, 5}},  // fewer than four points
      // Laws outside 0..5 are linear.
      {9, 0, 8, {0, 4, 8}},
  };
  for (const auto& c : cases) {
    const int64_t n = static_cast<int64_t>(c.points.size());
    for (int64_t i = 1; i <= n; ++i) {
      EXPECT_NEAR(SpacingPoint(c.law, c.a, c.z, i, n), c.points[static_cast<std::size_t>(i - 1)],
                  1e-9 * std::max(1.0, std::fabs(c.points[static_cast<std::size_t>(i - 1)])))
          << "law " << c.law << " from " << c.a << " to " << c.z << " point " << i << " of " << n;
    }
  }
  EXPECT_EQ(SpacingPoint(kLawSquare, 7, 9, 1, 1), 7);
}

TEST_F(TSweepTest, FieldDefaults) {
  THysteresisFieldCmd mh;
  const int32_t n = mh.GetNumFields();
  EXPECT_EQ(n, 61);
  EXPECT_EQ(mh.HysQuadCount, 25);
  EXPECT_EQ(mh.HysHoIx(), 13);
  EXPECT_EQ(mh.KeepRatio, 100);
  ASSERT_EQ(mh.HysEndFieldN, 4);
  EXPECT_EQ(mh.HysEndFields[0], 0);
  EXPECT_EQ(mh.HysEndFields[1], 5000);
  EXPECT_EQ(mh.HysEndFields[2], -5000);
  EXPECT_EQ(mh.HysEndFields[3], 5000);
  EXPECT_EQ(mh.GetFieldFromIx(1, n), 0);
  EXPECT_NEAR(mh.GetFieldFromIx(2, n), 5000.0 / 12, 1e-9);
  EXPECT_EQ(mh.GetFieldFromIx(13, n), 5000);
  EXPECT_EQ(mh.GetFieldFromIx(37, n), -5000);
  EXPECT_EQ(mh.GetFieldFromIx(61, n), 5000);
  EXPECT_FALSE(mh.HysTimedContraint);
}

TEST_F(TSweepTest, TemperatureDefaultsAndLaws) {
  THysteresisTemprCmd mt;
  const int32_t n = mt.GetNumFields();
  ASSERT_EQ(n, 25);
  EXPECT_EQ(mt.HysEndFieldN, 2);
  EXPECT_EQ(mt.HysEndFields[0], 300);
  EXPECT_EQ(mt.HysEndFields[1], 1.9);
  for (int32_t i = 1; i <= n; ++i)
    EXPECT_NEAR(mt.GetFieldFromIx(i, n), 300 + (i - 1) * (1.9 - 300) / 24, 1e-9);
  mt.EndTempr = 3;
  mt.MeasureType = kLawLogarithm;
  mt.TemprCount = 3;
  ASSERT_EQ(mt.GetNumFields(), 3);
  EXPECT_NEAR(mt.GetFieldFromIx(2, 3), 30, 1e-9);
  mt.MeasureType = 8;
  EXPECT_EQ(mt.GetFieldFromIx(2, 3), 300);
  EXPECT_EQ(mt.GetFieldFromIx(3, 3), 3);
  // By increment: |300 - 3| / 33 + 1 = 10.
  mt.MeasureType = 1;
  mt.CountChecked = 0;
  mt.TemprIncrement = -33;
  EXPECT_EQ(mt.GetNumFields(), 10);
}

TEST_F(TSweepTest, TimedCountsAndTheirConstraint) {
  THysteresisFieldCmd mh;
  mh.HysStart = 1;
  mh.HysEnd = 2;  // one quadrant from HysHo to HysHMax
  mh.MeasureType = 0;
  mh.GetNumFields();
  EXPECT_EQ(mh.HysQuadCount, 1001);  // 10000 Oe at 10 Oe/s, one point a second
  EXPECT_FALSE(mh.HysTimedContraint);
  mh.KeepIndex = 2;  // "20% of measurements"
  mh.GetNumFields();
  EXPECT_EQ(mh.KeepRatio, 20);
  EXPECT_EQ(mh.HysQuadCount, 201);
  mh.KeepIndex = 99;  // past the list: the last choice
  mh.GetNumFields();
  EXPECT_EQ(mh.KeepRatio, 1);
  mh.KeepIndex = -4;  // before the list: the first
  mh.GetNumFields();
  EXPECT_EQ(mh.KeepRatio, 100);

  // A planned count above the timed one is cut while sweeping, and the flag says so...
  mh.MeasureType = 1;
  mh.FieldCount = 5000;
  mh.GetNumFields();
  EXPECT_EQ(mh.HysQuadCount, 1001);
  EXPECT_TRUE(mh.HysTimedContraint);
  // ...only for as long as it is true.
  mh.FieldCount = 25;
  mh.GetNumFields();
  EXPECT_FALSE(mh.HysTimedContraint);
  // Stepping is not timed.
  mh.FieldCount = 5000;
  mh.StepMode = 1;
  mh.GetNumFields();
  EXPECT_EQ(mh.HysQuadCount, 5000);
  EXPECT_FALSE(mh.HysTimedContraint);

  // The temperature command cuts whatever the mode.
  THysteresisTemprCmd mt;
  mt.StepMode = 0;
  mt.SweepRate = 60;  // one kelvin a second
  mt.StartTempr = 10;
  mt.EndTempr = 20;
  mt.TemprCount = 50;
  EXPECT_EQ(mt.GetNumFields(), 11);
  EXPECT_TRUE(mt.HysTimedContraint);
  mt.TemprCount = 5;
  EXPECT_EQ(mt.GetNumFields(), 5);
  EXPECT_FALSE(mt.HysTimedContraint);
}

TEST_F(TSweepTest, DegenerateSweepsStayBoundedAndEnd) {
  // A loop that never ends here is caught by the test's time-out.
  THysteresisFieldCmd mh;
  // Zero rate, zero duration or zero increment make the counts infinite or undefined.
  struct TCase {
    double rate, duration, increment, count, checked;
  };
  const TCase cases[] = {{0, 1, 50, 25, 1},    {10, 0, 50, 25, 1},           {10, 1, 0, 25, 0},
                         {10, 1, 50, 1e12, 1}, {10, 1, 50, std::nan(""), 1}, {-10, -1, -50, 25, 0}};
  for (const auto& c : cases) {
    mh.SweepRate = c.rate;
    mh.Duration = c.duration;
    mh.FieldIncrement = c.increment;
    mh.FieldCount = c.count;
    mh.CountChecked = c.checked;
    const int32_t n = mh.GetNumFields();
    EXPECT_GE(n, 1);
    EXPECT_GE(mh.HysQuadCount, 1);
    EXPECT_LE(mh.HysQuadCount, kMaxSweepPoints);
    EXPECT_LE(n, 4 * kMaxSweepPoints);
    for (int32_t ix : {1, 2, n / 2, n}) {
      const double f = mh.GetFieldFromIx(ix, n);
      EXPECT_TRUE(f >= mh.HysHMin && f <= mh.HysHMax) << f;
    }
  }
  // A scale of fewer than two points, which used to loop for ever.
  for (int32_t q : {0, 1}) {
    mh.HysQuadCount = q;
    EXPECT_EQ(mh.GetFieldFromIx(5, 10), 0);
  }
  // A start and end beyond the known positions are clamped, never written past the turning points.
  mh.HysStart = -7;
  mh.HysEnd = 40;
  mh.SweepRate = 10;
  mh.Duration = 1;
  mh.FieldCount = 25;
  mh.CountChecked = 1;
  const int32_t n = mh.GetNumFields();
  EXPECT_LE(mh.HysEndFieldN, 8);
  EXPECT_EQ(n, 4 * 25 - 13 - 2);  // clamped to positions 1..8: seven quadrants from HysHo
}

// The two helpers the walk below borrows from the class, pinned by hand: positions are truncated and
// clamped to 1 <= s <= e <= 8, and a position names its turning point by p mod 4 (0 HysHMin,
// 1 HysHo, 2 HysHMax, 3 HysHo), negative positions included.
TEST_F(TSweepTest, SweepPositionsAndTheirFieldsByHand) {
  struct TPositions {
    double start, end;
    int32_t s, e;
  };
  const TPositions positions[] = {{1, 6, 1, 6}, {2.9, 4.7, 2, 4}, {0, 3, 1, 3},      {-7, 40, 1, 8},
                                  {5, 3, 5, 5}, {9, 12, 8, 8},    {-0.5, 0.5, 1, 1}, {8, 8, 8, 8}};
  for (const auto& p : positions) {
    THysteresisFieldCmd c;
    c.HysStart = p.start;
    c.HysEnd = p.end;
    int32_t s = -1;
    int32_t e = -1;
    c.SweepPositions(s, e);
    EXPECT_EQ(s, p.s) << p.start << ".." << p.end;
    EXPECT_EQ(e, p.e) << p.start << ".." << p.end;
  }
  THysteresisFieldCmd c;
  c.HysHMin = -300;
  c.HysHo = 7;
  c.HysHMax = 900;
  const std::pair<int32_t, double> fields[] = {{0, -300}, {1, 7},  {2, 900},  {3, 7},  {4, -300}, {6, 900},
                                               {8, -300}, {-1, 7}, {-2, 900}, {-3, 7}, {-4, -300}};
  for (const auto& [p, field] : fields) EXPECT_EQ(c.FieldOfPosition(p), field) << "position " << p;
}

// Whole sweeps worked out by hand on a five-point scale over -5000..5000 Oe: linear -5000, -2500, 0,
// 2500, 5000; square law -5000, -3535.53, 0, 3535.53, 5000 (equal steps of the signed square). A
// HysHo of 1000 Oe lies between scale points 3 and 4 and is a point only where the sweep starts or
// ends.
TEST_F(TSweepTest, SmallSweepsWorkedByHand) {
  const double r = std::sqrt(12.5e6);
  struct TCase {
    int32_t law;
    double ho;
    int32_t start, end;
    std::vector<double> fields;
  };
  const TCase cases[] = {
      {kLawLinear, 0, 1, 6, {0, 2500, 5000, 2500, 0, -2500, -5000, -2500, 0, 2500, 5000}},
      {kLawLinear, 0, 2, 4, {5000, 2500, 0, -2500, -5000}},
      {kLawLinear, 0, 3, 5, {0, -2500, -5000, -2500, 0}},
      {kLawLinear, 0, 5, 8, {0, 2500, 5000, 2500, 0, -2500, -5000}},
      {kLawLinear, 0, 4, 4, {-5000}},
      {kLawLinear, 1000, 1, 3, {1000, 2500, 5000, 2500, 1000}},
      {kLawLinear, 1000, 1, 5, {1000, 2500, 5000, 2500, 0, -2500, -5000, -2500, 0, 1000}},
      {kLawLinear, 1000, 3, 4, {1000, 0, -2500, -5000}},
      {kLawSquare, 0, 2, 4, {5000, r, 0, -r, -5000}},
  };
  for (const auto& c : cases) {
    THysteresisFieldCmd cmd;
    cmd.MeasureType = c.law;
    cmd.HysHo = c.ho;
    cmd.HysStart = c.start;
    cmd.HysEnd = c.end;
    cmd.SweepRate = 10;
    cmd.Duration = 1;
    cmd.CountChecked = 1;
    cmd.FieldCount = 5;
    const int32_t n = cmd.GetNumFields();
    std::vector<double> got;
    for (int32_t ix = 1; ix <= n; ++ix) got.push_back(cmd.GetFieldFromIx(ix, n));
    ASSERT_EQ(got.size(), c.fields.size())
        << "law " << c.law << " Ho " << c.ho << " " << c.start << ".." << c.end;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i], c.fields[i], 1e-6)
          << "law " << c.law << " Ho " << c.ho << " " << c.start << ".." << c.end << " point " << i + 1;
    }
  }
}

// An independent walk over the index scale: start, then every scale point up to each turning point,
// with HysHo a point only where the sweep starts or ends. It takes the positions and their fields from
// the class; the hand-worked tests above pin both.
std::vector<double> WalkFields(const THysteresisFieldCmd& c) {
  int32_t s = 0;
  int32_t e = 0;
  c.SweepPositions(s, e);
  const int32_t q = c.HysQuadCount;
  const double ho = c.HysHoIx();
  auto index = [&](int32_t p) {
    const int32_t m = ((p % 4) + 4) % 4;
    return m == 0 ? 1.0 : (m == 2 ? static_cast<double>(q) : ho);
  };
  auto field = [&](double ix) {
    if (ix == ho && ix != std::floor(ix)) return c.HysHo;
    return SpacingPoint(c.MeasureType, c.HysHMin, c.HysHMax, static_cast<int64_t>(ix), q);
  };
  std::vector<double> targets = {index(s)};
  for (int32_t i = s + 1; i <= e; ++i) {
    const int32_t m = i % 4;
    if ((m == 1 || m == 3) && i != e) continue;
    targets.push_back(index(i));
  }
  std::vector<double> out = {s == e ? c.FieldOfPosition(s) : field(targets[0])};
  for (std::size_t k = 1; k < targets.size(); ++k) {
    const double u = targets[k - 1];
    const double v = targets[k];
    if (v > u) {
      for (double x = std::floor(u) + 1; x < v; ++x) out.push_back(field(x));
    } else {
      for (double x = std::ceil(u) - 1; x > v; --x) out.push_back(field(x));
    }
    out.push_back(field(v));
  }
  return out;
}

TEST_F(TSweepTest, QuadrantTableMatchesAWalkOfTheScale) {
  struct TScale {
    double ho;  // 0 falls on scale point 13 of 25; 200 falls between 13 and 14
    int32_t law;
  };
  for (const TScale sc : {TScale{0, kLawLinear}, TScale{200, kLawLinear}, TScale{-1234, kLawLinear},
                          TScale{200, kLawSquare}, TScale{0, kLawSquareRoot}}) {
    for (int32_t s = 1; s <= 8; ++s) {
      for (int32_t e = s; e <= 8; ++e) {
        THysteresisFieldCmd c;
        c.HysHo = sc.ho;
        c.MeasureType = sc.law;
        c.HysStart = s;
        c.HysEnd = e;
        const int32_t n = c.GetNumFields();
        const std::vector<double> walk = WalkFields(c);
        ASSERT_EQ(n, static_cast<int32_t>(walk.size()))
            << "Ho " << sc.ho << " law " << sc.law << " positions " << s << ".." << e;
        for (int32_t ix = 1; ix <= n; ++ix) {
          ASSERT_NEAR(c.GetFieldFromIx(ix, n), walk[static_cast<std::size_t>(ix - 1)], 1e-6)
              << "Ho " << sc.ho << " law " << sc.law << " positions " << s << ".." << e << " point " << ix;
        }
      }
    }
  }
}

TEST_F(TSweepTest, IndexOfAFieldInvertsTheScale) {
  struct TRange {
    int32_t law;
    double min, max;
  };
  const TRange ranges[] = {
      {kLawContinuous, -5000, 5000}, {kLawLinear, 100, 7000},       {kLawSquare, 100, 5000},
      {kLawSquare, -5000, -100},     {kLawSquareRoot, 0, 5000},     {kLawReciprocal, 10, 5000},
      {kLawReciprocal, 0, 5000},     {kLawLogarithm, -5000, -10},   {kLawSquare, -5000, 5000},
      {kLawSquareRoot, -5000, 5000}, {kLawReciprocal, -5000, 5000}, {kLawLogarithm, -5000, 5000},
  };
  for (const auto& r : ranges) {
    for (int32_t q : {9, 10}) {
      THysteresisFieldCmd c;
      c.MeasureType = r.law;
      c.HysHMin = r.min;
      c.HysHMax = r.max;
      c.HysQuadCount = q;
      for (int32_t f = 1; f <= q; ++f) {
        const double h = SpacingPoint(r.law, r.min, r.max, f, q);
        EXPECT_NEAR(c.GetIxFromField(h), f, 1e-9)
            << "law " << r.law << " " << r.min << ".." << r.max << " Q " << q;
      }
      // Zero on a symmetric range sits in the middle of the scale.
      if (r.min == -r.max && (r.law == kLawSquare || r.law == kLawSquareRoot)) {
        EXPECT_NEAR(c.GetIxFromField(0), (q + 1) / 2.0, 1e-9);
      }
    }
  }
  THysteresisFieldCmd small;
  const std::pair<int32_t, std::vector<double>> tiny[] = {{1, {1, 1, 1}}, {2, {1, 1.5, 2}}, {3, {1, 2, 3}}};
  for (const auto& [q, want] : tiny) {
    small.HysQuadCount = q;
    EXPECT_EQ(small.GetIxFromField(-5000), want[0]);
    EXPECT_EQ(small.GetIxFromField(17), want[1]);
    EXPECT_EQ(small.GetIxFromField(5000), want[2]);
  }
  small.HysQuadCount = 9;
  small.MeasureType = 6;
  EXPECT_EQ(small.GetIxFromField(0), 1);
  small.MeasureType = 1;
  small.HysHMax = small.HysHMin;
  EXPECT_EQ(small.GetIxFromField(0), 1);
}

TEST_F(TSweepTest, ScaleOfTwoAndThreePoints) {
  THysteresisFieldCmd c;
  c.HysStart = 4;  // HysHMin
  c.HysEnd = 6;    // up to HysHMax and back... to position 6 = HysHMax
  c.FieldCount = 3;
  const int32_t n = c.GetNumFields();
  ASSERT_EQ(c.HysQuadCount, 3);
  std::vector<double> got;
  for (int32_t i = 1; i <= n; ++i) got.push_back(c.GetFieldFromIx(i, n));
  EXPECT_EQ(got, (std::vector<double>{-5000, 0, 5000}));
  c.FieldCount = 2;
  const int32_t n2 = c.GetNumFields();
  got.clear();
  for (int32_t i = 1; i <= n2; ++i) got.push_back(c.GetFieldFromIx(i, n2));
  EXPECT_EQ(got, (std::vector<double>{-5000, 5000}));
}

TEST_F(TSweepTest, SweepPointsPreview) {
  TSequenceCmd* mh = CreateSeqCmd(kClassHysField, nullptr);
  int32_t n = 0;
  std::vector<double> values;
  ASSERT_TRUE(SweepPoints(mh, n, values));
  EXPECT_EQ(n, 61);
  ASSERT_EQ(values.size(), 61u);
  EXPECT_NEAR(values[1], 5000.0 / 12, 1e-9);
  TSequenceCmd* mt = CreateSeqCmd(kClassHysTempr, nullptr);
  ASSERT_TRUE(SweepPoints(mt, n, values));
  EXPECT_EQ(values.front(), 300);
  EXPECT_EQ(values.back(), 1.9);
  EXPECT_FALSE(SweepPoints(CreateSeqCmd(kClassDC, nullptr), n, values));
  EXPECT_FALSE(SweepPoints(nullptr, n, values));
}

}  // namespace
