/*
 * Stores up to 256 calibration points in 1-based arrays, P as entered and TP through the axis
 * transforms, and looks up Y for an X by linear or quadratic interpolation in transformed space.
 * Add keeps both arrays and the extremes in step and clears Sorted. Validate sorts both arrays
 * together by X, and the lookups reach it through EnsureValid on the first call after a change.
 * Interpret blends two quadratic curves, each through three neighbouring transformed points, and
 * uses BezierParameter to find where a curve reaches the given X.
 */
#include "config/table_xy.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "config/key_file.h"

TTableXY::TTableXY(int32_t utype, int32_t vtype) : XType(utype), YType(vtype) {}

// A value outside the axis's domain passes through unchanged, so on a log axis -2 stays -2.
double TTableXY::Forward(int32_t type, double v) {
  if (type == kAxisLog && v > 0) return std::log(v);
  if (type == kAxisReciprocal && v != 0) return 1.0 / v;
  return v;
}

double TTableXY::InverseY(double v) const {
  // exp applies to any value, since log-space values may be negative.
  if (YType == kAxisLog) return std::exp(v);
  if (YType == kAxisReciprocal && v != 0) return 1.0 / v;
  return v;
}

void TTableXY::Clear() {
  n = 0;
  Sorted = false;
  XMin = XMax = YMin = YMax = 0;
}

// The extremes come from the raw points in P, not from TP.
void TTableXY::UpdateExtremes() {
  XMin = XMax = YMin = YMax = 0;
  for (int32_t i = 1; i <= n; ++i) {
    const TPoint& p = P[i];
    if (i == 1) {
      XMin = XMax = p.X;
      YMin = YMax = p.Y;
      continue;
    }
    XMin = std::min(XMin, p.X);
    XMax = std::max(XMax, p.X);
    YMin = std::min(YMin, p.Y);
    YMax = std::max(YMax, p.Y);
  }
}

int32_t TTableXY::Add(double a, double b) {
  if (n >= kMaxPoints) return 1;
  for (int32_t i = 1; i <= n; ++i)
    if (P[i].X == a) return 1;
  ++n;
  P[n] = {a, b};
  // The transform is done once here, so lookups never re-transform stored points.
  TP[n] = {ForwardX(a), ForwardY(b)};
  Sorted = false;
  if (n == 1) {
    XMin = XMax = a;
    YMin = YMax = b;
  } else {
    XMin = std::min(XMin, a);
    XMax = std::max(XMax, a);
    YMin = std::min(YMin, b);
    YMax = std::max(YMax, b);
  }
  return 0;
}

int32_t TTableXY::Delete(int32_t ix) {
  if (ix < 1 || ix > n) return 1;
  for (int32_t i = ix; i < n; ++i) {
    P[i] = P[i + 1];
    TP[i] = TP[i + 1];
  }
  // Shifting keeps the remaining order, so Sorted stays as it was. The extremes are rescanned
  // because the removed point may have held one.
  --n;
  UpdateExtremes();
  return 0;
}

int32_t TTableXY::Parse(std::string_view XYList) {
  Clear();
  if (XYList.empty()) return 0;
  std::vector<std::string_view> items;
  size_t pos = 0;
  while (true) {
    const size_t comma = XYList.find(',', pos);
    // Every comma splits, so "1,,2" yields an empty item, which fails ParseDouble.
    items.push_back(TrimBlanks(
        XYList.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos)));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  // Worked example: "1,2,3" has three items, so nothing is added and the result is 0.
  if (items.size() % 2 != 0) return 0;
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    double x = 0, y = 0;
    if (!ParseDouble(items[i], x) || !ParseDouble(items[i + 1], y)) return 1;
    if (Add(x, y) != 0) return 1;
  }
  return 0;
}

int32_t TTableXY::Validate() {
  if (!Sorted) {
    std::array<int32_t, kMaxPoints + 1> order{};
    for (int32_t i = 1; i <= n; ++i) order[i] = i;
    // Sorting an index list and then permuting from copies keeps each P entry paired with its TP
    // entry. The stable sort keeps entry order for equal X.
    std::stable_sort(order.begin() + 1, order.begin() + 1 + n,
                     [this](int32_t l, int32_t r) { return P[l].X < P[r].X; });
    const auto p = P;
    const auto tp = TP;
    for (int32_t i = 1; i <= n; ++i) {
      P[i] = p[order[i]];
      TP[i] = tp[order[i]];
    }
    Sorted = true;
  }
  if (n >= 3)
    for (int32_t i = 2; i <= n; ++i)
      if (!(P[i - 1].X < P[i].X)) return 1;
  return 0;
}

bool TTableXY::EnsureValid() {
  return Sorted || Validate() == 0;
}

