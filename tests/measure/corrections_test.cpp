// The elementary factors, the real corrections and the unset-aware helpers against values worked out
// by hand from their formulas (outside this code). Tolerance: 1e-12 relative unless a case says exact.
#include "measure/corrections.h"

#include "common/unset.h"
#include "measure_fixture.h"

namespace {

// Short name for the unset marker, so the case tables stay aligned.
constexpr double U = UnsetValue;

class CorrectionsTest : public TMeasureFixture {};

TEST_F(CorrectionsTest, UnsetAwareHelpersAreExact) {
  struct TCase {
    double A, B, Average, Min, Max;
  };
  // An unset side yields the other value, and two unset values yield unset. Order does not matter:
  // (-3, 0) and (0, -3) both average to -1.5, with minimum -3 and maximum 0.
  const TCase cases[] = {
      {2, 4, 3, 2, 4}, {4, 2, 3, 2, 4}, {U, 4, 4, 4, 4},      {2, U, 2, 2, 2},
      {U, U, U, U, U}, {5, 5, 5, 5, 5}, {-3, 0, -1.5, -3, 0}, {0, -3, -1.5, -3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.A << " " << c.B);
    EXPECT_EQ(Average2(c.A, c.B), c.Average);
    EXPECT_EQ(Min2(c.A, c.B), c.Min);
    EXPECT_EQ(Max2(c.A, c.B), c.Max);
  }
}

TEST_F(CorrectionsTest, ToPolarKeepsPhasesBetweenMinus90And270) {
  struct TCase {
    TComplex Z;
    double Magnitude, Phase;
  };
  // The range puts the branch cut at -90. So (-1, -0.0001) comes out just above 180 instead of
  // near -180, and (-2, -2) gives 225 rather than -135, while (1, -1) stays at -45. That first
  // point's magnitude is sqrt(1 + 1e-8), about 1.000000005.
  const TCase cases[] = {
      {{0, -1}, 1, -90},                                 // exact
      {{0, 2}, 2, 90},                                   // exact
      {{-1, -0.0001}, 1.000000005, 180.00572957793221},  // just above 180, not near -180
      {{-1, 0}, 1, 180},
      {{3, 4}, 5, 53.13010235415598},
      {{-1, 1}, 1.4142135623730951, 135},
      {{1, -1}, 1.4142135623730951, -45},
      {{-2, -2}, 2.8284271247461903, 225},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Z.R << " " << c.Z.I);
    // Seeded with -1, so an output that ToPolar leaves untouched cannot pass by chance.
    double m = -1, p = -1;
    ToPolar(c.Z, m, p);
    EXPECT_TRUE(NearRel(m, c.Magnitude, kRel));
    EXPECT_TRUE(NearRel(p, c.Phase, kRel));
  }
  // Zero gives zeros; an unset part leaves both outputs as they were.
  double m = 7, p = 7;
  ToPolar({0, 0}, m, p);
  EXPECT_EQ(m, 0.0);
  EXPECT_EQ(p, 0.0);
  for (TComplex z : {TComplex{U, 1}, TComplex{1, U}}) {
    m = 7, p = 8;
    ToPolar(z, m, p);
    EXPECT_EQ(m, 7.0);
    EXPECT_EQ(p, 8.0);
  }
}

TEST_F(CorrectionsTest, ChebyshevT) {
  struct TCase {
    int32_t N;
    double X, T;
  };
  // Order 2 at 0.3 is 2·0.09 − 1 = −0.82, and order 3 at −0.4 is 4·(−0.064) − 3·(−0.4) = 0.944. A
  // negative order gives 1, as order 0 does.
  const TCase cases[] = {
      {0, 0.3, 1.0},   // exact
      {-2, 0.7, 1.0},  // exact
      {1, 0.3, 0.3},   // exact
      {2, 0.3, -0.8200000000000001},
      {3, -0.4, 0.944},
      {5, 0.6825, -0.5763832615734376},
      {7, 0.25, -0.98046875},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.N);
    EXPECT_TRUE(NearRel(ChebyshevT(c.N, c.X), c.T, kRel));
  }
}

