// Copper resistivity, the image factors and the table lookups against values worked out by hand from
// their formulas (outside this code). Tolerance: 1e-12 relative unless a case says exact.
#include "config/table_xy.h"
#include "measure/corrections.h"
#include "measure_fixture.h"

namespace {

class ImageFactorsTest : public TMeasureFixture {};

TEST_F(ImageFactorsTest, CopperResistivityRatio) {
  struct TCase {
    double RRR, H, T, Ratio;
  };
  const TCase cases[] = {
      {100, 0, 300, 1.1196421113705575},       {100, 0, 400, 1.4566528324663206},
      {100, 0, 500, 1.4566528324663206},        // above 400 K: the value at 400 K
      {-150, 0, 300, 1.72760777784477e-08},     // negative RRR: absolute, times 1.543e-8
      {150, 0, 100, 0.22998331442122757},       // the curve from 100 K up
      {100, 0, 5, 0.010003687683995184},        // below Tc (16.21 K): residual resistivity
      {100, 0, 16.2, 0.010003687683995184},     // just below Tc
      {100, 0, 16.3, 0.00999647283175599},      // just above Tc: the blend starts 0.074 % lower
      {100, 0, 50, 0.04478404220627671},        // the blend between Tc and 100 K
      {100, 50000, 4.2, 0.023757372348813813},  // magnetoresistance
      {110, 90000, 77, 0.14712491772151334},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.RRR << " " << c.H << " " << c.T);
    EXPECT_TRUE(NearRel(CopperResistivityRatio(c.RRR, c.H, c.T), c.Ratio, kRel));
  }
  EXPECT_EQ(CopperResistivityRatio(100, 1000, 500), CopperResistivityRatio(100, 1000, 400));
  EXPECT_EQ(CopperResistivityRatio(-100, 1000, 20), CopperResistivityRatio(100, 1000, 20) * 1.543e-8);
}

TEST_F(ImageFactorsTest, DCImageFactor) {
  struct TCase {
    double RRR, Mean, Ratio, H, T, F;
    TComplex Factor;
  };
  const TCase cases[] = {
      {110, 600, 1, 0, 300, 40, {1.0, 0.0}},  // ratio 1: the two poles cancel
      {110, 600, 1.2, 0, 10, 40, {0.8358784157549024, 0.02043778263565377}},
      {110, 600, 0.8, 50000, 20, 93.75, {1.244040068340051, -0.038137411154875324}},
      {110, 0.05, 2, 10000, 10, 40, {0.500000000046467, 4.8201242980005875e-06}},
      {150, 0.002, 1.5, 0, 4.2, 93.75, {0.6666666666666714, 3.872226034086286e-08}},
      {110, 600, 1.2, 0, 300, 0, {1.0, 0.0}},  // no frequency
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Mean << " " << c.Ratio << " " << c.T << " " << c.F);
    CoilCal.ImageRRR = c.RRR;
    CoilCal.ImageMean = c.Mean;
    CoilCal.ImageRatio = c.Ratio;
    EXPECT_TRUE(NearRel(DCImageFactor(c.H, c.T, c.F), c.Factor, kRel));
  }
}

TEST_F(ImageFactorsTest, DCImageFactorWithoutAUsableModelIsOne) {
  CoilCal.ImageRatio = -1;
  TComplex k = DCImageFactor(1000, 10, 40);
  EXPECT_EQ(k.R, 1.0);
  EXPECT_EQ(k.I, 0.0);
  CoilCal.ImageRatio = 1.2;
  CoilCal.ImageRRR = 0;
  k = DCImageFactor(1000, 10, 40);
  EXPECT_EQ(k.R, 1.0);
  EXPECT_EQ(k.I, 0.0);
}

TEST_F(ImageFactorsTest, TableValue) {
  struct TCase {
    const char* Table;
    double X;
    bool Linear;
    double Y;
  };
  const TCase cases[] = {
      {"", 5, false, 0.0},              // empty (exact)
      {"300,2e-6", 4.2, false, 2e-6},   // one point (the single-number tau entry)
      {"10,1,300,2", 5, false, 1.0},    // below the first X: the first Y (exact)
      {"10,1,300,2", 400, true, 2.0},   // above the last X: the last Y (exact)
      {"300,2,10,1", 5, false, 1.0},    // points given out of order
      {"10,1,300,2", 155, false, 1.5},  // inside: the interpolation
      {"10,1,300,2", 155, true, 1.5},
      {"0,0,1,3,2,6,4,12", 3, true, 9.0},  // straight line through the neighbours
      {"0,0,1,3,2,6,4,12", 0.5, false, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Table << " at " << c.X << (c.Linear ? " linear" : ""));
    TTableXY t;
    t.Parse(c.Table);
    EXPECT_TRUE(NearRel(TableValue(t, c.X, c.Linear), c.Y, kRel));
  }
}

