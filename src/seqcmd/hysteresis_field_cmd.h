#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "option/option_globals.h"
#include "seqcmd/dc_measure_cmd.h"

// "ORV2MH": DC points (and optionally AC points) taken while the platform's field runs through a sweep.
//
// Sweep positions: a whole number p names a turning point by p mod 4 (0 HysHMin, 1 HysHo, 2 HysHMax,
// 3 HysHo); the sweep runs from position HysStart to HysEnd, one quadrant per step. Positions are used
// only within 1 <= HysStart <= HysEnd <= 8 (a sweep line outside that range does not parse, and other
// values are clamped into it), so the sweep has at most seven quadrants and eight turning points.
//
// The index scale 1..Q (Q = HysQuadCount) numbers the points of one full span HysHMin..HysHMax under the
// spacing law of MeasureType; the sweep walks up and down that scale.
class THysteresisFieldCmd : public TDCMeasureCmd {
 public:
  explicit THysteresisFieldCmd(const THysteresisFieldCmd* CopySeqCmd = nullptr);
  int32_t ClassIndex() const override { return kClassHysField; }

  void CopyCmd(const THysteresisFieldCmd* src);
  // "ORV2MH" + the 24 parameters in parse order + the A/C and Q/M tokens: the line reads back.
  std::string GetFileString() const;
  std::string GetEditorString() const;
  int32_t ParseCommandString(std::string_view text);

  // Number of points of the whole sweep (>= 1). Sets HysEndFieldN/HysEndFields, KeepRatio, HysQuadCount
  // and the index of HysHo; clears HysTimedContraint on entry and sets it when the point count had to be
  // cut to what the sweep time allows.
  int32_t GetNumFields();
  // Field of point ix of NH (1-based; NH from GetNumFields).
  double GetFieldFromIx(int32_t ix, int32_t NH) const;
  // Position of H on the index scale 1..Q.
  double GetIxFromField(double H) const;

  // Field of a sweep position (non-negative modulo, so any integer names a turning point).
  double FieldOfPosition(int32_t p) const;
  // HysStart and HysEnd truncated and clamped to 1 <= s <= e <= 8.
  void SweepPositions(int32_t& s, int32_t& e) const;
  double HysHoIx() const { return fHysHoIx; }

  double HysStart = 1;
  double HysEnd = 6;
  double HysHMin = -5000;  // Oe
  double HysHo = 0;        // Oe
  double HysHMax = 5000;   // Oe
  int32_t HysQuadCount = 0;
  bool HysTimedContraint = false;
  double SweepRate = 10;  // Oe/s
  double CountChecked = 1;
  double FieldCount = 25;
  double FieldIncrement = 50;  // Oe
  double FieldApproach = 0;
  double StepMode = 2;
  double EndMode = 0;
  double WaitTime = 0;  // s
  // Points per target. This class's own count: the one of the shared DC fields is not used by a sweep.
  double Repetitions = 1;
  double KeepIndex = 0;
  double KeepRatio = 0;  // %
  int32_t HysEndFieldN = 0;
  std::array<double, 8> HysEndFields{};  // turning points, start first; [0] is the first

 private:
  void CopyClassFields(const THysteresisFieldCmd& s);
  double IndexOnScale(double H, int32_t Q) const;

  double fHysHoIx = 0;
};
