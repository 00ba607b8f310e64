// The simulated module: the coil model's profiles and the readings of the sample model, against
// values worked out independently from the model's formulas.
#include <cmath>

#include "config/coil_config.h"
#include "locate/sample_position.h"
#include "lockin/coil_model.h"
#include "lockin_fixture.h"

namespace {

TEST(SimulatedSignal, MatchesTheSampleModel) {
  struct TCase {
    const char* Name;
    TSimulationInputs In;
    double I1, Q1, I2, Q2;
  };
  const TCase cases[] = {
      // 300 K, no field: h is raised to 100 Oe; DC phase 85 degrees, in-phase positive.
      {"dc 300K 0Oe",
       {.MeasureType = 2, .Temperature = 300, .Field = 0},
       2.4879973655831067e-05,
       0.0002843794001774736,
       0,
       0},
      {"dc -1000Oe flips",
       {.MeasureType = 2, .Temperature = 300, .Field = -1000},
       -0.000213785096158948,
       -0.0024435748306476397,
       0,
       0},
      {"dc no temperature is 300K",
       {.MeasureType = 2, .Temperature = 0, .Field = 0},
       2.4879973655831067e-05,
       0.0002843794001774736,
       0,
       0},
      // AC point 2: channel 1 = -0.8 x, channel 2 = 1.2 x the base signal (drive/250, -90.1 degrees).
      {"ac point 2",
       {.MeasureType = 1, .PointType = 2, .Drive = 10, .Temperature = 300, .Field = 1000},
       1.3699620684329456e-07,
       7.849296491304929e-05,
       -2.054943102649418e-07,
       -0.00011773944736957391},
      {"ac point 1 cold",
       {.MeasureType = 1, .PointType = 1, .Drive = 5, .Temperature = 10, .Field = 20000},
       -7.972105898329774e-07,
       -0.0004567675580072752,
       -2.125894906221273e-06,
       -0.001218046821352734},
      // A point type outside 1..7 is the plain signal, nothing on channel 2.
      {"ac point 9",
       {.MeasureType = 1, .PointType = 9, .Drive = 10, .Temperature = 300, .Field = 1000},
       -1.7124525855411819e-07,
       -9.81162061413116e-05,
       0,
       0},
  };
  for (const TCase& c : cases) {
    const TSimulatedSignal s = ComputeSimulatedSignal(c.In);
    EXPECT_NEAR(s.I1, c.I1, 1e-12 * std::fabs(c.I1) + 1e-20) << c.Name;
    EXPECT_NEAR(s.Q1, c.Q1, 1e-12 * std::fabs(c.Q1) + 1e-20) << c.Name;
    EXPECT_NEAR(s.I2, c.I2, 1e-12 * std::fabs(c.I2) + 1e-20) << c.Name;
    EXPECT_NEAR(s.Q2, c.Q2, 1e-12 * std::fabs(c.Q2) + 1e-20) << c.Name;
  }
}

TEST(SimulatedSignal, NoiseShrinksWithGainAndAGainOfZeroCountsAsOne) {
  const double base = 2.4879973655831067e-05;
  TSimulationInputs in{.MeasureType = 2, .Temperature = 300, .Field = 0, .Gain = 10, .Rho = 0.9};
  EXPECT_NEAR(ComputeSimulatedSignal(in).I1, base * (1 + 0.4 * 0.0001), 1e-18);
  in.Gain = 0;
  EXPECT_NEAR(ComputeSimulatedSignal(in).I1, base * (1 + 0.4 * 0.001), 1e-18);
}

TEST(CoilModel, ProfilesOnTheGridFromTheCoilGeometry) {
  TCoilCalibration coil;
  LoadIdealWaveforms(coil);
  ASSERT_EQ(coil.ScanTableAC.n, 163);
  ASSERT_EQ(coil.ScanTableDC.n, 163);
  const std::pair<double, double> ac[] = {{-60, -0.0010694514948367258},
                                          {-40, -0.00685016359951955},
                                          {-10, -0.9945669730344568},
                                          {-5, -0.8451129979202192},
                                          {0, 0.0},
                                          {9.5, 0.9964704498485746},
                                          {60, 0.0010694514948367273}};
  for (const auto& [x, y] : ac) {
    double v = 1e9;
    coil.ScanTableAC.Interpret(x, v);
    EXPECT_NEAR(v, y, 1e-9) << x;
  }
  double largestAc = 0, largestDc = 0;
  for (int32_t k = 1; k <= 163; ++k) {
    largestAc = std::max(largestAc, std::fabs(coil.ScanTableAC.P[k].Y));
    largestDc = std::max(largestDc, std::fabs(coil.ScanTableDC.P[k].Y));
  }
  EXPECT_DOUBLE_EQ(largestAc, 1.0);
  EXPECT_NEAR(largestDc, 1 / 1.00012, 1e-12);
  // The AC profile is odd about the centre, its first harmonic even.
  for (const double x : {3.0, 9.5, 20.0}) {
    double a = 0, b = 0;
    coil.ScanTableDC.Interpret(x, a);
    coil.ScanTableDC.Interpret(-x, b);
    EXPECT_NEAR(a, b, 1e-9) << x;
  }
}

using TSimulatedReadResults = TLockinFixture;

TEST_F(TSimulatedReadResults, RequestInTheRawRecordGivesTheModelsReading) {
  TORVXModule& m = Open(kSimCan | kSimOrvx);
  SetSimulationRandom([] { return 0.5; });
  m.SetAveragingTime(0, 2, 0, 1000);
  // No host: 300 K and no field.
  TORVXDataBlock r;
  TRawMeasureResults raw;
  raw.measureType = 2;
  ASSERT_EQ(m.ReadResults(r, raw), 0);
  EXPECT_FLOAT_EQ(r.InPhaseVoltage, 2.4879973655831067e-05f);
  EXPECT_FLOAT_EQ(r.QuadVoltage, 0.0002843794001774736f);
  EXPECT_EQ(r.numSamples, 2000);
  EXPECT_EQ(r.measureStatus, 2);
  EXPECT_EQ(r.measureGain, 0.0);  // no gain written yet: the simulated value as it stands
  EXPECT_NEAR(raw.maxSig, 0.00028546568, 1e-10);
  EXPECT_EQ(raw.null_status, 5);
  // With the sample on a simulated scan, the reading follows the coil profile at its position.
  TCoilCalibration saved = CoilCal;
  LoadIdealWaveforms(CoilCal);
  CoilCal.SampleOffset = UnsetValue;
  SimScanPosition = 10.0;  // z = 10 - (25 - 15) = 0: the centre of the odd AC profile
  CenterPosition = 15.0;
  ScanInProgress = true;
  raw.measureType = 1;
  raw.drive = 10;
  ASSERT_EQ(m.ReadResults(r, raw), 0);
  EXPECT_NEAR(r.QuadVoltage, 0.0, 1e-12);
  SimScanPosition = kNoSimScan;
  ScanInProgress = false;
  CoilCal = saved;
  EXPECT_TRUE(Lib.Calls().empty());
}

}  // namespace