TEST_F(CorrectionsTest, PoleFactor) {
  struct TCase {
    int32_t N;
    double Fc, F;
    TComplex Start, Factor;
  };
  // The first case is 1/(1 + 0.5i) = (1 − 0.5i)/1.25 = 0.8 − 0.4i. At f = fc with n = 2, the start
  // (2, 1) is divided by (1 + i)² = 2i, giving 0.5 − i. With n = −1 the start is multiplied
  // instead, giving 1 + 0.5i. For fc ≤ 0 the ratio is 1e6/1e8 = 0.01, giving (1 − 0.01i)/1.0001.
  const TCase cases[] = {
      {1, 100, 50, {1, 0}, {0.8, -0.4}},
      {2, 100, 100, {2, 1}, {0.5, -1.0}},
      {-1, 10, 5, {1, 0}, {1.0, 0.5}},
      {0, 10, 5, {3, -2}, {3.0, -2.0}},                                   // n = 0: the start itself, exact
      {1, 0, 1e6, {1, 0}, {0.9999000099990001, -0.009999000099990002}},   // fc <= 0 stands for 1e8
      {1, -5, 2e6, {1, 0}, {0.9996001599360256, -0.019992003198720514}},  // likewise
      {-3, 250, 40, {0.5, 0.25}, {0.34262400000000004, 0.468752}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.N << " " << c.Fc << " " << c.F);
    EXPECT_TRUE(NearRel(PoleFactor(c.N, c.Fc, c.F, c.Start), c.Factor, kRel));
  }
}

TEST_F(CorrectionsTest, DelayFactors) {
  struct TCase {
    double Tau, F;
    TComplex Factor;
  };
  // Each factor is the unit phasor at angle −2π·f·τ. For example, 1e-5 s at 1000 Hz gives −0.0628
  // rad, cos 0.99803 and sin −0.06279. A negative delay turns the sign of the imaginary part, and
  // zero delay gives exactly 1.
  const TCase cases[] = {
      {2e-4, 40, {0.9987369566060175, -0.05024431817976955}},
      {1e-5, 1000, {0.9980267284282716, -0.06279051952931337}},
      {0, 100, {1.0, 0.0}},
      {3.5e-6, 12345, {0.9633748829320258, -0.2681582274249767}},
      {-1e-4, 300, {0.9822872507286887, 0.1873813145857246}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Tau << " " << c.F);
    EXPECT_TRUE(NearRel(DelayFactor(c.Tau, c.F), c.Factor, kRel));
    // The coil delay factor is expected to match the plain delay factor in every case.
    EXPECT_TRUE(NearRel(CoilDelayFactor(c.Tau, c.F), c.Factor, kRel));
  }
}

TEST_F(CorrectionsTest, BoardFactor) {
  struct TCase {
    double Gain, Roll, Delay;
    TComplex Start;
    double F;
    TComplex Factor;
  };
  const TCase cases[] = {
      {1, 1e8, 0, {1, 0}, 40, {0.99999999999984, -3.9978867258764876e-07}},  // the module's defaults
      {1.02, 5000, 2e-6, {1, 0}, 40, {1.019930493929473, -0.008672151635357415}},
      {1.02, 5000, 2e-6, {1, 0}, 1000, {0.9782269174010477, -0.20846273877280574}},
      {0.98, 0, 1e-5, {2, 0.5}, 10000, {1.8736125397171568, -0.7558280295130806}},  // roll 0: 1e8
      {1.1, -1, 0, {1, 0}, 500, {1.0999999999725145, -5.497094247943625e-06}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Gain << " " << c.Roll << " " << c.F);
    TORVXCalibration mod;
    mod.SystemGain = c.Gain;
    mod.SystemRoll = c.Roll;
    mod.SystemDelay = c.Delay;
    // Checked twice: once with the calibration passed in, and once through the overload that reads
    // the installed ModCal.
    EXPECT_TRUE(NearRel(BoardFactor(mod, c.Start, c.F), c.Factor, kRel));
    ModCal = mod;
    EXPECT_TRUE(NearRel(BoardFactor(c.Start, c.F), c.Factor, kRel)) << "the installed module calibration";
  }
}

