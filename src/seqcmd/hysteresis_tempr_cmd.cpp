/*
 * Builds, copies, writes and reads the "ORV2MT" temperature-sweep step, and works out its points.
 * ParseCommandString reads the fields in the order GetFileString writes them, then the optional
 * auto-centre, map and nested AC tokens. GetFieldFromIx takes its NK from GetNumFields, which also
 * records StartTempr and EndTempr as the sweep's two turning points.
 */
#include "seqcmd/hysteresis_tempr_cmd.h"

#include <cmath>

#include "common/number_format.h"
#include "seqcmd/ac_measure_cmd.h"
#include "seqcmd/sweep_support.h"
#include "seqcmd/token_reader.h"

THysteresisTemprCmd::THysteresisTemprCmd(const THysteresisTemprCmd* CopySeqCmd) : TDCMeasureCmd(CopySeqCmd) {
  // The scan defaults are set before any copy, so a copied command overrides them in CopyCmd; the
  // amplitude default depends on the platform option (1 or 5).
  ScanAmplitudes = {gOption.IsNimb() ? 1.0 : 5.0};
  ScanFrequencies = {4000.0};
  EndTempr = gOption.PlatformKind.load() == kPlatformCalvon ? 50 : 1.9;
  // The turning points are seeded from the defaults; CopyClassFields below replaces them with the
  // source's when a copy is made.
  HysEndFields[0] = StartTempr;
  HysEndFields[1] = EndTempr;
  if (CopySeqCmd) CopyClassFields(*CopySeqCmd);
  (void)fHysHoIx;
}

void THysteresisTemprCmd::CopyClassFields(const THysteresisTemprCmd& s) {
  StartTempr = s.StartTempr;
  EndTempr = s.EndTempr;
  HysTimedContraint = s.HysTimedContraint;
  SweepRate = s.SweepRate;
  CountChecked = s.CountChecked;
  TemprCount = s.TemprCount;
  TemprIncrement = s.TemprIncrement;
  TemprApproach = s.TemprApproach;
  StepMode = s.StepMode;
  WaitTime = s.WaitTime;
  Repetitions = s.Repetitions;
  KeepIndex = s.KeepIndex;
  HysEndFieldN = s.HysEndFieldN;
  HysEndFields = s.HysEndFields;
}

void THysteresisTemprCmd::CopyCmd(const THysteresisTemprCmd* src) {
  // A null source or a copy onto itself changes nothing.
  if (!src || src == this) return;
  TDCMeasureCmd::CopyCmd(src);
  CopyClassFields(*src);
  ScanAmplitudes = src->ScanAmplitudes;
  ScanFrequencies = src->ScanFrequencies;
}

// Repetitions appears twice, in the same two slots ParseCommandString reads it from, so a written
// line parses back to the same values.
std::string THysteresisTemprCmd::GetFileString() const {
  return Format("ORV2MT %d %d %d %g %g %g %g %d %g %g %g %g %g %g %g %g %g %g %g %g %s %s", DataFlags,
                MeasureType, StartStop, Amplitude, Frequency, Duration, Repetitions, AutorangeMode, FixedGain,
                StartTempr, EndTempr, SweepRate, CountChecked, TemprCount, TemprIncrement, TemprApproach,
                StepMode, WaitTime, Repetitions, KeepIndex, AutoCenterToken(), QmapToken());
}

