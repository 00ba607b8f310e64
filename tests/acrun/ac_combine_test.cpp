/*
 * Feeds hand-built points into the AC combination functions and checks each result against complex
 * numbers worked out by hand. The functions share a TACReference: calibration and three-point
 * combining fill it, and later one-point combining reads it. Tolerances are 1e-12, so the expected
 * values must match the stated arithmetic exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "measure/ac_combine.h"

namespace {

// Builds a point with only the two channels' signals, time and position set; every other field
// keeps its default.
TMeasurementData Point(TComplex ch1, TComplex ch2, double time = 0, double position = 0) {
  TMeasurementData p;
  p.fACSignal = ch1;
  p.fACSignalCh2 = ch2;
  p.fMeasureTime = time;
  p.fPosition = position;
  return p;
}

// Checks real and imaginary parts separately so a failure names the part and the quantity.
void ExpectNear(TComplex got, TComplex want, const char* what) {
  EXPECT_NEAR(got.R, want.R, 1e-12) << what;
  EXPECT_NEAR(got.I, want.I, 1e-12) << what;
}

TEST(PhaseStdDev, FromTheSignalAndItsScatter) {
  TMeasurementData p;
  p.fACSignal = {3, 4};
  p.fACSignalStdDev = {0.1, 0.2};
  // (|3|*0.2 + |4|*0.1) / 25 rad
  EXPECT_NEAR(PhaseStdDev(p), 1.0 / 25 * 180 / M_PI, 1e-12);
  // A scatter far larger than the signal gives exactly 180 degrees, not a larger angle.
  p.fACSignalStdDev = {100, 100};
  EXPECT_EQ(PhaseStdDev(p), 180);
  // With a zero signal the result comes from fMaxPickupSignal instead; 2.828 gives 2.0 degrees.
  p.fACSignal = {0, 0};
  p.fMaxPickupSignal = 2.828;
  EXPECT_NEAR(PhaseStdDev(p), 2.0, 1e-12);
}

TEST(CombineOnePoint, CalibrationPointSetsTheReferenceTheBottomPointUsesIt) {
  const TACCombineConstants k{.SensitivityK = 0.1, .CalCoilRatioR = 0.5};
  TACReference ref;
  const auto C = Point({1, 2}, {5, 1});
  const auto B = Point({3, 1}, {4, 0}, 0, 30);
  // The 0.05 in the expected reference equals SensitivityK times CalCoilRatioR here, 0.1 × 0.5.
  CombineCalibration(C, B, k, ref);
  // (C2 - C1) - 0.05 (C1 - B1) = (4, -1) - 0.05 (-2, 1)
  ExpectNear(ref.LastCalib, {4.1, -1.05}, "LastCalib");
  ExpectNear(ref.LastBackground, {1, 2}, "LastBackground");
  ASSERT_TRUE(ref.LastCalibValid);
  // Once the reference is valid, the bottom point's channel 1 less the stored background is (3 -
  // 1, 1 - 2) = (2, -1). The raw signals are copied through unchanged, fACz2 takes the position,
  // and the point becomes the last bottom point.
  const auto R = CombineOnePoint(B, k, ref);
  ExpectNear(R.fACSignal, {2, -1}, "signal less background");
  ExpectNear(R.fACcalBB, {4.1, -1.05}, "reference");
  ExpectNear(R.fACSignalT2, {3, 1}, "copies");
  ExpectNear(R.fACSignalCh2B3, {4, 0}, "channel 2 copies");
  EXPECT_EQ(R.fACz2, 30);
  EXPECT_EQ(ref.LastBottomPoint.fACSignal.R, 3);
}

TEST(CombineOnePoint, WithoutAReferenceEachVariantHasItsFormula) {
  const auto P = Point({2, 1}, {6, 4});
  TACReference ref;
  ref.ReversedCalPoint = Point({4, 3}, {-2, 0});
  struct Case {
    TACCombineConstants k;
    TComplex signal, cal;
  };
  // With no valid reference, cal and calBB are equal in every variant. For the two-point case: ((2
  // + 4)/2, (1 + 3)/2) = (3, 2) and ((6 + 2)/2, (4 - 0)/2) = (4, 2).
  const Case cases[] = {
      // (1 - K) ch1 + ch2
      {{.SensitivityK = 0.5}, {2, 1}, {7, 4.5}},
      // ch2 - ch1
      {{.SensitivityK = 0.5, .Nimb = true}, {2, 1}, {4, 3}},
      // (ch1 + rev1)/2 and (ch2 - rev2)/2
      {{.SensitivityK = 0.5, .Nimb = true, .TwoPointAC = true}, {3, 2}, {4, 2}},
  };
  for (const auto& c : cases) {
    const auto R = CombineOnePoint(P, c.k, ref);
    ExpectNear(R.fACSignal, c.signal, "signal");
    ExpectNear(R.fACcal, c.cal, "cal");
    ExpectNear(R.fACcalBB, c.cal, "calBB");
  }
}

// The two bottoms count once each and the top counts twice, all over 4, so the sample is (B1 - 2T
// + B3)/4. The last bottom ch2 (8, 2) and reversed ch2 (-2, 0) feed calBB.
TEST(CombineThreePoint, SampleSignalBackgroundAndReference) {
  const TACCombineConstants k{.SensitivityK = 0.5};
  TACReference ref;
  ref.LastBottomPoint = Point({0, 0}, {8, 2});
  ref.ReversedCalPoint = Point({0, 0}, {-2, 0});
  auto B1 = Point({5, 1}, {1, 0}, 1, 10);
  B1.fACSignalStdDev = {3, 0};
  auto T = Point({1, 1}, {2, 2}, 2, 30);
  T.fACSignalStdDev = {4, 1};
  const auto B3 = Point({7, 3}, {3, 4}, 3, 10);
  TMeasurementData R;
  ASSERT_EQ(CombineThreePoint(R, B1, B3, T, k, ref), 0);
  // (5 - 2 + 7)/4, (1 - 2 + 3)/4
  ExpectNear(R.fACSignal, {2.5, 0.5}, "sample");
  // background (2 + 5 + 7)/4, (2 + 1 + 3)/4; ch2 (4 + 1 + 3)/4, (4 + 0 + 4)/4
  ExpectNear(R.fACSignalCh2, {2, 2}, "channel 2");
  // ch2 - K sample - background
  ExpectNear(R.fACcal, {2 - 1.25 - 3.5, 2 - 0.25 - 1.5}, "cal");
  // (last bottom ch2 - reversed ch2)/2 - K sample
  ExpectNear(R.fACcalBB, {5 - 1.25, 1 - 0.25}, "calBB");
  // The scatter is 5 = √(3² + 4²) and 1 = √(0² + 1²) from B1's and T's scatters.
  ExpectNear(R.fACSignalStdDev, {5, 1}, "scatter");
  // A successful combine returns 0, marks the reference valid and stores the background for later
  // one-point combining.
  EXPECT_EQ(R.fACz2, 30);
  EXPECT_TRUE(ref.LastCalibValid);
  ExpectNear(ref.LastBackground, {3.5, 1.5}, "background");
}

TEST(CombineFivePoint, LinearDriftCancels) {
  // Background drifting linearly in time; the sample adds S at the bottom and -S at the top; the
  // calibration points sit at the centre. The top point is taken late on purpose.
  const TComplex S{0.25, -0.5}, b0{1, 2}, slope{0.3, -0.1}, X{0.05, 0};
  auto bg = [&](double t) { return CAdd(b0, CScale(slope, t)); };
  const auto C = Point(CAdd(bg(0), X), {1, 0}, 0);
  const auto B = Point(CAdd(bg(1), S), {1, 0}, 1);
  const auto T = Point(CSub(bg(4), S), {1, 0}, 4);
  const auto b = Point(CAdd(bg(2), S), {1, 0}, 2);
  // The arguments go in the order C, c, b, T, B; the times 0, 5, 2, 4, 1 leave no two points at
  // the same time.
  const auto c = Point(CAdd(bg(5), X), {1, 0}, 5);
  TACReference ref;
  ref.ReversedCalPoint = Point({0, 0}, {0, 0}, 3);
  std::vector<std::string> lines;
  TMeasurementData R;
  ASSERT_EQ(
      CombineFivePoint(R, C, c, b, T, B, {}, ref, [&lines](const std::string& l) { lines.push_back(l); }), 0);
  ExpectNear(R.fACSignal, S, "sample");
  // The bottom point moved to the reversed point's time.
  ExpectNear(ref.LastBottomPoint.fACSignal, CAdd(bg(3), S), "last bottom");
  // The logger gets exactly two lines here; the first reports the top adjustment at the top
  // point's time, 4.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("ACRawData,TopAdj,time,4,gain,0,i1,", 0), 0u) << lines[0];
}

// All five points share time 2, so the calibration times differ by zero. The call returns 1 and
// leaves the reference invalid.
TEST(CombineFivePoint, EqualCalibrationTimesGiveNoResult) {
  const auto p = Point({1, 1}, {1, 1}, 2);
  TACReference ref;
  TMeasurementData R;
  EXPECT_EQ(CombineFivePoint(R, p, p, p, p, p, {}, ref), 1);
  EXPECT_FALSE(ref.LastCalibValid);
}

TEST(MergeExtremes, TakesTheWidestRange) {
  TMeasurementData a, b;
  a.fMinTemperature = 5;
  a.fMaxTemperature = 6;
  a.fGain = 1;
  a.fACCycles = 40;
  b.fMinTemperature = 4;
  b.fMaxTemperature = 5.5;
  b.fGain = 10;
  b.fACCycles = 20;
  // Temperatures widen to the lowest minimum and highest maximum. Gain takes the larger value (10)
  // and cycles the smaller (20).
  const auto R = MergeExtremes({&a, &b});
  EXPECT_EQ(R.fMinTemperature, 4);
  EXPECT_EQ(R.fMaxTemperature, 6);
  EXPECT_EQ(R.fGain, 10);
  EXPECT_EQ(R.fACCycles, 20);
}

}  // namespace
