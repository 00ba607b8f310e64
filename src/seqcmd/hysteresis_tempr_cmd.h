#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "option/option_globals.h"
#include "seqcmd/dc_measure_cmd.h"

// "ORV2MT": DC points (and optionally AC points) taken while the platform's temperature runs from
// StartTempr to EndTempr.
class THysteresisTemprCmd : public TDCMeasureCmd {
 public:
  explicit THysteresisTemprCmd(const THysteresisTemprCmd* CopySeqCmd = nullptr);
  int32_t ClassIndex() const override { return kClassHysTempr; }

  void CopyCmd(const THysteresisTemprCmd* src);
  // "ORV2MT" + the 20 parameters in parse order + the A/C and Q/M tokens: the line reads back.
  std::string GetFileString() const;
  std::string GetEditorString() const;
  int32_t ParseCommandString(std::string_view text);

  // Number of temperatures (>= 1); sets HysEndFieldN/HysEndFields and KeepRatio; clears
  // HysTimedContraint on entry and sets it when the count had to be cut to what the sweep time allows.
  int32_t GetNumFields();
  // Temperature of point ix of NK (1-based).
  double GetFieldFromIx(int32_t ix, int32_t NK) const;

  double StartTempr = 300;  // K
  double EndTempr = 1.9;    // K (50 on Calvon)
  bool HysTimedContraint = false;
  double SweepRate = 1;  // K/min
  double CountChecked = 1;
  double TemprCount = 25;
  double TemprIncrement = 50;  // K
  double TemprApproach = 0;
  double StepMode = 2;
  double WaitTime = 0;  // s
  // Points per target; this class's own (see THysteresisFieldCmd).
  double Repetitions = 1;
  double KeepIndex = 0;
  double KeepRatio = 0;  // %
  int32_t HysEndFieldN = 2;
  std::array<double, 8> HysEndFields{};  // [0] StartTempr, [1] EndTempr

 private:
  void CopyClassFields(const THysteresisTemprCmd& s);

  double fHysHoIx = 0;  // kept for symmetry with the field command; not used here
};
