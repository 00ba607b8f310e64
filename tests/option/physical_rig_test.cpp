// The option, unchanged, measures back known samples on the rig: the rig turns a sample model's moment
// into the signals the hardware would give, and the DC and AC chains must recover the model's values.
// The expected values are worked out here from the models' formulas, not taken from the rig.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "measure/run_progress.h"
#include "option/rig_control_client.h"
#include "option/rig_option_fixture.h"
#include "platform/host_object_factory.h"
#include "sweep/ramping_platform.h"

namespace {

class TPhysicalRig : public TOptionOnRig {
 protected:
  bool BringUp() {
    // The rig keeps its sample between tests (it lives as long as the CAN library): a remanent one
    // for the centring scan at zero field, then each test puts in its own.
    EXPECT_EQ(RigControl(kRigDefault), 0);
    return InstallOnRig("virtual:bring-up-rig") && IsReady() && CentreSample();
  }

  void TearDown() override {
    TOptionOnRig::TearDown();
    RigControl(kRigDefault);  // the rig outlives the test
  }
  static constexpr const char* kRigDefault = "sample ferromagnet Ms=2e-5 Hc=100 Hs=200;conditions 0 300";

  // The platform's field and temperature, as the host reports them and as the rig's sample sees them.
  void Conditions(double field, double temperature) {
    Host.Field = field;
    Host.Temperature = temperature;
    char line[96];
    std::snprintf(line, sizeof line, "conditions %.17g %.17g", field, temperature);
    ASSERT_EQ(RigControl(line), 0) << line;
  }

  // The magnet of the sweep: the host table may call it until the option is removed, after the test
  // body, so it lives as long as the fixture.
  TRampingPlatform Magnet;
  OrvxHostObject MagnetTable{};

  void Sample(const std::string& model) { ASSERT_EQ(RigControl("sample " + model), 0) << model; }

  // Runs one step as the host does, within a running sequence, and returns the points it published.
  std::vector<TRunProgress> Step(const std::string& keyword, const std::string& params) {
    const uint64_t before = LastRunProgressSerial();
    int32_t v = 1;
    Option.RunSequenceMeasurement(Host.HMeasureOf(keyword), params, v);
    EXPECT_EQ(v, 0) << keyword << " " << params << "\n" << Statuses();
    EXPECT_TRUE(PumpUntil([&] { return Host.Holdoff == 0; })) << keyword << " still holds the sequence";
    return RunProgressSince(before);
  }

  // One DC point: 2 mm at 40 Hz, 1 s averaging, autorange.
  double DcMoment() {
    const auto points = Step("ORV2AD", "0 1 0 2 40 1 1 1 1 \"A/C,0,0,0,0\"");
    EXPECT_EQ(points.size(), 1u) << Statuses();
    if (points.empty()) return NAN;
    EXPECT_TRUE(points.back().Valid) << FormatRunProgress(points.back());
    return points.back().Moment;
  }

  // One AC step (5 Oe drive, 0.5 s averaging, autorange) over the frequencies given; per frequency
  // chi' and chi'' (emu/Oe) as the option measured them.
  struct TChi {
    double Frequency, Real, Loss;
  };
  std::vector<TChi> AcChi(int method, int nulling, const std::string& frequencies) {
    char params[256];
    std::snprintf(params, sizeof params,
                  "0 1 1 0 1 %d 0 0.5 100 %d  1 1 \"Amp 5\" \"Frq %s\" \"A/C,0,0,0,0\"", method, nulling,
                  frequencies.c_str());
    std::vector<TChi> chi;
    for (const auto& p : Step("ORV2AC", params)) {
      EXPECT_TRUE(p.Valid) << FormatRunProgress(p);
      EXPECT_EQ(p.Drive, 5.0);
      chi.push_back({p.Frequency, p.Moment / p.Drive, p.Quadrature / p.Drive});
    }
    return chi;
  }

