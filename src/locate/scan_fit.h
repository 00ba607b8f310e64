#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The centre of a centring scan: the readings against position are fitted, over a grid of candidate
// centres, with amplitude × (the coil's ideal response of a point sample) + offset.

// Fit states, best first.
enum : int32_t {
  kFitGood = 0,      // quality at least MARGINAL CHI SQUARE
  kFitMarginal = 1,  // quality at least FAILURE CHI SQUARE
  kFitFailed = 2,    // quality below FAILURE CHI SQUARE
  kFitOutside = 3,   // the best centre lies on the edge of the search interval
  kFitTooFew = 4,    // fewer than 5 points
};

struct TScanFit {
  int32_t State = kFitTooFew;
  double Center = 0;     // mm; the starting estimate unless the state is good or marginal
  double Amplitude = 0;  // of the fitted ideal response
  double Offset = 0;
  double Quality = 0;         // squared correlation, 0..1
  std::vector<double> Curve;  // amplitude × model at each point (good or marginal fits)
};

// The quality thresholds (the settings' chi-square limits).
struct TFitLimits {
  double Marginal = 0.5;
  double Failure = 0.2;
};

// The normalised response at displacement z (mm) from the coil centre.
using TResponse = std::function<double(double z)>;

// Fits `readings` (shifted in place by the fitted offset, or by their mean when the fit fails) at
// `positions`. Candidates step 1 mm over [min - 5, max + 5], then 0.01 mm over the best ± 15 mm within it.
// Constant readings or a constant model give a candidate the quality 0.
TScanFit FitScanCenter(std::span<const double> positions, const TResponse& response,
                       std::span<double> readings, double estimate, const TFitLimits& limits);

// The same with the coil's ideal profile of a scan kind (2 AC, 3 DC).
TScanFit FitScanCenter(std::span<const double> positions, int32_t kind, std::span<double> readings,
                       double estimate, const TFitLimits& limits);
