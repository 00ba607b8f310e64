#include "locate/scan_fit.h"

#include <algorithm>
#include <cmath>

#include "lockin/coil_model.h"

namespace {

constexpr int32_t kMinPoints = 5;
constexpr double kMargin = 5.0;      // mm beyond the scanned positions
constexpr double kCoarseStep = 1.0;  // mm
constexpr double kFineHalfWidth = 15.0;
constexpr double kFineStep = 0.01;

struct TCandidate {
  double Center = 0, Amplitude = 0, Offset = 0, Quality = -1;
};

// Linear least squares of the readings on the model at centre c.
TCandidate Evaluate(std::span<const double> x, std::span<const double> y, const TResponse& response, double c,
                    std::vector<double>& model) {
  const size_t n = x.size();
  double sm = 0, sy = 0;
  for (size_t k = 0; k < n; ++k) {
    model[k] = response(x[k] - c);
    sm += model[k];
    sy += y[k];
  }
  const double mm = sm / static_cast<double>(n), my = sy / static_cast<double>(n);
  double sxx = 0, syy = 0, sxy = 0;
  for (size_t k = 0; k < n; ++k) {
    const double dm = model[k] - mm, dy = y[k] - my;
    sxx += dm * dm;
    syy += dy * dy;
    sxy += dm * dy;
  }
  TCandidate t;
  t.Center = c;
  if (!(sxx > 0) || !(syy > 0)) {
    t.Quality = 0;
    t.Offset = my;
    return t;
  }
  t.Amplitude = sxy / sxx;
  t.Offset = my - t.Amplitude * mm;
  t.Quality = sxy * sxy / (sxx * syy);
  return t;
}

TCandidate Search(std::span<const double> x, std::span<const double> y, const TResponse& response,
                  double from, double to, double step, std::vector<double>& model) {
  TCandidate best;
  const auto count = static_cast<int64_t>(std::floor((to - from) / step + 1e-9));
  for (int64_t i = 0; i <= count; ++i) {
    const TCandidate t = Evaluate(x, y, response, from + static_cast<double>(i) * step, model);
    if (t.Quality > best.Quality) best = t;
  }
  return best;
}

}  // namespace

TScanFit FitScanCenter(std::span<const double> positions, const TResponse& response,
                       std::span<double> readings, double estimate, const TFitLimits& limits) {
  TScanFit fit;
  fit.Center = estimate;
  const size_t n = std::min(positions.size(), readings.size());
  if (n < static_cast<size_t>(kMinPoints)) {
    fit.State = kFitTooFew;
    return fit;
  }
  std::span<const double> x = positions.first(n);
  std::span<double> y = readings.first(n);
  const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
  const double from = *lo - kMargin, to = *hi + kMargin;
  std::vector<double> model(n);
  const TCandidate coarse = Search(x, y, response, from, to, kCoarseStep, model);
  const double fineFrom = std::max(from, coarse.Center - kFineHalfWidth);
  const double fineTo = std::min(to, coarse.Center + kFineHalfWidth);
  const TCandidate best = Search(x, y, response, fineFrom, fineTo, kFineStep, model);
  fit.Quality = std::max(0.0, best.Quality);
  // A best centre on the edge of the interval means the true one lies beyond what the scan covered.
  const bool inside = best.Center > from + 0.5 * kFineStep && best.Center < to - 0.5 * kFineStep;
  if (inside && fit.Quality >= limits.Failure) {
    fit.State = fit.Quality >= limits.Marginal ? kFitGood : kFitMarginal;
    fit.Center = best.Center;
    fit.Amplitude = best.Amplitude;
    fit.Offset = best.Offset;
    fit.Curve.resize(n);
    for (size_t k = 0; k < n; ++k) {
      fit.Curve[k] = best.Amplitude * response(x[k] - best.Center);
      y[k] -= best.Offset;
    }
    return fit;
  }
  fit.State = fit.Quality >= limits.Failure ? kFitOutside : kFitFailed;
  double mean = 0;
  for (const double v : y) mean += v;
  mean /= static_cast<double>(n);
  for (double& v : y) v -= mean;
  fit.Offset = mean;
  return fit;
}

TScanFit FitScanCenter(std::span<const double> positions, int32_t kind, std::span<double> readings,
                       double estimate, const TFitLimits& limits) {
  // The fine pass evaluates the profile some million times: it is sampled once, densely, over the
  // profile's range and interpolated linearly between samples (the profile changes on a mm scale, so
  // the error at 1 µm spacing is far below the readings' noise). Beyond the range the profile itself.
  const int32_t mode = kind == 2 ? 1 : 2;
  constexpr double kFrom = -60.0, kTo = 60.0, kStep = 0.001;
  const auto count = static_cast<size_t>(std::lround((kTo - kFrom) / kStep)) + 1;
  std::vector<double> dense(count);
  for (size_t i = 0; i < count; ++i) dense[i] = SimulateSignal(mode, kFrom + kStep * static_cast<double>(i));
  const TResponse response = [&dense, mode, count](double z) {
    if (!(z >= kFrom && z <= kTo)) return SimulateSignal(mode, z);
    const double u = (z - kFrom) / kStep;
    const auto i = std::min(static_cast<size_t>(u), count - 2);
    const double t = u - static_cast<double>(i);
    return dense[i] + t * (dense[i + 1] - dense[i]);
  };
  return FitScanCenter(positions, response, readings, estimate, limits);
}