int32_t TTableXY::LinearInterpret(double a, double& b) {
  b = 0;
  if (n <= 0) return -1;
  if (n == 1) {
    b = P[1].Y;
    return 0;
  }
  if (!EnsureValid()) return -1;
  int32_t k = 1;
  while (k <= n && P[k].X < a) ++k;
  if (k <= n && P[k].X == a) {
    b = P[k].Y;
    return 0;
  }
  if (k > n) {
    b = P[n].Y;
    return 0;
  }
  if (k == 1) {
    b = P[1].Y;
    return 0;
  }
  // Interpolation runs in transformed space. For points (0,1) and (2,100) on a log Y axis, a = 1
  // gives y = ln 10, so b = 10.
  const TPoint& lo = TP[k - 1];
  const TPoint& hi = TP[k];
  const double x = ForwardX(a);
  const double dx = hi.X - lo.X;
  const double y = dx == 0 ? lo.Y : lo.Y + (hi.Y - lo.Y) * (x - lo.X) / dx;
  b = InverseY(y);
  return 0;
}

bool BezierParameter(double x0, double x1, double x2, double x, double& t) {
  // A decreasing axis (a reciprocal X) is the mirror image of an increasing one.
  if (x0 > x1 && x1 > x2) {
    x0 = -x0;
    x1 = -x1;
    x2 = -x2;
    x = -x;
  }
  if (!(x0 < x1 && x1 < x2)) return false;
  // x(t) = (1-t)²x0 + 2t(1-t)x1 + t²x2 = x0 + 2t(x1-x0) + f t², with f as computed here. When |f|
  // is under 1% of the span, x(t) is treated as a straight line.
  const double f = x2 + (x0 - 2 * x1);
  if (std::fabs(f) / std::fabs(x2 - x0) < 0.01) {
    t = (x - x0) / (x2 - x0);
    return true;
  }
  const double disc = (x0 - x1) * (x0 - x1) - f * (x0 - x);
  // Far outside the three points the curve never reaches x: fall back to the straight parameter.
  if (disc < 0) {
    t = (x - x0) / (x2 - x0);
    return true;
  }
  // This is the root of f t² + 2(x1-x0)t + (x0-x) = 0. With x0 = 0, x1 = 1, x2 = 4 and x = 1, f =
  // 2, disc = 3 and t ≈ 0.366.
  t = (x0 - x1 + std::sqrt(disc)) / f;
  return true;
}

bool TTableXY::CurveAt(int32_t i, double x, double& y) const {
  const TPoint& p0 = TP[i - 1];
  const TPoint& p1 = TP[i];
  const TPoint& p2 = TP[i + 1];
  double t = 0, u = 0;
  // t is where the curve passes the middle point's X, and u is where it reaches x.
  if (!BezierParameter(p0.X, p1.X, p2.X, p1.X, t) || !BezierParameter(p0.X, p1.X, p2.X, x, u)) return false;
  const double d = 2 * t * (1 - t);
  if (d == 0) return false;
  // The middle control Y is chosen so the curve passes exactly through p1 at t. When t is 0 or 1,
  // d is 0 and no such control exists.
  const double c = (p1.Y - (1 - t) * (1 - t) * p0.Y - t * t * p2.Y) / d;
  y = (1 - u) * (1 - u) * p0.Y + 2 * u * (1 - u) * c + u * u * p2.Y;
  return std::isfinite(y);
}

int32_t TTableXY::Interpret(double a, double& b) {
  b = 0;
  if (n <= 0) return -1;
  if (n == 1) {
    b = P[1].Y;
    return 0;
  }
  if (!EnsureValid()) return -1;
  const double x = ForwardX(a);
  // Two points give a straight line in transformed space that extends beyond both ends, and the
  // outside flag stays 0.
  if (n == 2) {
    const double dx = TP[2].X - TP[1].X;
    const double y = dx == 0 ? TP[1].Y : TP[1].Y + (TP[2].Y - TP[1].Y) * (x - TP[1].X) / dx;
    b = InverseY(y);
    return 0;
  }
  // Worked example: n = 4, XMin = 0 and XMax = 10 give a margin of 0.1 * 2 * 10 = 2, so a = -3
  // sets the flag.
  const double margin = 0.1 * std::sqrt(static_cast<double>(n)) * (XMax - XMin);
  const int32_t flag = (a < P[1].X - margin || a > P[n].X + margin) ? 1 : 0;
  int32_t k = 1;
  while (k <= n && P[k].X < a) ++k;
  if (k <= n && P[k].X == a) {
    b = P[k].Y;
    return flag;
  }
  // Below the second point, the first curve (points 1 to 3) is used alone. Beyond the
  // second-to-last point, the last curve is used alone.
  if (a < P[2].X) k = 2;
  const int32_t l = std::clamp(k, 2, n - 1);
  double y = 0;
  if (!CurveAt(l, x, y)) return -1;
  // Between interior points the result blends the curve centred at l - 1 with the one centred at
  // l. The weight runs linearly from 0 at TP[l-1] to 1 at TP[l].
  if (k > 2 && k <= n - 1) {
    double y2 = 0;
    if (!CurveAt(l - 1, x, y2)) return -1;
    const double dx = TP[l].X - TP[l - 1].X;
    const double w = dx == 0 ? 1.0 : (x - TP[l - 1].X) / dx;
    y = (1 - w) * y2 + w * y;
  }
  b = InverseY(y);
  return flag;
}
