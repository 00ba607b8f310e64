// Copper resistivity and the eddy-current image factors of the DC and AC chains, with the calibration
// table lookups they use.
#include <cmath>

#include "common/unset.h"
#include "config/coil_config.h"
#include "config/settings.h"
#include "config/table_xy.h"
#include "measure/corrections.h"

namespace {

constexpr double kTwoPiImage = 2.0 * M_PI;

// The copper resistivity curve above 100 K (relative units) as a Chebyshev series in T/400.
double CopperCurve(double x) {
  return 18.2768 * ChebyshevT(0, x) - 30.779 * ChebyshevT(1, x) + 21.8805 * ChebyshevT(2, x) -
         10.901 * ChebyshevT(3, x) + 3.65319 * ChebyshevT(4, x) - 0.6733 * ChebyshevT(5, x);
}

bool IsFinite(TComplex z) {
  return std::isfinite(z.R) && std::isfinite(z.I);
}

// sqrt(1/(w a)^2 + 1) * sqrt((w s)^2 + 1): one pole-zero pair of the winding and chamber models.
double PairGain(double w, double a, double s) {
  // A zero w or a makes p infinite, and so the gain; DC and AC image factors fall back to 1 on
  // non-finite results.
  const double p = 1.0 / (w * a);
  const double q = w * s;
  return std::sqrt(p * p + 1.0) * std::sqrt(q * q + 1.0);
}

}  // namespace

// Uses the recurrence T(k+1) = 2x T(k) - T(k-1), with any n of 0 or less giving 1; x 0.5, n 2
// gives 2·0.5·0.5 - 1 = -0.5.
double ChebyshevT(int32_t n, double x) {
  if (n <= 0) return 1.0;
  if (n == 1) return x;
  double prev = 1.0, cur = x;
  for (int32_t k = 1; k < n; ++k) {
    const double next = 2.0 * x * cur - prev;
    prev = cur;
    cur = next;
  }
  return cur;
}

double CopperResistivityRatio(double RRR, double H, double T) {
  // Every relative result is scaled to the curve at x 0.6825, i.e. 273 on the T/400 scale.
  const double rho273 = CopperCurve(0.6825);
  // A negative RRR asks for an absolute value: the magnitude is used, and the final ratio is
  // multiplied by 1.543e-8.
  const bool absolute = RRR < 0.0;
  RRR = std::fabs(RRR);
  if (T > 400.0) T = 400.0;
  double r;
  if (T >= 100.0) {
    r = CopperCurve(T / 400.0) / rho273;
  } else {
    // Below Tc the resistivity is flat at rho273/RRR; RRR 15.53 gives r0 1 and Tc 19.38.
    const double r0 = 15.53 / RRR;
    const double Tc = 3.917 * std::log10(r0) + 19.38;
    if (T <= Tc) {
      r = rho273 / RRR;
    } else {
      // A rational quadratic blend from the residual resistivity at Tc to the curve's value at 100 K.
      const double y100 = 15.53 * CopperCurve(0.25);
      const double Tm = 100.0 - (y100 - r0) / 0.06945;
      const double w = 1.5;
      const double A = (Tc - T) - 2.0 * w * (Tm - T) + (100.0 - T);
      const double B = -2.0 * (Tc - T) + 2.0 * w * (Tm - T);
      const double C = Tc - T;
      double D = B * B - 4.0 * A * C;
      if (D < 0.0) D = 0.0;
      // t is the root of A t² + B t + C = 0, clamped to [0, 1], with a negative discriminant taken
      // as 0 and A 0 giving t 0.
      double t = A == 0.0 ? 0.0 : (std::sqrt(D) - B) / (2.0 * A);
      if (t < 0.0) t = 0.0;
      if (t > 1.0) t = 1.0;
      const double u = 1.0 - t;
      const double y = (u * u * r0 + 2.0 * w * t * u * r0 + t * t * y100) / (u * u + 2.0 * w * t * u + t * t);
      r = y / 15.53 / rho273;
    }
  }
  // Magnetoresistance: x is |H|/100000 over r·RRR, and the ratio is multiplied by 1 + 3.16·x^1.2,
  // so H 0 leaves it unchanged.
  const double x = std::fabs(H / 100000.0) / (r * RRR);
  const double m = 3.16 * std::pow(x, 1.2);
  const double result = (1.0 + m) * r;
  return absolute ? result * 1.543e-8 : result;
}

TComplex DCImageFactor(const TCoilCalibration& coil, double H, double T, double f) {
  const double tau = CopperResistivityRatio(coil.ImageRRR, H, T) * coil.ImageMean;
  // The two poles sit at tau·sqrt(ratio) and tau/sqrt(ratio); a ratio of 1 puts both at tau.
  const double s = std::sqrt(coil.ImageRatio);
  const TComplex r =
      CMul(PoleFactor(-1, tau * s, -f, TComplex{1.0, 0.0}), PoleFactor(1, tau / s, -f, TComplex{1.0, 0.0}));
  // A coil file without a usable image model (ratio < 0, RRR 0) gets no image correction.
  return IsFinite(r) ? r : TComplex{1.0, 0.0};
}

TComplex DCImageFactor(double H, double T, double f) {
  return DCImageFactor(CoilCal, H, T, f);
}

