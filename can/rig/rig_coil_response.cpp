/*
 * Computes how strongly a point sample on the coil axis couples into the pick-up coils. It sums
 * the flux of every turn of the main and correction windings, tabulates that once on a 0.02 mm
 * grid over ±80 mm and normalises it. The DC case is then taken as the first harmonic of a
 * sinusoidal oscillation read from the table. RigCoilFactor picks the case by mode.
 */
#include "can/rig/rig_coil_response.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kPitch = 0.000117;         // m
constexpr double kInnerRadius = 0.0046355;  // m
constexpr double kMainHalfGap = 0.00995;    // m
constexpr double kCorrHalfGap = 0.0103;     // m
constexpr int kMainTurnsAxial = 120, kMainLayers = 13;
constexpr int kCorrTurnsAxial = 7, kCorrLayers = 50;
constexpr double kReach = 80;   // mm: beyond it the response is taken as 0
constexpr double kGrid = 0.02;  // mm between two tabulated points
constexpr int kHarmonicSteps = 64;

// Flux through a loop of radius r at axial distance d from a unit dipole (up to a constant factor).
double Loop(double d, double r) {
  // Computes r² / (2 q^1.5) with q = r² + d², the on-axis dipole flux shape, in metres.
  const double q = r * r + d * d;
  return r * r / (2 * q * std::sqrt(q));
}

double Response(double z) {
  const double zm = 0.001 * z;
  double sum = 0;
  // For the main windings, layer j sits at the inner radius plus (j − 0.5) pitches. The turn
  // offsets of i − 60.5 pitches run from −59.5 to +59.5, centred on each coil. The pair at
  // ±kMainHalfGap is subtracted, being counter-wound.
  for (int j = 1; j <= kMainLayers; ++j) {
    const double r = kInnerRadius + kPitch * (j - 0.5);
    for (int i = 1; i <= kMainTurnsAxial; ++i) {
      const double c = kPitch * (i - 60.5);
      sum += Loop(zm - (c + kMainHalfGap), r) - Loop(zm - (c - kMainHalfGap), r);
    }
  }
  for (int j = 1; j <= kCorrLayers; ++j) {
    const double r = kInnerRadius + kPitch * (j - 0.5);
    for (int i = 1; i <= kCorrTurnsAxial; ++i) {
      // Offsets of i − 4 pitches run from −3 to +3 around each correction coil. The whole pair is
      // subtracted from the sum because it is wound the other way.
      const double c = kPitch * (i - 4);
      sum -= Loop(zm - (c + kCorrHalfGap), r) - Loop(zm - (c - kCorrHalfGap), r);
    }
  }
  return sum;
}

// The response is tabulated once (the module reads it at every result) and normalised.
struct TTable {
  std::vector<double> Values;
  double DcNorm = 1;
  TTable() {
    // For example, 2 × 80 / 0.02 + 1 gives 8001 points, where point k stands for z = −80 + 0.02·k
    // mm.
    const int n = static_cast<int>(2 * kReach / kGrid) + 1;
    Values.resize(static_cast<size_t>(n));
    double largest = 0;
    for (int k = 0; k < n; ++k) {
      Values[static_cast<size_t>(k)] = Response(-kReach + k * kGrid);
      largest = std::max(largest, std::fabs(Values[static_cast<size_t>(k)]));
    }
    // Scales the AC table so that its largest magnitude is 1.
    for (double& v : Values) v /= largest;
    double dc = 0;
    // DcNorm is the largest first harmonic of a 1 mm oscillation over ±30 mm in 0.05 mm steps, so
    // the DC factor of that oscillation peaks at magnitude 1.
    for (double z = -30; z <= 30; z += 0.05) dc = std::max(dc, std::fabs(Harmonic(z, 1.0)));
    DcNorm = dc > 0 ? dc : 1;
  }
  double At(double z) const {
    const double p = (z + kReach) / kGrid;
    // Outside the tabulated reach the factor is 0. Otherwise it interpolates linearly between grid
    // points; for example, z = 10.01 gives p = 4500.5, so k is 4500 and f is 0.5.
    if (p <= 0 || p >= static_cast<double>(Values.size() - 1)) return 0;
    const auto k = static_cast<size_t>(p);
    const double f = p - static_cast<double>(k);
    return Values[k] * (1 - f) + Values[k + 1] * f;
  }
  double Harmonic(double z, double amplitude) const {
    double sum = 0;
    for (int k = 1; k <= kHarmonicSteps; ++k) {
      // Samples one period at 64 phases and sums the sine times the response at the displaced
      // position, which gives the sine component without a scale factor.
      const double s = std::sin(2 * std::numbers::pi * k / kHarmonicSteps);
      sum += s * At(z + amplitude * s);
    }
    return sum;
  }
};

const TTable& Table() {
  // Built once on first use; C++ makes the initialisation of a function-local static thread-safe.
  static const TTable table;
  return table;
}

}  // namespace

double RigCoilFactor(int mode, double z, double amplitude) {
  const TTable& t = Table();
  // Mode 1 is the AC response at z. Any other mode gives the normalised DC harmonic.
  if (mode == 1) return t.At(z);
  return t.Harmonic(z, amplitude) / t.DcNorm;
}