TEST_F(CorrectionsTest, ResonanceCorrection) {
  struct TCase {
    double Resonance, Armature, Magnet, F, Factor;
  };
  // The factor is held within 0.02 of 1. The window around the 5 Hz resonance (4.6 to 5.2 in these
  // cases) gives exactly 0.98, and swapping the masses pushes the 2.5 Hz case to the +0.02 limit.
  // Zero frequency gives 1.
  const TCase cases[] = {
      {5, 28, 8800, 40, 0.9967779288123647},
      {5, 28, 8800, 5.5, 0.981724814982631},
      {5, 28, 8800, 4.5, 1.0135215701237688},
      {5, 28, 8800, 2.5, 1.001057242108443},
      {5, 28, 8800, 5, 0.98},    // at resonance: held below it, then clamped (exact)
      {5, 28, 8800, 5.2, 0.98},  // inside the window (exact)
      {5, 28, 8800, 4.6, 0.98},  // inside the window (exact)
      {5, 8800, 28, 2.5, 1.02},  // clamped at +0.02 (exact)
      {0, 28, 8800, 40, 0.9968282736746715},
      {5, 28, 8800, 0, 1.0},  // no frequency: no correction (exact)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Resonance << " " << c.Armature << " " << c.F);
    TMotorCalibration motor;
    motor.Resonance = c.Resonance;
    motor.MassArmature = c.Armature;
    motor.MassMagnet = c.Magnet;
    // The amplitude argument differs between the two calls (1.7 and 0.0), but the expected factor
    // is the same.
    EXPECT_TRUE(NearRel(ResonanceCorrection(motor, c.F, 1.7), c.Factor, kRel));
    MotorCal = motor;
    EXPECT_TRUE(NearRel(ResonanceCorrection(c.F, 0.0), c.Factor, kRel)) << "the amplitude does not matter";
  }
}

TEST_F(CorrectionsTest, SignalCorrectionIsTheAmplitudeTableOrOne) {
  struct TCase {
    const char* Table;
    double A, Y;
  };
  // The real part is read from the table at |a| along a straight line, so "0,0.9,4,1.1" at 1 gives
  // 0.9 + 0.2·1/4 = 0.95. An empty table or a failed lookup gives 1.
  const TCase cases[] = {
      {"", 1.0, 1.0},                   // empty table: 1 (exact)
      {"0,1,100,1", 2.0, 1.0},          // the coil file's default (exact)
      {"0,0.9,4,1.1", 1.0, 0.95},       // two points: a straight line
      {"0,0.9,4,1.1", -1.0, 0.95},      // at |a|
      {"0,0.9,4,1.1", 4.0, 1.1},        // a stored X (exact)
      {"0,1,1,1.1,2,1.2", 0.5, 1.05},   // three points on a line
      {"0,1,1,1.1,2,1.2", 100.0, 1.0},  // far outside the table: the lookup fails, 1 (exact)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Table << " at " << c.A);
    // SignalCorrection reads the installed coil calibration, so each case first parses its table
    // into CoilCal.
    CoilCal.AmplitudeCorrection.Parse(c.Table);
    const TComplex k = SignalCorrection(c.A);
    EXPECT_TRUE(NearRel(k.R, c.Y, kRel));
    // Every case expects a purely real factor.
    EXPECT_EQ(k.I, 0.0);
  }
}

TEST_F(CorrectionsTest, ShrinkageFactor) {
  struct TCase {
    double Shrinkage, T, Factor;
  };
  // With shrinkage set, the factor falls below 1 under 300 K, and further as the temperature
  // drops. Zero shrinkage, 300 K and above, 0 K and an unset temperature all give 1.
  const TCase cases[] = {
      {0, 10, 1.0},   // no shrinkage (exact)
      {5, 300, 1.0},  // at or above 300 K (exact)
      {5, 301, 1.0},
      {5, 0, 1.0},
      {5, UnsetValue, 1.0},
      {5, 10, 0.9537468442495949},
      {5, 150, 0.9677016108672061},
      {5, 299, 0.9997636554014029},
      {0.35, 77, 0.9969065015196859},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Shrinkage << " " << c.T);
    CoilCal.Shrinkage = c.Shrinkage;
    const double f = ShrinkageFactor(c.T);
    // Cases expecting 1 are compared exactly, and the others to the relative tolerance.
    if (c.Factor == 1.0) {
      EXPECT_EQ(f, 1.0);
    } else {
      EXPECT_TRUE(NearRel(f, c.Factor, kRel));
    }
  }
}

}  // namespace
