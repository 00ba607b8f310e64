/*
 * Computes sweep point positions under each spacing law, bounds point counts, and reads keep
 * percentages from the raw-data choice texts. SpacingPoint picks a path for each point: Magnitude
 * for one-sided ranges, SymmetricPoint for ranges from -A to A, or linear otherwise. The
 * saturating conversions keep doubles from overflowing int32.
 */
#include "seqcmd/sweep_support.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "common/number_format.h"

namespace {

// Blends linearly in the law's transformed space, then maps back; e.g. square, a=1, z=3, t=0.5:
// sqrt(1 + 0.5*(9 - 1)) = sqrt(5) ≈ 2.236.
double Magnitude(int32_t law, double a, double z, double t) {
  switch (law) {
    case kLawSquare:
      return std::sqrt(std::fabs(a * a + t * (z * z - a * a)));
    case kLawSquareRoot: {
      const double r = std::sqrt(a) + t * (std::sqrt(z) - std::sqrt(a));
      return r * r;
    }
    case kLawReciprocal:
      return 1.0 / (1.0 / a + t * (1.0 / z - 1.0 / a));
    default:  // kLawLogarithm
      return std::exp(std::log(a) + t * (std::log(z) - std::log(a)));
  }
}

// Symmetric two-sided range from -A to A; point i of n, n >= 4.
double SymmetricPoint(int32_t law, double A, int64_t i, int64_t n) {
  const bool odd = n % 2 != 0;
  const int64_t perSide = n / 2;
  // For odd n the middle point is exactly 0; e.g. n=5: perSide=2, so i=3 is 0.
  if (odd && i == perSide + 1) return 0.0;
  const bool negative = i <= perSide;
  const double sign = negative ? -1.0 : 1.0;
  const double steps = static_cast<double>(n - 1);
  const double k = static_cast<double>(i - 1);
  switch (law) {
    case kLawSquare: {
      const double u = -A * A + k * 2.0 * A * A / steps;
      return sign * std::sqrt(std::fabs(u));
    }
    case kLawSquareRoot: {
      const double u = -std::sqrt(A) + k * 2.0 * std::sqrt(A) / steps;
      return sign * u * u;
    }
    case kLawLogarithm: {
      const double u = -std::log(A) + k * 2.0 * std::log(A) / steps;
      return sign * std::exp(std::fabs(u));
    }
    // e.g. A=4, n=4: perSide=2; i=1 gives tt=0, inv=0.25, point -4; i=2 gives tt=1, inv=0.5, point
    // -2; i=3 and i=4 mirror these as 2 and 4.
    default: {  // kLawReciprocal: j counts from the outermost point of the side
      const int64_t j = negative ? i : n - i + 1;
      const double tt = perSide > 1 ? static_cast<double>(j - 1) / static_cast<double>(perSide - 1) : 0.0;
      const double inv = 1.0 / A + tt * (1.0 / std::sqrt(A) - 1.0 / A);
      return sign / inv;
    }
  }
}

}  // namespace

double SpacingPoint(int32_t law, double a, double z, int64_t i, int64_t n) {
  // A single point (n <= 1) gets t=0 and so lies at a.
  const double t = n > 1 ? static_cast<double>(i - 1) / static_cast<double>(n - 1) : 0.0;
  if (law < kLawSquare || law > kLawLogarithm) return a + t * (z - a);
  // a and z share a sign or one is zero; zero ends become 1 for reciprocal and logarithm so that
  // 1/0 and log(0) are never taken.
  if (a * z >= 0) {
    double ma = std::fabs(a);
    double mz = std::fabs(z);
    if (law == kLawReciprocal || law == kLawLogarithm) {
      if (a == 0) ma = 1;
      if (z == 0) mz = 1;
    }
    // e.g. a=0, z=-5 gives sign -1.
    const double sign = z != 0 ? (z < 0 ? -1.0 : 1.0) : (a < 0 ? -1.0 : 1.0);
    return sign * Magnitude(law, ma, mz, t);
  }
  if (std::fabs(a) == std::fabs(z) && n >= 4) {
    const double p = SymmetricPoint(law, std::fabs(a), i, n);
    // SymmetricPoint runs from -A up to A; when a is positive the list is mirrored so it still
    // starts at a.
    return a < 0 ? p : -p;
  }
  // Unequal two-sided ranges, or n < 4, are spaced linearly.
  return a + t * (z - a);
}

int32_t ClampPointCount(double p) {
  if (std::isnan(p)) return 1;
  // e.g. 2.1 gives 3 points.
  const double c = std::ceil(p);
  if (c < 1) return 1;
  if (c > kMaxSweepPoints) return kMaxSweepPoints;
  return static_cast<int32_t>(c);
}

const std::array<const char*, 7> RawDataChoices = {
    "all measurements",   "50% of measurements", "20% of measurements", "10% of measurements",
    "5% of measurements", "2% of measurements",  "1% of measurements"};

double KeepPercentOfChoice(double index) {
  // e.g. index 9.7 truncates to 9 and clamps to 6, the "1% of measurements" entry.
  const int32_t i = std::clamp(TruncSaturated(index), 0, static_cast<int32_t>(RawDataChoices.size()) - 1);
  const std::string_view text = RawDataChoices[static_cast<std::size_t>(i)];
  // The number ends at the first '%' or space; "all measurements" yields "all", which does not
  // parse, so 100 is answered.
  const std::size_t end = text.find_first_of("% ");
  double r = 0;
  if (!ParseDouble(text.substr(0, end), r) || !(r > 0) || r > 100) return 100;
  return r;
}

int32_t TruncSaturated(double v) {
  if (std::isnan(v)) return 0;
  const double t = std::trunc(v);
  // Comparing before the cast keeps out-of-range values from an undefined conversion; they
  // saturate instead.
  if (t <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (t >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(t);
}

int32_t CeilSaturated(double v) {
  // NaN is passed on unchanged so TruncSaturated maps it to 0.
  return TruncSaturated(std::isnan(v) ? v : std::ceil(v));
}
