#pragma once
#include <array>
#include <cstdint>
#include <string_view>

// A one-dimensional calibration curve: up to 256 (X, Y) points, looked up by piecewise linear or
// piecewise quadratic interpolation. Either axis may be linear (0), logarithmic (1: natural log of
// positive values) or reciprocal (2: 1/x of non-zero values); interpolation happens between the
// transformed points, and the result is transformed back. Values an axis cannot transform (a
// non-positive value on a log axis, 0 on a reciprocal axis) are used as they stand.
//
// Points are kept as entered (P) and transformed (TP), both 1-based like the curve files that fill
// them: P[1] .. P[n]. Lookups sort the points by X on first use; afterwards a sorted table is only read,
// so several threads may look values up in a table nobody is changing.
//
// Operations return 0 for success and non-zero for failure; nothing throws on bad data.
class TTableXY {
 public:
  static constexpr int32_t kMaxPoints = 256;
  enum : int32_t { kAxisLinear = 0, kAxisLog = 1, kAxisReciprocal = 2 };

  struct TPoint {
    double X = 0;
    double Y = 0;
  };

  TTableXY(int32_t utype = kAxisLinear, int32_t vtype = kAxisLinear);

  int32_t n = 0;
  std::array<TPoint, kMaxPoints + 1> P{};   // [1..n] as entered
  std::array<TPoint, kMaxPoints + 1> TP{};  // [1..n] after the axis transforms
  int32_t XType = kAxisLinear;
  int32_t YType = kAxisLinear;
  bool Sorted = false;
  double XMin = 0, XMax = 0, YMin = 0, YMax = 0;

  // Removes every point (the axis types stay).
  void Clear();

  // Appends (a, b). 1 when a point with exactly this X exists or the table is full; 0 otherwise.
  int32_t Add(double a, double b);

  // Removes point ix (1-based). 1 when ix is not in 1..n.
  int32_t Delete(int32_t ix);

  // Replaces the points by those of a comma list "X1,Y1,X2,Y2,...". Blanks round the numbers are
  // ignored; numbers use '.' whatever the locale. An empty text leaves the table empty (0). An odd
  // number of items adds nothing (0). An item that is not a number, a repeated X or a 257th point stops
  // the list there (1); the points before it stay.
  int32_t Parse(std::string_view XYList);

  // Sorts the points by ascending X (when not yet sorted). 1 when two points share an X, else 0.
  int32_t Validate();

  // Piecewise quadratic lookup at a (blended quadratic curves through three neighbouring points).
  // -1 for an empty or invalid table; 1 when a lies further outside the table than
  // 0.1 * sqrt(n) * (XMax - XMin) (b is still computed); 0 otherwise.
  int32_t Interpret(double a, double& b);

  // Piecewise linear lookup at a; outside the table the first or last Y. -1 for an empty or invalid
  // table, else 0.
  int32_t LinearInterpret(double a, double& b);

  // The axis transforms.
  double ForwardX(double v) const { return Forward(XType, v); }
  double ForwardY(double v) const { return Forward(YType, v); }
  double InverseY(double v) const;

 private:
  static double Forward(int32_t type, double v);
  void UpdateExtremes();
  bool EnsureValid();
  // The quadratic curve through transformed points i-1, i, i+1 evaluated at transformed x.
  bool CurveAt(int32_t i, double x, double& y) const;
};

// Parameter t in [0, 1] at which a quadratic curve whose control X values are x0, x1, x2 (strictly
// monotonic) reaches x. False when the X values are not strictly monotonic.
bool BezierParameter(double x0, double x1, double x2, double x, double& t);
