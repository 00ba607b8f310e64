// The rig's sample models against values worked out by hand from their formulas.
#include "can/rig/sample_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The result is returned even when parsing fails, so a refused line fails the test here but still
// yields whatever model Parse left behind.
TRigSampleModel Model(const std::string& line) {
  TRigSampleModel m;
  std::string error;
  EXPECT_TRUE(TRigSampleModel::Parse(line, m, error)) << line << ": " << error;
  return m;
}

void ExpectNear(double expected, double actual, const std::string& what) {
  // The tolerance is relative, one part in a billion of the expected value, with an absolute floor
  // of 1e-18 so that an expected zero still compares.
  EXPECT_NEAR(actual, expected, 1e-9 * std::fabs(expected) + 1e-18) << what;
}

TEST(SampleModels, ParamagnetFollowsCurieWeissWithBackground) {
  TRigSampleModel m = Model("paramagnet C=2.3e-5 theta=-1.5");
  // This is Curie–Weiss, m = C H / (T - theta): 2.3e-5 x 1000 / (300 + 1.5) gives 2.3e-2 / 301.5.
  ExpectNear(2.3e-2 / 301.5, m.Moment(1000, 300), "m at 1000 Oe, 300 K");
  ExpectNear(-2.3e-1 / 3.5, m.Moment(-10000, 2), "m at -10000 Oe, 2 K");
  // Chi takes temperature, field and frequency in that order; chi' = C / (T - theta) = 2.3e-5 /
  // 11.5, independent of the 500 Oe field.
  ExpectNear(2.3e-5 / 11.5, m.Chi(10, 500, 1000).real(), "chi' at 10 K");
  EXPECT_EQ(m.Chi(10, 500, 1000).imag(), 0.0);

  TRigSampleModel d = Model("paramagnet C=1e-4 theta=0 background=-2e-7");
  // The background adds background x H: 1e-4 x 1000 / 100 = 1e-3, plus -2e-7 x 1000 = -2e-4.
  ExpectNear(1e-4 * 1000 / 100 - 2e-4, d.Moment(1000, 100), "m with a diamagnetic background");
  ExpectNear(1e-6 - 2e-7, d.Chi(100, 1000, 10).real(), "chi' with a diamagnetic background");
}

TEST(SampleModels, FerromagnetRemembersItsBranch) {
  // Moment moves the model along its hysteresis loop, so the order of the calls below matters.
  // Descending, m = Ms tanh((H + Hc) / Hs), so at 0 Oe this is tanh(100/200); ascending, it is
  // tanh((H - Hc) / Hs).
  TRigSampleModel m = Model("ferromagnet Ms=1e-3 Hc=100 Hs=200");
  const double t05 = 0.46211715726000974;  // tanh(0.5)
  // Down from positive saturation: the moment crosses zero at -Hc.
  ExpectNear(1e-3, m.Moment(5000, 300), "saturated");
  ExpectNear(1e-3 * t05, m.Moment(0, 300), "descending at 0 Oe");
  // The slope of Ms tanh(x / Hs) is Ms / Hs x (1 - tanh²).
  ExpectNear(1e-3 / 200 * (1 - t05 * t05), m.Chi(300, 0, 100).real(), "descending slope at 0 Oe");
  ExpectNear(0.0, m.Moment(-100, 300), "descending at -Hc");
  ExpectNear(-1e-3, m.Moment(-5000, 300), "negative saturation");
  // Back up: the other branch, crossing zero at +Hc.
  ExpectNear(-1e-3 * t05, m.Moment(0, 300), "ascending at 0 Oe");
  ExpectNear(0.0, m.Moment(100, 300), "ascending at +Hc");
  EXPECT_EQ(m.Chi(300, 100, 100).imag(), 0.0);
}

TEST(SampleModels, FerromagnetTurnInsideTheLoopKeepsItsMoment) {
  TRigSampleModel m = Model("ferromagnet Ms=2e-3 Hc=100 Hs=200 Tc=100");
  // The first step saturates the sample on the descending branch so that the next step reads that
  // branch.
  m.Moment(5000, 75);
  const double kept = m.Moment(0, 75);
  ExpectNear(2e-3 * 0.5 * 0.46211715726000974, kept, "Ms halved at 3/4 of Tc");
  // A small step up: the ascending branch is still far below, so the moment stays and nothing follows.
  ExpectNear(kept, m.Moment(50, 75), "after a turn at 0 Oe");
  // While the moment is held inside the loop, the reversible part of chi' is exactly zero.
  EXPECT_EQ(m.Chi(75, 50, 100).real(), 0.0);
  EXPECT_EQ(m.Moment(50, 150), 0.0) << "above Tc";
}