int32_t THysteresisTemprCmd::ParseCommandString(std::string_view text) {
  TTokenReader r(text);
  if (!r.Integer(DataFlags) || !r.Integer(MeasureType) || !r.Integer(StartStop) || !r.Number(Amplitude) ||
      !r.Number(Frequency) || !r.Number(Duration) || !r.Number(Repetitions) || !r.Integer(AutorangeMode) ||
      !r.Number(FixedGain) || !r.Number(StartTempr) || !r.Number(EndTempr) || !r.Number(SweepRate) ||
      !r.Number(CountChecked) || !r.Number(TemprCount) || !r.Number(TemprIncrement) ||
      !r.Number(TemprApproach) || !r.Number(StepMode) || !r.Number(WaitTime) || !r.Number(Repetitions) ||
      !r.Number(KeepIndex)) {
    return kParseFailed;
  }
  // Option tokens are reset before the optional tail is read, so a line without them leaves the
  // defaults and not the values of an earlier line.
  ResetOptionTokens();
  std::string tok;
  // Each optional token may be absent; running out of tokens at any point is a successful parse.
  if (!r.String(tok)) return kParseOk;
  // The A/C token, when present, must come before Q/M, and each counts only if it is longer than
  // its three-letter prefix.
  if (tok.size() > 3 && StartsWithNoCase(tok, "A/C")) {
    if (ReadAutoCenterToken(tok) != kParseOk) return kParseError;
    if (!r.String(tok)) return kParseOk;
  }
  if (tok.size() > 3 && StartsWithNoCase(tok, "Q/M")) {
    if (ReadQmapToken(tok) != kParseOk) return kParseError;
    if (!r.String(tok)) return kParseOk;
  }
  // A TMD token carries nested AC text that is parsed into this command; its result does not
  // change the return value.
  if (StartsWithNoCase(tok, "TMD")) ParseAcCommandText(*this, NestedTokenText(tok), nullptr);
  return kParseOk;
}

std::string THysteresisTemprCmd::GetEditorString() const {
  // Indexed by MeasureType, the spacing law; 0 is a continuous sweep, and values outside 0..5 add
  // no law text.
  static constexpr const char* kLaw[6] = {"Continuous", "Linear", "T^2", "T^1/2", "1/T", "log(T)"};
  std::string kind;
  if (runRzmCommand == 1) {
    kind = runACMeasureCommand == 1 ? "(DC+AC)" : "(DC)";
  } else if (runACMeasureCommand == 1) {
    kind = "(AC)";
  }
  std::string s = gOption.ProductName + " Moment " + kind + " vs Temperature ";
  // Only StepMode 2 reads as "Sweep"; every other value reads as "Step".
  s += " " + FormatG(StartTempr) + "K to " + FormatG(EndTempr) + "K " + (StepMode != 2 ? "Step" : "Sweep") +
       " ";
  if (MeasureType >= 0 && MeasureType <= 5) s += kLaw[MeasureType];
  s += " ";
  s += AutoCenterActive() ? " AutoCenter ON" : " AutoCenter OFF";
  if (QmapFlags > 0 || !QmapFile.empty()) s += " Mapfile \"" + QmapFile + "\"";
  return s;
}

int32_t THysteresisTemprCmd::GetNumFields() {
  HysTimedContraint = false;
  HysEndFieldN = 2;
  HysEndFields[0] = StartTempr;
  HysEndFields[1] = EndTempr;
  // Sweep time in seconds divided by Duration, plus one. Example: 300 K to 1.9 K at 1 K/min is
  // 298.1 / (1/60) = 17886 s; with Duration 10 this gives 1789.6.
  const double c = std::fabs((std::fabs(EndTempr - StartTempr) / (SweepRate / 60)) / Duration) + 1;
  KeepRatio = 100;
  double p = 0;
  if (MeasureType == 0) {
    // In continuous mode the count is the chosen percentage of c, and KeepRatio records that
    // percentage.
    const double r = KeepPercentOfChoice(KeepIndex);
    p = c * r / 100;
    KeepRatio = r;
  } else {
    // The count comes either from TemprCount or from the span over the increment plus one.
    // Example: 300 to 1.9 K in 50 K steps gives 298.1 / 50 + 1 = 6.962.
    p = CountChecked == 1 ? TemprCount : std::fabs(StartTempr - EndTempr) / std::fabs(TemprIncrement) + 1;
  }
  // No more points than the sweep time allows; the flag tells the caller the count was cut.
  if (p > c) {
    p = c;
    HysTimedContraint = true;
  }
  return ClampPointCount(p);
}

double THysteresisTemprCmd::GetFieldFromIx(int32_t ix, int32_t NK) const {
  // The first point and any one-point sweep sit exactly on StartTempr, and the last exactly on
  // EndTempr, so the endpoints carry no rounding from the spacing law.
  if (NK <= 1 || ix == 1) return StartTempr;
  if (ix == NK) return EndTempr;
  // An unknown law gives StartTempr for every inner point.
  if (MeasureType < 0 || MeasureType > 5) return StartTempr;
  return SpacingPoint(MeasureType, StartTempr, EndTempr, ix, NK);
}