// The table is indexed 1..n; x outside the range returns the end Y, and an empty table or a failed
// or non-finite interpolation returns 0.
double TableValue(TTableXY& table, double x, bool linear) {
  if (table.n <= 0) return 0.0;
  if (!table.Sorted) table.Validate();
  if (x <= table.P[1].X) return table.P[1].Y;
  if (x >= table.P[table.n].X) return table.P[table.n].Y;
  double y = 0.0;
  const int32_t r = linear ? table.LinearInterpret(x, y) : table.Interpret(x, y);
  if (r != 0 || !std::isfinite(y)) return 0.0;
  return y;
}

double TauPhaseInterpolated(TCoilCalibration& coil, double T, double omega) {
  TTableXY& tx = coil.Tx1Table;
  if (tx.n <= 0) return 0.0;
  if (!tx.Sorted) tx.Validate();
  double lower = 0.0, upper = tx.P[tx.n].X;
  // Finds the first X above T; when that is the first point, or no X exceeds T, lower stays 0 and
  // the term at upper alone is returned. X 10 and 20 with T 15 blend half and half.
  for (int32_t i = 1; i <= tx.n; ++i) {
    if (tx.P[i].X > T) {
      upper = tx.P[i].X;
      lower = i > 1 ? tx.P[i - 1].X : 0.0;
      break;
    }
  }
  auto term = [&](double x) {
    return std::atan(omega * TableValue(coil.Tc1Table, x, true)) -
           std::atan(omega * TableValue(coil.Tc2Table, x, true));
  };
  if (lower != 0.0) {
    const double w = (T - lower) / (upper - lower);
    return (1.0 - w) * term(lower) + w * term(upper);
  }
  return term(upper);
}

double TauPhaseInterpolated(double T, double omega) {
  return TauPhaseInterpolated(CoilCal, T, omega);
}

TComplex ACImageFactor(TCoilCalibration& c, double H, double T, double f, double debugT) {
  if (debugT >= 0.0) T = debugT;
  // Zero frequency or any zero Tp1, Tp2, Ti1 or Ti2 returns 1, no correction.
  if (f == 0.0 || c.Tp1 == 0.0 || c.Tp2 == 0.0 || c.Ti1 == 0.0 || c.Ti2 == 0.0) return {1.0, 0.0};
  const double w = kTwoPiImage * f;
  const double rhoCh = CopperResistivityRatio(-c.ChamberRRR, H, T);
  // Ratios of the 300 K resistivity to that at T: winding a and chamber i constants are multiplied
  // by them, s and j constants divided.
  const double kC = CopperResistivityRatio(c.CoilRRR, H, 300.0) / CopperResistivityRatio(c.CoilRRR, H, T);
  const double kK =
      CopperResistivityRatio(c.ChamberRRR, H, 300.0) / CopperResistivityRatio(c.ChamberRRR, H, T);

  const double a1 = c.Tp1 * kC, a2 = c.Tp2 * kC, s1 = c.Ts1 / kC, s2 = c.Ts2 / kC;
  const double i1 = c.Ti1 * kK, i2 = c.Ti2 * kK, j1 = c.Tj1 / kK, j2 = c.Tj2 / kK;
  const double x1 = TableValue(c.Tx1Table, T);

  // Coil windings.
  const double Gc = PairGain(w, a1, s1) / PairGain(w, a2, s2);
  double phit;
  // The interpolated tau phase is selected when the low two bits of TauCorrection equal 2.
  if ((c.TauCorrection & 3) == 2) {
    phit = TauPhaseInterpolated(c, T, w);
  } else {
    phit = std::atan(w * TableValue(c.Tc1Table, T)) - std::atan(w * TableValue(c.Tc2Table, T));
  }
  const double phic = (std::atan(1.0 / (w * a2)) - std::atan(1.0 / (w * a1))) +
                      (std::atan(w * s2) - std::atan(w * s1)) + phit;

  // Copper chamber.
  const double Gi = PairGain(w, i1, j1) / PairGain(w, i2, j2);
  const double phii =
      (std::atan(1.0 / (w * i1)) + std::atan(w * j1)) - (std::atan(1.0 / (w * i2)) + std::atan(w * j2));

  // Skin depth of the chamber wall and the share of the field it screens.
  const double delta = std::sqrt(kTwoPiImage * rhoCh / (3.9478e-6 * w));
  const double d = 0.0008255;
  // E tends to 1 when delta is much larger than d, and to delta/d when it is much smaller.
  const double E = (1.0 - std::exp(-d / delta)) * delta / d;
  const double P = c.Alpha * Gi * E / rhoCh;

  const double xw = x1 * w;
  const double A = Gc * (1.0 + P) * std::sqrt(xw * xw + 1.0);
  const double phi = phic + P * std::atan(std::sin(phii) / (1.0 + P * std::cos(phii)));
  const TComplex r{A * std::cos(phi), A * std::sin(phi)};
  // An RRR of 0 or a negative ratio in the coil file cannot describe copper: no image correction then.
  return IsFinite(r) ? r : TComplex{1.0, 0.0};
}

TComplex ACImageFactor(double H, double T, double f) {
  return ACImageFactor(CoilCal, H, T, f, gSettings.DebugTemperature);
}