TEST(SampleModels, MomentAtDoesNotMoveAlongTheLoop) {
  TRigSampleModel m = Model("ferromagnet Ms=1e-3 Hc=100 Hs=200");
  // The two steps leave the model on the ascending branch at -5000 Oe.
  m.Moment(5000, 10);
  m.Moment(-5000, 10);
  const double up = m.MomentAt(0, 10);
  ExpectNear(-1e-3 * 0.46211715726000974, up, "the turn a step up would make");
  ExpectNear(-1e-3 * std::tanh(5100.0 / 200), m.MomentAt(-5000, 10), "unchanged at the last field");
  // Equality with the later real step shows that the MomentAt call before it left the state
  // unchanged.
  ExpectNear(up, m.Moment(0, 10), "the step itself");
}

TEST(SampleModels, SuperconductorShieldsBelowTc) {
  TRigSampleModel m = Model("superconductor V=1e-3 Tc=9.2 width=0.2");
  // Full shielding is chi = -V / (4 pi); chi' = -full x 0.5 x (1 - tanh((T - Tc) / width)), so at
  // 2 K the argument is -7.2 / 0.2 = -36.
  const double full = 1e-3 / (4 * M_PI);
  ExpectNear(-full * 0.5 * (1 - std::tanh(-7.2 / 0.2)), m.Chi(2, 10, 100).real(), "chi' well below Tc");
  EXPECT_NEAR(m.Chi(2, 10, 100).real(), -full, 1e-12 * full);
  ExpectNear(-0.5 * full, m.Chi(9.2, 10, 100).real(), "chi' at Tc");
  ExpectNear(-0.25 * full, m.Chi(9.2, 10, 100).imag(), "the chi'' peak at Tc (chi = chi' - i chi'')");
  // At 9.6 K, two widths above Tc, the loss has already fallen below its peak.
  EXPECT_LT(std::fabs(m.Chi(9.6, 10, 100).imag()), std::fabs(m.Chi(9.2, 10, 100).imag()));
  // Below Tc the moment is chi' x H, about -full x 10.
  EXPECT_NEAR(m.Moment(10, 2), -full * 10, 1e-12 * full);
  EXPECT_NEAR(m.Moment(10, 20), 0.0, 1e-12 * full) << "normal above the transition";
}

TEST(SampleModels, RelaxationHasItsLossPeakAtOmegaTauOne) {
  struct TCase {
    const char* Line;
    double T, F, ChiReal, ChiLoss;
  };
  // 2 pi f tau = 1 with tau = 1 us.
  const double f1 = 1 / (2 * M_PI * 1e-6);  // omega tau = 1 for tau = 1 us
  // Cole–Cole: chi = chiinf + (chi0 - chiinf) / (1 + (i omega tau)^(1 - alpha)); at omega tau = 1
  // with alpha = 0 this gives 1e-6 + 9e-6 / 2 = 5.5e-6 and a loss of 4.5e-6.
  const TCase cases[] = {
      {"relaxation chi0=1e-5 chiinf=1e-6 tau0=1e-6 Ea=0 alpha=0", 300, f1, 5.5e-6, 4.5e-6},
      {"relaxation chi0=1e-5 chiinf=1e-6 tau0=1e-6 Ea=0 alpha=0", 300, 0, 1e-5, 0},
      // tau = tau0 e^(Ea/T) = e^2 us
      {"relaxation chi0=1e-5 chiinf=1e-6 tau0=1e-6 Ea=10 alpha=0", 5, f1 / std::exp(2.0), 5.5e-6, 4.5e-6},
      // (i)^(1/2) = (1 + i)/sqrt 2: 1/(1 + (1+i)/sqrt 2) = 0.5 - 0.20710678 i
      {"relaxation chi0=1e-5 chiinf=1e-6 tau0=1e-6 Ea=0 alpha=0.5", 300, f1, 5.5e-6, 9e-6 * 0.2071067811865},
  };
  for (const TCase& c : cases) {
    TRigSampleModel m = Model(c.Line);
    const auto chi = m.Chi(c.T, 100, c.F);
    EXPECT_NEAR(chi.real(), c.ChiReal, 1e-9 * c.ChiReal) << c.Line << " at " << c.F << " Hz";
    // Chi returns chi' - i chi'', so the loss is the negated imaginary part; the tolerance uses
    // ChiReal so the zero loss at 0 Hz still has a margin.
    EXPECT_NEAR(-chi.imag(), c.ChiLoss, 1e-9 * c.ChiReal) << c.Line << " at " << c.F << " Hz";
    // The static moment uses chi0 alone, whatever tau, temperature or alpha: 1e-5 x 200.
    ExpectNear(1e-5 * 200, m.Moment(200, c.T), "m = chi0 H");
  }
}

