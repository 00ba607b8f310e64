#pragma once
#include <array>
#include <cstdint>

// What the two sweep commands share: the spacing laws of their point lists, the keep ratios of the
// raw-data choices, and the bounds that keep point counts finite.

// Spacing laws, by the sweep command's MeasureType.
enum : int32_t {
  kLawContinuous = 0,  // timed points; spaced linearly
  kLawLinear = 1,
  kLawSquare = 2,
  kLawSquareRoot = 3,
  kLawReciprocal = 4,
  kLawLogarithm = 5,
};

// Point i of n (1-based) on the way from a to z under `law`, t = (i - 1)/(n - 1) (0 when n <= 1).
//  - Linear (0, 1) and any law outside 0..5: a + t(z - a).
//  - Laws 2..5 when a and z are not of opposite signs: the law works on |a| and |z| (for the reciprocal
//    and logarithm a zero a counts as 1, a zero z as -1) and the point takes the sign of the non-zero end
//    (z, or a when z is 0; positive when both are 0).
//  - Laws 2..5 on a symmetric two-sided range (-A .. A, either direction) with n >= 4: points symmetric
//    about zero, n/2 per side (odd n: 0 in the middle); square and square root in equal steps of the
//    signed square / signed root, logarithm in equal steps of the signed log, reciprocal in equal steps of
//    1/|x| from 1/A (outermost) to 1/sqrt(A) (innermost) on each side.
//  - Laws 2..5 on any other two-sided range: linear, so the points still run from a to z.
double SpacingPoint(int32_t law, double a, double z, int64_t i, int64_t n);

// Upper bound of a sweep's points per full span: sequence text can ask for any count, and every point
// becomes a target of the run.
inline constexpr int32_t kMaxSweepPoints = 100000;

// Ceil(p) bounded to 1..kMaxSweepPoints; NaN gives 1.
int32_t ClampPointCount(double p);

// The raw-data choices the windows offer, and the keep percentage of choice `index` (the number the text
// starts with; 100 when it has none, or it is not in (0, 100]). An index outside the list is clamped to it.
extern const std::array<const char*, 7> RawDataChoices;
double KeepPercentOfChoice(double index);

// Saturating truncation for positions and indexes taken from doubles (NaN gives 0).
int32_t TruncSaturated(double v);
int32_t CeilSaturated(double v);