  void StartSequence() {
    Host.MacroState = 1;
    Host.Chamber = 1;  // purged and sealed: measurements are allowed
  }
};

// Curie-Weiss and a hysteresis loop (coming down from positive saturation, then back up), by hand.
double Paramagnet(double c, double theta, double h, double t) {
  return c * h / (t - theta);
}
double FerroBranch(double ms, double hc, double hs, double tc, double h, double t, bool ascending) {
  return ms * std::sqrt(1 - t / tc) * std::tanh((ascending ? h - hc : h + hc) / hs);
}

TEST_F(TPhysicalRig, DcMomentsOfAParamagnetAndBothBranchesOfAFerromagnet) {
  ASSERT_TRUE(BringUp());
  StartSequence();
  struct TCase {
    const char* Model;
    double Field, Temperature, Expected;
    double Noise = 0;  // the model's relative scatter: the tolerance grows by five times it
  };
  // Moments up to about 1e-3 emu: beyond that a 2 mm, 40 Hz oscillation rails the input at gain 1.
  const double c = 2.3e-7, theta = -1.5;
  const double ms = 4e-4, hc = 150, hs = 300, tc = 400;
  const TCase cases[] = {
      {"paramagnet C=2.3e-7 theta=-1.5", 10, 300, Paramagnet(c, theta, 10, 300)},
      {"paramagnet C=2.3e-7 theta=-1.5", -10000, 2, Paramagnet(c, theta, -10000, 2)},
      {"paramagnet C=2.3e-7 theta=-1.5", 1000, 50, Paramagnet(c, theta, 1000, 50)},
      {"paramagnet C=2.3e-7 theta=-1.5 noise=0.002 seed=5", -3000, 20, Paramagnet(c, theta, -3000, 20),
       0.002},
      // The loop in order: its model is put in once (the first line) and remembers where it has been.
      {"ferromagnet Ms=4e-4 Hc=150 Hs=300 Tc=400", 10000, 300,
       FerroBranch(ms, hc, hs, tc, 10000, 300, false)},
      {nullptr, -10, 2, FerroBranch(ms, hc, hs, tc, -10, 2, false)},
      {nullptr, -100, 100, FerroBranch(ms, hc, hs, tc, -100, 100, false)},
      {nullptr, -10000, 100, FerroBranch(ms, hc, hs, tc, -10000, 100, false)},
      {nullptr, 10, 100, FerroBranch(ms, hc, hs, tc, 10, 100, true)},
      {nullptr, 1000, 2, FerroBranch(ms, hc, hs, tc, 1000, 2, true)},
  };
  for (const TCase& k : cases) {
    if (k.Model != nullptr) {
      Conditions(k.Field, k.Temperature);
      Sample(k.Model);
    }
    Conditions(k.Field, k.Temperature);
    const double m = DcMoment();
    EXPECT_NEAR(m, k.Expected, (0.005 + 5 * k.Noise) * std::fabs(k.Expected))
        << (k.Model ? k.Model : "(the loop)") << " at " << k.Field << " Oe, " << k.Temperature << " K";
  }
}

TEST_F(TPhysicalRig, AcSusceptibilityByEveryMethodWithAndWithoutNulling) {
  ASSERT_TRUE(BringUp());
  StartSequence();
  // A relaxing sample with chi'' about a third of |chi| at these frequencies: tau = 1e-4 s, so omega tau
  // runs from 0.006 (10 Hz) to 6 (10 kHz). chi = chiinf + (chi0 - chiinf) / (1 + i omega tau).
  Sample("relaxation chi0=4e-5 chiinf=5e-6 tau0=1e-4 Ea=0 alpha=0");
  Conditions(1000, 50);
  auto expected = [](double f) {
    const double wt = 2 * M_PI * f * 1e-4;
    const double d = 3.5e-5 / (1 + wt * wt);
    return TChi{f, 5e-6 + d, d * wt};
  };
  struct TCase {
    int Method, Nulling;
    const char* Frequencies;
  };
  const TCase cases[] = {{1, 0, "10,1591.5"}, {1, 1, "10000"}, {3, 0, "1591.5"},
                         {3, 1, "10"},        {5, 0, "10000"}, {5, 1, "1591.5"}};
  for (const TCase& c : cases) {
    const auto chi = AcChi(c.Method, c.Nulling, c.Frequencies);
    ASSERT_FALSE(chi.empty()) << "method " << c.Method << Statuses();
    for (const TChi& x : chi) {
      const TChi e = expected(x.Frequency);
      const double size = std::hypot(e.Real, e.Loss);
      EXPECT_NEAR(x.Real, e.Real, 0.01 * size)
          << "chi' by method " << c.Method << ", nulling " << c.Nulling << " at " << x.Frequency << " Hz";
      EXPECT_NEAR(x.Loss, e.Loss, 0.01 * size)
          << "chi'' by method " << c.Method << ", nulling " << c.Nulling << " at " << x.Frequency << " Hz";
    }
  }
}

TEST_F(TPhysicalRig, SuperconductorShieldsFullyBelowTcAndRelaxationPeaksAtOmegaTauOne) {
  ASSERT_TRUE(BringUp());
  StartSequence();
  const double full = 0.05 / (4 * M_PI);
  Sample("superconductor V=0.05 Tc=9.2 width=0.1");
  for (const auto& [t, shielded] : {std::pair{2.0, 1.0}, std::pair{20.0, 0.0}}) {
    Conditions(10, t);
    const auto chi = AcChi(1, 0, "1000");
    ASSERT_EQ(chi.size(), 1u) << Statuses();
    EXPECT_NEAR(chi[0].Real, -full * shielded, 0.01 * full) << t << " K";
    EXPECT_NEAR(chi[0].Loss, 0.0, 0.01 * full) << t << " K";
  }

  // tau = tau0 e^(Ea/T) = 2.1539e-5 s x e^2 = 1.5915e-4 s: omega tau = 1 at 1000 Hz.
  Sample("relaxation chi0=1e-5 chiinf=1e-6 tau0=2.1539e-5 Ea=20 alpha=0.2");
  Conditions(100, 10);
  const char* grid = "10,31.62,100,316.2,1000,3162,10000";
  const auto chi = AcChi(1, 0, grid);
  ASSERT_EQ(chi.size(), 7u) << Statuses();
  size_t peak = 0;
  for (size_t k = 1; k < chi.size(); ++k)
    if (chi[k].Loss > chi[peak].Loss) peak = k;
  EXPECT_NEAR(static_cast<double>(peak), 4.0, 1.0) << "the chi'' peak at " << chi[peak].Frequency << " Hz";
  EXPECT_GT(chi[4].Loss, 0.0);
}

// The sweep's magnet: every field the option reads from it is told to the rig's sample too, as the
// bench host does whenever its platform changes.
decltype(OrvxHostObject::GetField) gMagnetField = nullptr;

int32_t FieldToRig(void* context, double* field, int32_t* status) {
  const int32_t r = gMagnetField(context, field, status);
  char line[64];
  std::snprintf(line, sizeof line, "conditions %.17g 300", *field);
  RigControl(line);
  return r;
}

TEST_F(TPhysicalRig, FieldSweepTracesBothBranchesOfTheLoop) {
  // The sweep steps are registered only where the machine switch enables them.
  SetMachineSwitch("ORVXII", "EnableMhMtDialogs", 1);
  ASSERT_TRUE(BringUp());
  StartSequence();
  Sample("ferromagnet Ms=4e-4 Hc=150 Hs=100");
  Conditions(0, 300);
  Magnet.Place(0, 300, 15, 0.25);
  ReleaseHostObject();
  MagnetTable = Magnet.Table(Host.Table());
  gMagnetField = MagnetTable.GetField;
  MagnetTable.GetField = FieldToRig;
  RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), &MagnetTable);
  ASSERT_TRUE(CreateHostObjectFor(kPlatformGlacio));

  // +1000 -> 0 -> -1000 -> 0 -> +1000 Oe at 100 Oe/s, 21 points on the span (a step of 100 Oe), swept.
  const auto points = Step("ORV2MH", "0 1 0 2 40 1 1 1 1  2 6 -1000 0 1000 100 1 21 100 0 2 0 0 1 0");
  std::vector<std::pair<double, double>> down, up;
  bool descending = true;
  for (const auto& p : points) {
    if (p.Kind != "DC" || !p.Valid) continue;
    if (descending && !down.empty() && p.Field > down.back().first + 1) descending = false;
    (descending ? down : up).emplace_back(p.Field, p.Moment);
  }
  ASSERT_GE(down.size(), 10u) << Statuses();
  ASSERT_GE(up.size(), 10u) << Statuses();
  // Where each branch crosses zero: -Hc coming down, +Hc going up.
  auto crossing = [](const std::vector<std::pair<double, double>>& branch) {
    for (size_t k = 1; k < branch.size(); ++k) {
      const auto& [h0, m0] = branch[k - 1];
      const auto& [h1, m1] = branch[k];
      if ((m0 < 0) != (m1 < 0)) return h0 + (h1 - h0) * m0 / (m0 - m1);
    }
    return std::numeric_limits<double>::quiet_NaN();
  };
  EXPECT_NEAR(crossing(down), -150, 100) << "the descending branch";
  EXPECT_NEAR(crossing(up), 150, 100) << "the ascending branch";
  // Saturated at both ends.
  EXPECT_NEAR(down.front().second, 4e-4, 4e-6);
  EXPECT_NEAR(up.back().second, 4e-4, 4e-6);
}

}  // namespace