// The Tx1 temperatures 10, 100, 300 K; Tc1 and Tc2 straight between 10 and 300 K; omega = 2 pi 1000.
TEST_F(ImageFactorsTest, TauPhaseInterpolated) {
  CoilCal.Tx1Table.Parse("10,0,100,0,300,0");
  CoilCal.Tc1Table.Parse("10,1e-6,300,2e-6");
  CoilCal.Tc2Table.Parse("10,-1e-6,300,-1.5e-6");
  const double w = 2 * M_PI * 1000;
  struct TCase {
    double T, Phase;
  };
  const TCase cases[] = {
      {50, 0.013866108799715858},   // between 10 and 100 K
      {100, 0.015490988235026742},  // at a table temperature: the lower point with weight 1
      {299.5, 0.021973960079205178}, {5, 0.012566205251467151},   // below the first: its term alone
      {10, 0.012566205251467151},    {300, 0.02199020812893996},  // none above: the last one's term
      {400, 0.02199020812893996},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.T);
    EXPECT_TRUE(NearRel(TauPhaseInterpolated(c.T, w), c.Phase, kRel));
  }
  CoilCal.Tx1Table.Clear();
  EXPECT_EQ(TauPhaseInterpolated(50, w), 0.0) << "no Tx1 table: no term";
}

// A coil with a winding model (Tp1 set); tables as a coil file gives them.
class ACImageFactorTest : public ImageFactorsTest {
 protected:
  void SetUp() override {
    ImageFactorsTest::SetUp();
    CoilCal.Tp1 = 1.2e-5;
    CoilCal.CoilRRR = 100;
    CoilCal.ChamberRRR = 150;
  }
};

TEST_F(ACImageFactorTest, WithTheInterpolatedTauPhase) {
  CoilCal.TauCorrection = 6;  // & 3 = 2
  CoilCal.Tx1Table.Parse("300,0");
  CoilCal.Tc1Table.Parse("300,1.49765597228469e-6");
  CoilCal.Tc2Table.Parse("300,-1.5031659164146e-6");
  struct TCase {
    double H, T, F, DebugT;
    TComplex Factor;
  };
  const TCase cases[] = {
      {0, 300, 1000, -1, {7.140381258155406, -6.796013743557136}},
      {0, 4.2, 1000, -1, {0.998993774597805, -0.09132221555994151}},
      {20000, 4.2, 100, -1, {1.1809448427401412, -1.5711564467055148}},
      {90000, 50, 9999, -1, {0.9970988130079774, 0.10513412436068265}},
      {0, 300, 1000, 4.2, {0.998993774597805, -0.09132221555994151}},  // DEBUG TEMPERATURE replaces T
      {0, 300, 0, -1, {1.0, 0.0}},                                     // no frequency (exact)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.H << " " << c.T << " " << c.F << " " << c.DebugT);
    gSettings.DebugTemperature = c.DebugT;
    EXPECT_TRUE(NearRel(ACImageFactor(c.H, c.T, c.F), c.Factor, kRel));
  }
}

TEST_F(ACImageFactorTest, WithTheTauTablePhase) {
  CoilCal.TauCorrection = 1;
  CoilCal.Tx1Table.Parse("4,1e-5,300,2e-5");
  CoilCal.Tc1Table.Parse("10,1e-6,300,2e-6");
  CoilCal.Tc2Table.Parse("10,-1e-6,300,-1.5e-6");
  struct TCase {
    double H, T, F;
    TComplex Factor;
  };
  const TCase cases[] = {
      {0, 300, 1000, {7.217983428263863, -6.826860410133056}},
      {0, 4.2, 1000, {1.0003712788718602, -0.09779472667914306}},
      {20000, 150, 100, {13.728737010454743, -3.387311768919658}},
      {5000, 2, 10, {6.847875191827817, -6.667545925789579}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.H << " " << c.T << " " << c.F);
    EXPECT_TRUE(NearRel(ACImageFactor(c.H, c.T, c.F), c.Factor, kRel));
  }
}

TEST_F(ACImageFactorTest, IsOneWithoutAModelOrWithAnUnusableOne) {
  for (double* term : {&CoilCal.Tp1, &CoilCal.Tp2, &CoilCal.Ti1, &CoilCal.Ti2}) {
    const double kept = *term;
    *term = 0;
    const TComplex k = ACImageFactor(0, 10, 1000);
    EXPECT_EQ(k.R, 1.0);
    EXPECT_EQ(k.I, 0.0);
    *term = kept;
  }
  CoilCal.ChamberRRR = 0;  // no copper can have that
  const TComplex k = ACImageFactor(1000, 10, 1000);
  EXPECT_EQ(k.R, 1.0);
  EXPECT_EQ(k.I, 0.0);
}

}  // namespace
