#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "config/coil_config.h"
#include "locate/scan_fit.h"
#include "lockin/coil_model.h"

namespace {

class TScanFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoilCal = TCoilCalibration{};
    LoadIdealWaveforms(CoilCal);
  }
  static std::vector<double> Grid(double from, double to, double step) {
    std::vector<double> x;
    for (double v = from; v <= to + 1e-9; v += step) x.push_back(v);
    return x;
  }
};

// An ideal response of a sample placed at a known centre, with an amplitude and an offset: the fit
// finds the centre to within the fine step, the amplitude, and shifts the readings by the offset.
TEST_F(TScanFitTest, IdealResponseGivesItsCentre) {
  struct TCase {
    int32_t Kind;
    double Centre, Amplitude, Offset;
  };
  for (const TCase c :
       {TCase{2, 21.37, 3e-4, 1e-5}, TCase{3, 17.0, -2e-3, 0}, TCase{3, 30.43, 5e-5, -2e-6}}) {
    const std::vector<double> x = Grid(0, 45, 0.5);
    const int32_t mode = c.Kind == 2 ? 1 : 2;
    std::vector<double> y;
    for (const double p : x) y.push_back(c.Amplitude * SimulateSignal(mode, p - c.Centre) + c.Offset);
    const TScanFit fit = FitScanCenter(x, c.Kind, y, 5.0, {});
    EXPECT_EQ(fit.State, kFitGood) << c.Centre;
    EXPECT_NEAR(fit.Center, c.Centre, 0.01);
    EXPECT_NEAR(fit.Amplitude, c.Amplitude, std::fabs(c.Amplitude) * 1e-3);
    EXPECT_GT(fit.Quality, 0.9999);
    ASSERT_EQ(fit.Curve.size(), x.size());
    for (size_t k = 0; k < x.size(); k += 10) EXPECT_NEAR(y[k], fit.Curve[k], std::fabs(c.Amplitude) * 1e-3);
  }
}

TEST_F(TScanFitTest, TooFewPointsGiveNoCentre) {
  std::vector<double> x{1, 2, 3, 4}, y{1, 2, 3, 4};
  const TScanFit fit = FitScanCenter(x, 3, y, 7.5, {});
  EXPECT_EQ(fit.State, kFitTooFew);
  EXPECT_EQ(fit.Center, 7.5);
}

// Constant readings (an empty holder) or all points at one position: no division by zero, quality 0,
// a failed fit that keeps the estimate, the readings shifted by their mean.
TEST_F(TScanFitTest, ConstantReadingsOrOnePositionFailWithoutDividingByZero) {
  std::vector<double> x = Grid(0, 45, 0.5), y(x.size(), 0.25);
  TScanFit fit = FitScanCenter(x, 3, y, 5.0, {});
  EXPECT_EQ(fit.State, kFitFailed);
  EXPECT_EQ(fit.Quality, 0.0);
  EXPECT_EQ(fit.Center, 5.0);
  EXPECT_EQ(y.front(), 0.0);
  std::vector<double> same(10, 12.0), r{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  fit = FitScanCenter(same, 3, r, 5.0, {});
  EXPECT_EQ(fit.State, kFitFailed);
  EXPECT_FALSE(std::isnan(fit.Quality));
}

// A sample beyond the scanned range: the best candidate sits on the interval's edge (worked out
// independently: quality 0.9962 at 15 mm for this logistic response), so the fit says "outside".
TEST_F(TScanFitTest, BestCentreOnTheEdgeIsOutside) {
  const auto f = [](double z) { return 1 / (1 + std::exp(-z / 4)); };
  std::vector<double> x = Grid(0, 10, 0.5), y;
  for (const double p : x) y.push_back(f(p - 40));
  const TScanFit fit = FitScanCenter(x, f, y, 5.0, {});
  EXPECT_EQ(fit.State, kFitOutside);
  EXPECT_NEAR(fit.Quality, 0.996199827123349, 1e-9);
  EXPECT_EQ(fit.Center, 5.0);
}

}  // namespace
