#pragma once
#include <cmath>

// In-phase (R) and quadrature (I) parts of a lock-in reading.
struct TComplex {
  double R = 0.0;
  double I = 0.0;
};

inline TComplex CAdd(TComplex a, TComplex b) {
  return {a.R + b.R, a.I + b.I};
}
inline TComplex CSub(TComplex a, TComplex b) {
  return {a.R - b.R, a.I - b.I};
}
inline TComplex CMul(TComplex a, TComplex b) {
  return {a.R * b.R - a.I * b.I, a.R * b.I + a.I * b.R};
}
inline TComplex CScale(TComplex a, double k) {
  return {a.R * k, a.I * k};
}
inline double CAbs(TComplex a) {
  return std::hypot(a.R, a.I);
}
// Phase in degrees, as the lock-in reports it.
inline double CPhaseDeg(TComplex a) {
  return std::atan2(a.I, a.R) * 180.0 / M_PI;
}
inline TComplex CFromPolarDeg(double magnitude, double degrees) {
  const double r = degrees * M_PI / 180.0;
  return {magnitude * std::cos(r), magnitude * std::sin(r)};
}
// Division that gives zeros instead of Inf/NaN for a zero divisor.
inline TComplex CDiv(TComplex a, TComplex b) {
  const double d = b.R * b.R + b.I * b.I;
  if (d == 0.0) return {};
  return {(a.R * b.R + a.I * b.I) / d, (a.I * b.R - a.R * b.I) / d};
}
