/*
 * Reduces one AC point's step readings (in-phase and quadrature pairs for both channels) to a
 * single record, and keeps a TACReference of calibration and background between points.
 * CombineCalibration and CombineThreePoint write the reference; CombineOnePoint reads it when it
 * is valid. CombineFivePoint removes drift from the top and second bottom readings, then hands
 * them to CombineThreePoint, so callers must set ReversedCalPoint, and for three points
 * LastBottomPoint, before combining.
 */
#include "measure/ac_combine.h"

#include <algorithm>
#include <cmath>

#include "common/number_format.h"
#include "measure/corrections.h"

namespace {

bool Finite(TComplex z) {
  return std::isfinite(z.R) && std::isfinite(z.I);
}

TComplex Ch1(const TMeasurementData& p) {
  return p.fACSignal;
}
TComplex Ch2(const TMeasurementData& p) {
  return p.fACSignalCh2;
}

// sqrt of the sum of squares, part by part.
TComplex RootSumSquares(TComplex a, TComplex b, TComplex c) {
  return {std::sqrt(a.R * a.R + b.R * b.R + c.R * c.R), std::sqrt(a.I * a.I + b.I * b.I + c.I * c.I)};
}

// The gain is always written as 0 in these trace lines.
std::string AdjustedLine(const char* label, const TMeasurementData& p) {
  return Format("ACRawData,%s,time,%g,gain,0,i1,%g,q1,%g,i2,%g,q2,%g", label, p.fMeasureTime, p.fACSignal.R,
                p.fACSignal.I, p.fACSignalCh2.R, p.fACSignalCh2.I);
}

}  // namespace

// Propagates the in-phase and quadrature deviations into a phase error, (|R|·σI + |I|·σR)/(R²+I²)
// converted to degrees. Example: R=1, I=0, σI=0.01 gives 0.01 rad, about 0.57°.
double PhaseStdDev(const TMeasurementData& P) {
  const double R = P.fACSignal.R, I = P.fACSignal.I;
  const double sR = P.fACSignalStdDev.R, sI = P.fACSignalStdDev.I;
  if (R == 0 && I == 0) return P.fMaxPickupSignal / 1.414;
  const double v = (std::fabs(R) * sI + std::fabs(I) * sR) / (R * R + I * I) * 180.0 / M_PI;
  return std::min(v, 180.0);
}

void CombineCalibration(const TMeasurementData& C, const TMeasurementData& B, const TACCombineConstants& k,
                        TACReference& ref) {
  // Calibration = (C ch2 − C ch1) − R·K·(C ch1 − B ch1), where R·K is CalCoilRatioR times
  // SensitivityK; background = C ch1. Example (real parts): R·K=0.5, C ch1=2, B ch1=1, C ch2=5
  // gives 3 − 0.5 = 2.5.
  const double kk = k.CalCoilRatioR * k.SensitivityK;
  ref.LastCalib = CSub(CSub(Ch2(C), Ch1(C)), CScale(CSub(Ch1(C), Ch1(B)), kk));
  ref.LastBackground = Ch1(C);
  ref.LastCalibValid = true;
}

TMeasurementData CombineOnePoint(const TMeasurementData& P, const TACCombineConstants& k, TACReference& ref) {
  TMeasurementData R = P;
  // A valid reference subtracts the stored background and reports the stored calibration, leaving
  // fACcal as P had it. Otherwise non-NIMB uses ch1·(1−K)+ch2. NIMB without two-point uses
  // ch2−ch1. Two-point NIMB averages ch1 with the reversed reading and halves the ch2 difference.
  if (ref.LastCalibValid) {
    R.fACSignal = CSub(Ch1(P), ref.LastBackground);
    R.fACcalBB = ref.LastCalib;
  } else {
    if (!k.Nimb) {
      R.fACcal = CAdd(CScale(Ch1(P), 1.0 - k.SensitivityK), Ch2(P));
    } else if (!k.TwoPointAC) {
      R.fACcal = CSub(Ch2(P), Ch1(P));
    } else {
      R.fACSignal = CScale(CAdd(Ch1(P), Ch1(ref.ReversedCalPoint)), 0.5);
      R.fACcal = CScale(CSub(Ch2(P), Ch2(ref.ReversedCalPoint)), 0.5);
    }
    R.fACcalBB = R.fACcal;
  }
  R.fACPhaseStdDev = PhaseStdDev(P);
  // Every per-step field gets P's values, so the one-point record has the same layout as a
  // three-point one.
  R.fACSignalB1 = R.fACSignalT2 = R.fACSignalB3 = Ch1(P);
  R.fACSignalCh2B1 = R.fACSignalCh2T2 = R.fACSignalCh2B3 = Ch2(P);
  R.fACz1 = R.fACz2 = R.fACz3 = P.fPosition;
  ref.LastBottomPoint = P;
  return R;
}

TMeasurementData MergeExtremes(const std::vector<const TMeasurementData*>& points) {
  TMeasurementData R;
  if (points.empty()) return R;
  R = *points.front();
  for (const TMeasurementData* p : points) {
    R.fMinTemperature = Min2(R.fMinTemperature, p->fMinTemperature);
    R.fMinField = Min2(R.fMinField, p->fMinField);
    R.fACCycles = std::min(R.fACCycles, p->fACCycles);
    R.fMaxTemperature = Max2(R.fMaxTemperature, p->fMaxTemperature);
    R.fMaxField = Max2(R.fMaxField, p->fMaxField);
    R.fGain = std::max(R.fGain, p->fGain);
  }
  return R;
}

