/*
 * Computes the coil set's on-axis pick-up response by summing single-loop fields over every turn,
 * and builds the AC and DC scan profiles from it on a fixed grid. LoadIdealWaveforms fills
 * ScanTableAC first, because the DC profile reads it back; SimulateSignal reads the global CoilCal
 * tables.
 */
#include "lockin/coil_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "config/coil_config.h"

namespace {

constexpr double kPitch = 0.000117;         // m
constexpr double kInnerRadius = 0.0046355;  // m
constexpr double kMainHalfGap = 0.00995;    // m, centre of each main coil
constexpr double kCorrHalfGap = 0.0103;     // m, centre of each correction coil
constexpr int kMainTurnsAxial = 120, kMainLayers = 13;
constexpr int kCorrTurnsAxial = 7, kCorrLayers = 50;
constexpr int kHarmonicSteps = 128;
constexpr double kDcNormalisation = 1.00012;

// Field on the axis of a loop of radius r at axial distance d, per unit current (without mu0).
double Loop(double d, double r) {
  // Gives r²/(2(r²+d²)^1.5); at d = 0 this is 1/(2r).
  const double q = r * r + d * d;
  return r * r / (2 * q * std::sqrt(q));
}

}  // namespace

double CoilResponse(double z) {
  const double zm = 0.001 * z;
  double sum = 0;
  for (int j = 1; j <= kMainLayers; ++j) {
    // Each layer sits half a pitch beyond the previous layers' wire.
    const double r = kInnerRadius + kPitch * (j - 0.5);
    for (int i = 1; i <= kMainTurnsAxial; ++i) {
      // Offsets run from -59.5 to 59.5 pitches about each coil's centre; the coil at -gap is
      // subtracted, so the pair is counter-wound.
      const double c = kPitch * (i - 60.5);
      sum += Loop(zm - (c + kMainHalfGap), r) - Loop(zm - (c - kMainHalfGap), r);
    }
  }
  for (int j = 1; j <= kCorrLayers; ++j) {
    const double r = kInnerRadius + kPitch * (j - 0.5);
    for (int i = 1; i <= kCorrTurnsAxial; ++i) {
      // Offsets -3 to 3 pitches; subtracting the whole pair winds it against the main coils.
      const double c = kPitch * (i - 4);
      sum -= Loop(zm - (c + kCorrHalfGap), r) - Loop(zm - (c - kCorrHalfGap), r);
    }
  }
  return sum;
}

std::vector<double> IdealProfileGrid() {
  std::vector<double> grid;
  grid.reserve(163);
  grid.push_back(-60);
  // 161 points from -40 to 40 at 0.5 mm, plus the two outer ends.
  for (int k = 0; k <= 160; ++k) grid.push_back(-40 + 0.5 * k);
  grid.push_back(60);
  return grid;
}

void LoadIdealWaveforms(TCoilCalibration& coil) {
  const std::vector<double> grid = IdealProfileGrid();
  std::vector<double> y(grid.size());
  double largest = 0;
  for (size_t k = 0; k < grid.size(); ++k) {
    y[k] = CoilResponse(grid[k]);
    largest = std::max(largest, std::fabs(y[k]));
  }
  coil.ScanTableAC.Clear();
  // All-zero responses give an all-zero profile instead of dividing by zero.
  for (size_t k = 0; k < grid.size(); ++k) coil.ScanTableAC.Add(grid[k], largest > 0 ? y[k] / largest : 0);
  coil.ScanTableAC.Validate();

  double sines[kHarmonicSteps];
  // One period in 128 steps; the last step is sin(2π), essentially zero.
  for (int k = 1; k <= kHarmonicSteps; ++k)
    sines[k - 1] = std::sin(2 * std::numbers::pi * k / kHarmonicSteps);
  largest = 0;
  for (size_t n = 0; n < grid.size(); ++n) {
    double sum = 0;
    for (const double s : sines) {
      double v = 0;
      // Displacing each position by s (1 mm amplitude) and weighting by s projects the AC profile
      // on the oscillation's first harmonic.
      coil.ScanTableAC.Interpret(grid[n] + s, v);
      sum += s * v;
    }
    y[n] = sum;
    largest = std::max(largest, std::fabs(sum));
  }
  coil.ScanTableDC.Clear();
  for (size_t n = 0; n < grid.size(); ++n)
    coil.ScanTableDC.Add(grid[n], largest > 0 ? y[n] / (kDcNormalisation * largest) : 0);
  coil.ScanTableDC.Validate();
}

double SimulateSignal(int32_t MeasureMode, double z) {
  double v = 0;
  (MeasureMode == 1 ? CoilCal.ScanTableAC : CoilCal.ScanTableDC).Interpret(z, v);
  return v;
}
