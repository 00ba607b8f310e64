#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/complex.h"
#include "measure/measurement_record.h"

// Combining the acquisition steps of one AC point into the record that ProcessAC turns into a moment.
// Channel 1 is the pick-up coils (fACSignal), channel 2 the calibration coil (fACSignalCh2). Pure
// functions of their arguments and the calibration reference they carry between points.

// The calibration reference an AC run keeps between points, and the bottom and reversed-calibration
// points the schemes leave behind.
struct TACReference {
  TComplex LastCalib{};       // V
  TComplex LastBackground{};  // V
  bool LastCalibValid = false;
  TMeasurementData LastBottomPoint;
  TMeasurementData ReversedCalPoint;
};

// The coil constants the combinations use.
struct TACCombineConstants {
  double SensitivityK = 0;
  double CalCoilRatioR = 0;
  bool Nimb = false;
  bool TwoPointAC = false;  // NIMB: every bottom step has a reversed-mode twin
};

// Phase scatter of a point in degrees: from the signal and its standard deviations, at most 180; a
// zero signal gives the pick-up maximum / 1.414.
double PhaseStdDev(const TMeasurementData& P);

// "CB": the calibration point C and bottom point B set the reference (LastCalib, LastBackground).
void CombineCalibration(const TMeasurementData& C, const TMeasurementData& B, const TACCombineConstants& k,
                        TACReference& ref);

// "B": the one-point result from the bottom point P, with the reference when it is valid and the
// variant's single-point formulas otherwise. P becomes LastBottomPoint.
TMeasurementData CombineOnePoint(const TMeasurementData& P, const TACCombineConstants& k, TACReference& ref);

// The record of the extremes of several points: the first point's readings with the smallest minimum
// temperature, minimum field and cycle count and the largest maximum temperature, maximum field and
// gain of them all.
TMeasurementData MergeExtremes(const std::vector<const TMeasurementData*>& points);

// Three points B1 (bottom), T (top), B3 (bottom again) into R: the sample signal with the background
// and its linear drift cancelled. Sets the reference. 0, or 1 when a value came out not finite (R is
// then unusable).
int32_t CombineThreePoint(TMeasurementData& R, const TMeasurementData& B1, const TMeasurementData& B3,
                          const TMeasurementData& T, const TACCombineConstants& k, TACReference& ref);

// Five points: the calibration points C and c measure the drift per second, which moves the top point
// to the mean time of the two bottom points, and b (moved to the reversed point's time) becomes
// LastBottomPoint; then the three-point combination of B, b and the corrected T. `trace` (may be empty)
// gets the two adjusted-point lines. 0, or 1 when a value came out not finite.
int32_t CombineFivePoint(TMeasurementData& R, const TMeasurementData& C, const TMeasurementData& c,
                         const TMeasurementData& b, const TMeasurementData& T, const TMeasurementData& B,
                         const TACCombineConstants& k, TACReference& ref,
                         const std::function<void(const std::string&)>& trace = {});