int32_t CombineThreePoint(TMeasurementData& R, const TMeasurementData& B1, const TMeasurementData& B3,
                          const TMeasurementData& T, const TACCombineConstants& k, TACReference& ref) {
  const double K = k.SensitivityK;
  // sample = (B1 − 2T + B3)/4 and background = (B1 + 2T + B3)/4. Example: a background drifting
  // 10, 11, 12 plus +1 at the bottom and −1 at the top gives B1=11, T=10, B3=13. The sample is
  // then 1 and the background 11, so the drift cancels.
  const TComplex sample = CScale(CAdd(CSub(Ch1(B1), CScale(Ch1(T), 2.0)), Ch1(B3)), 0.25);
  const TComplex background = CScale(CAdd(CAdd(CScale(Ch1(T), 2.0), Ch1(B1)), Ch1(B3)), 0.25);
  R.fACSignal = sample;
  R.fACSignalCh2 = CScale(CAdd(CAdd(CScale(Ch2(T), 2.0), Ch2(B1)), Ch2(B3)), 0.25);
  R.fACcal = CSub(CSub(R.fACSignalCh2, CScale(sample, K)), background);
  // Half the ch2 difference between LastBottomPoint and the reversed reading; both must come from
  // the current point.
  const TComplex h = CScale(CSub(Ch2(ref.LastBottomPoint), Ch2(ref.ReversedCalPoint)), 0.5);
  R.fACcalBB = CSub(h, CScale(sample, K));
  R.fACcalCC = {};
  R.fACSignalB1 = Ch1(B1);
  R.fACSignalT2 = Ch1(T);
  R.fACSignalB3 = Ch1(B3);
  R.fACSignalCh2B1 = Ch2(B1);
  R.fACSignalCh2T2 = Ch2(T);
  R.fACSignalCh2B3 = Ch2(B3);
  R.fACz1 = B1.fPosition;
  R.fACz2 = T.fPosition;
  R.fACz3 = B3.fPosition;
  R.fACSignalStdDev = RootSumSquares(B1.fACSignalStdDev, T.fACSignalStdDev, B3.fACSignalStdDev);
  R.fACSignalStdDevCh2 = RootSumSquares(B1.fACSignalStdDevCh2, T.fACSignalStdDevCh2, B3.fACSignalStdDevCh2);
  R.fACPhaseStdDev = PhaseStdDev(R);
  const bool finite = Finite(R.fACSignal) && Finite(R.fACSignalCh2) && Finite(R.fACcal) &&
                      Finite(R.fACcalBB) && Finite(R.fACSignalStdDev) && std::isfinite(R.fACPhaseStdDev);
  // R has already been overwritten, but the reference is only updated for a finite result.
  if (!finite) return 1;
  ref.LastCalib = R.fACcal;
  ref.LastBackground = background;
  ref.LastCalibValid = true;
  return 0;
}

int32_t CombineFivePoint(TMeasurementData& R, const TMeasurementData& C, const TMeasurementData& c,
                         const TMeasurementData& b, const TMeasurementData& T, const TMeasurementData& B,
                         const TACCombineConstants& k, TACReference& ref,
                         const std::function<void(const std::string&)>& trace) {
  // Rates of change per time-stamp unit from C to c. d is the mean bottom time minus the top time.
  // Example: C at 0 and c at 40 with ch1 up by 4 gives 0.1. B at 10, b at 30 and T at 18 give d=2,
  // so the top is raised by 0.2.
  const double t0 = C.fMeasureTime;
  const double calSpan = c.fMeasureTime - C.fMeasureTime;
  const TComplex s1 = CScale(CSub(Ch1(c), Ch1(C)), 1.0 / calSpan);
  const TComplex s2 = CScale(CSub(Ch2(c), Ch2(C)), 1.0 / calSpan);
  const double d = ((B.fMeasureTime - t0) + (b.fMeasureTime - t0)) / 2.0 - (T.fMeasureTime - t0);
  TMeasurementData top = T;
  top.fACSignal = CAdd(Ch1(T), CScale(s1, d));
  top.fACSignalCh2 = CAdd(Ch2(T), CScale(s2, d));

  const double bottomSpan = b.fMeasureTime - B.fMeasureTime;
  const TComplex sB1 = CScale(CSub(Ch1(b), Ch1(B)), 1.0 / bottomSpan);
  const TComplex sB2 = CScale(CSub(Ch2(b), Ch2(B)), 1.0 / bottomSpan);
  // b is carried along the B-to-b drift to the reversed reading's time, so that the two readings
  // fACcalBB compares line up in time.
  const double toReversed = ref.ReversedCalPoint.fMeasureTime - b.fMeasureTime;
  TMeasurementData bottom = b;
  bottom.fACSignal = CAdd(Ch1(b), CScale(sB1, toReversed));
  bottom.fACSignalCh2 = CAdd(Ch2(b), CScale(sB2, toReversed));
  if (trace) {
    trace(AdjustedLine("TopAdj", top));
    trace(AdjustedLine("BotAdj", bottom));
  }
  // Equal time stamps give no drift rate: the point is unusable, and the reference stays as it was.
  if (!Finite(top.fACSignal) || !Finite(top.fACSignalCh2) || !Finite(bottom.fACSignal) ||
      !Finite(bottom.fACSignalCh2))
    return 1;
  ref.LastBottomPoint = bottom;
  // CombineThreePoint overwrites only the signal and per-step fields, so the extremes the caller
  // merged into R remain.
  return CombineThreePoint(R, B, b, top, k, ref);
}