TEST(SampleModels, NoiseIsSeededAndRelative) {
  TRigSampleModel quiet = Model("paramagnet C=1e-5");
  // With no noise word the factor is exactly 1.
  EXPECT_EQ(quiet.NoiseFactor(), 1.0);
  TRigSampleModel a = Model("paramagnet C=1e-5 noise=0.01 seed=7");
  TRigSampleModel b = Model("paramagnet C=1e-5 noise=0.01 seed=7");
  TRigSampleModel c = Model("paramagnet C=1e-5 noise=0.01 seed=8");
  double sum = 0, squares = 0;
  bool differs = false;
  // With an rms of 0.01, the mean of 4000 draws has a standard error of about 1.6e-4, so the 0.001
  // bound below is roughly six of those.
  constexpr int kDraws = 4000;
  for (int k = 0; k < kDraws; ++k) {
    const double x = a.NoiseFactor();
    EXPECT_EQ(x, b.NoiseFactor());
    differs = differs || x != c.NoiseFactor();
    sum += x;
    squares += (x - 1) * (x - 1);
  }
  EXPECT_TRUE(differs) << "another seed gives other draws";
  EXPECT_NEAR(sum / kDraws, 1.0, 0.001);
  EXPECT_NEAR(std::sqrt(squares / kDraws), 0.01, 0.001);
}

TEST(SampleModels, BadLinesAreRefusedNamingTheWord) {
  struct TCase {
    const char* Line;
    const char* Named;
  };
  const TCase cases[] = {
      {"", "no sample model"},
      {"diamagnet C=1", "diamagnet"},
      {"paramagnet C=1e-5 Ms=3", "Ms=3"},
      {"paramagnet C=1e-5 theta", "theta"},
      {"paramagnet C=abc", "C=abc"},
      {"paramagnet C=1e-5 noise=-1", "noise"},
      {"ferromagnet Ms=1e-3 Hs=0", "Hs"},
      {"relaxation alpha=1", "alpha"},
      {"superconductor V=1 width=0", "width"},
  };
  for (const TCase& c : cases) {
    // Each case starts from a valid model, and a refused line must leave it untouched: 4e-5 x 1000
    // / 100 = 4e-4.
    TRigSampleModel m = Model("paramagnet C=4e-5");
    std::string error;
    EXPECT_FALSE(TRigSampleModel::Parse(c.Line, m, error)) << c.Line;
    // The error names the offending word; an empty line is reported as "no sample model".
    EXPECT_NE(error.find(c.Named), std::string::npos) << c.Line << ": " << error;
    ExpectNear(4e-2 / 100, m.Moment(1000, 100), "the earlier model stays");
  }
}

TEST(SampleModels, DescribeGivesALineThatParsesToTheSameModel) {
  TRigSampleModel m = Model("  ferromagnet   Hc=50 Ms=2e-3 background=-1e-8  ");
  // Describe collapses the spaces, puts the keys in a fixed order, fills in the defaults Hs=200,
  // Tc=0 and noise=0, and prints 2e-3 as 0.002.
  EXPECT_EQ(m.Describe(), "ferromagnet Ms=0.002 Hc=50 Hs=200 Tc=0 background=-1e-08 noise=0");
  TRigSampleModel again = Model(m.Describe());
  // The round trip is checked by behaviour, not by comparing the text.
  ExpectNear(m.Moment(30, 10), again.Moment(30, 10), "the same moment");
}

}  // namespace
