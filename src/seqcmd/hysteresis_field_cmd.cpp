/*
 * Turns a moment-versus-field sweep command into fields. The sweep runs over positions 1 to 8,
 * each mapped by its value mod 4 to HysHMin, HysHo or HysHMax, so its start and end positions fix
 * how many quadrants it covers. GetNumFields derives the per-scale point count HysQuadCount, the
 * HysHo index fHysHoIx and the turning fields. GetFieldFromIx then walks that scale back and
 * forth. Since it and GetIxFromField read HysQuadCount, GetNumFields must run after any change to
 * range, law or counts.
 */
#include "seqcmd/hysteresis_field_cmd.h"

#include <algorithm>
#include <cmath>

#include "common/number_format.h"
#include "seqcmd/ac_measure_cmd.h"
#include "seqcmd/sweep_support.h"
#include "seqcmd/token_reader.h"

namespace {
// Keeps the remainder in 0..3 for negatives too: Mod4(-1) is 3.
int32_t Mod4(int32_t p) {
  return ((p % 4) + 4) % 4;
}
constexpr int32_t kFirstPosition = 1;
constexpr int32_t kLastPosition = 8;
}  // namespace

THysteresisFieldCmd::THysteresisFieldCmd(const THysteresisFieldCmd* CopySeqCmd) : TDCMeasureCmd(CopySeqCmd) {
  // These defaults survive the copying constructor, because CopyClassFields leaves the scan lists
  // alone and only CopyCmd copies them.
  ScanAmplitudes = {gOption.IsNimb() ? 1.0 : 5.0};
  ScanFrequencies = {4000.0};
  if (CopySeqCmd) CopyClassFields(*CopySeqCmd);
}

void THysteresisFieldCmd::CopyClassFields(const THysteresisFieldCmd& s) {
  HysStart = s.HysStart;
  HysEnd = s.HysEnd;
  HysQuadCount = s.HysQuadCount;
  HysHMin = s.HysHMin;
  HysHo = s.HysHo;
  HysHMax = s.HysHMax;
  HysTimedContraint = s.HysTimedContraint;
  SweepRate = s.SweepRate;
  CountChecked = s.CountChecked;
  FieldCount = s.FieldCount;
  FieldIncrement = s.FieldIncrement;
  FieldApproach = s.FieldApproach;
  StepMode = s.StepMode;
  EndMode = s.EndMode;
  WaitTime = s.WaitTime;
  Repetitions = s.Repetitions;
  KeepIndex = s.KeepIndex;
  HysEndFieldN = s.HysEndFieldN;
  HysEndFields = s.HysEndFields;
}

void THysteresisFieldCmd::CopyCmd(const THysteresisFieldCmd* src) {
  if (!src || src == this) return;
  TDCMeasureCmd::CopyCmd(src);
  CopyClassFields(*src);
  ScanAmplitudes = src->ScanAmplitudes;
  ScanFrequencies = src->ScanFrequencies;
}

std::string THysteresisFieldCmd::GetFileString() const {
  // Repetitions is written twice, and parsing reads both into the one field, so the later value
  // wins. HysQuadCount and the turning fields are not written, because GetNumFields derives them.
  return Format("ORV2MH %d %d %d %g %g %g %g %d %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g %s %s",
                DataFlags, MeasureType, StartStop, Amplitude, Frequency, Duration, Repetitions, AutorangeMode,
                FixedGain, HysStart, HysEnd, HysHMin, HysHo, HysHMax, SweepRate, CountChecked, FieldCount,
                FieldIncrement, FieldApproach, StepMode, EndMode, WaitTime, Repetitions, KeepIndex,
                AutoCenterToken(), QmapToken());
}

int32_t THysteresisFieldCmd::ParseCommandString(std::string_view text) {
  TTokenReader r(text);
  if (!r.Integer(DataFlags) || !r.Integer(MeasureType) || !r.Integer(StartStop) || !r.Number(Amplitude) ||
      !r.Number(Frequency) || !r.Number(Duration) || !r.Number(Repetitions) || !r.Integer(AutorangeMode) ||
      !r.Number(FixedGain)) {
    return kParseFailed;
  }
  // The positions decide how many turning points the sweep has; a pair outside the positions the sweep
  // knows does not convert.
  double start = 0;
  double end = 0;
  if (!r.Number(start) || !r.Number(end)) return kParseFailed;
  // Positions are truncated, so 2.7 counts as 2, though the raw value is stored. With start 3, an
  // end of 2 or 9 fails.
  const int32_t s = TruncSaturated(start);
  const int32_t e = TruncSaturated(end);
  if (s < kFirstPosition || e < s || e > kLastPosition) return kParseFailed;
  HysStart = start;
  HysEnd = end;
  if (!r.Number(HysHMin) || !r.Number(HysHo) || !r.Number(HysHMax) || !r.Number(SweepRate) ||
      !r.Number(CountChecked) || !r.Number(FieldCount) || !r.Number(FieldIncrement) ||
      !r.Number(FieldApproach) || !r.Number(StepMode) || !r.Number(EndMode) || !r.Number(WaitTime) ||
      !r.Number(Repetitions) || !r.Number(KeepIndex)) {
    return kParseFailed;
  }
  ResetOptionTokens();
  std::string tok;
  if (!r.String(tok)) return kParseOk;
  if (tok.size() > 3 && StartsWithNoCase(tok, "A/C")) {
    if (ReadAutoCenterToken(tok) != kParseOk) return kParseError;
    if (!r.String(tok)) return kParseOk;
  }
  if (tok.size() > 3 && StartsWithNoCase(tok, "Q/M")) {
    if (ReadQmapToken(tok) != kParseOk) return kParseError;
    if (!r.String(tok)) return kParseOk;
  }
  // The AC settings for AC points taken during the sweep; its result does not change this one's, and a
  // list-generator item in it is only checked (a sweep has no list generators).
  if (StartsWithNoCase(tok, "ORV")) ParseAcCommandText(*this, NestedTokenText(tok), nullptr);
  return kParseOk;
}

// Positions 4 and 8 give HysHMin, 2 and 6 give HysHMax, and odd ones HysHo. Any integer works, so
// 0, 1 and 2 index the three fields.
double THysteresisFieldCmd::FieldOfPosition(int32_t p) const {
  switch (Mod4(p)) {
    case 0:
      return HysHMin;
    case 2:
      return HysHMax;
    default:
      return HysHo;
  }
}

// Clamped again because the fields may change after parsing: a start of 0 becomes 1, and an end
// below the start gives zero quadrants.
void THysteresisFieldCmd::SweepPositions(int32_t& s, int32_t& e) const {
  s = std::clamp(TruncSaturated(HysStart), kFirstPosition, kLastPosition);
  e = std::clamp(TruncSaturated(HysEnd), s, kLastPosition);
}

std::string THysteresisFieldCmd::GetEditorString() const {
  static constexpr const char* kLaw[6] = {"Continuous", "Linear", "H^2", "H^1/2", "1/H", "log(H)"};
  int32_t b = 0;
  int32_t e = 0;
  SweepPositions(b, e);
  const int32_t n = e - b;
  std::string kind;
  if (runRzmCommand == 1) {
    kind = runACMeasureCommand == 1 ? "(DC+AC)" : "(DC)";
  } else if (runACMeasureCommand == 1) {
    kind = "(AC)";
  }
  std::string s = gOption.ProductName + " Moment " + kind + " vs Field " + std::to_string(n) + " Quadrant";
  if (n != 1) s += "s";
  std::string range;
  if (n == 0) {
    range = FormatG(FieldOfPosition(b)) + " Oe";
  } else if (n == 1) {
    range = FormatG(FieldOfPosition(b)) + " Oe to " + FormatG(FieldOfPosition(e)) + " Oe";
  } else if (n == 2) {
    static constexpr int kFrom[4] = {0, 1, 2, 1};  // by b mod 4: Min->Max, Ho->Max, Max->Min, Ho->Min
    static constexpr int kTo[4] = {2, 2, 0, 0};
    range =
        FormatG(FieldOfPosition(kFrom[Mod4(b)])) + " Oe to " + FormatG(FieldOfPosition(kTo[Mod4(b)])) + " Oe";
  } else {
    range = FormatG(HysHMin) + " Oe to " + FormatG(HysHMax) + " Oe";
  }
  s += " " + range + " " + (StepMode != 2 ? "Step" : "Sweep") + " ";
  // Here MeasureType selects the spacing law. A value outside 0..5 adds no name.
  if (MeasureType >= 0 && MeasureType <= 5) s += kLaw[MeasureType];
  s += " ";
  s += AutoCenterActive() ? " AutoCenter ON" : " AutoCenter OFF";
  if (QmapFlags > 0 || !QmapFile.empty()) s += " Mapfile \"" + QmapFile + "\"";
  return s;
}

int32_t THysteresisFieldCmd::GetNumFields() {
  HysTimedContraint = false;
  int32_t s = 0;
  int32_t e = 0;
  SweepPositions(s, e);
  const int32_t n = e - s;
  // Start 1, end 4 fills HysHo, HysHMax, HysHMin: the start, each extreme turn and the end.
  // Entries stop at the array's size.
  HysEndFieldN = 1;
  HysEndFields[0] = FieldOfPosition(s);
  for (int32_t i = s + 1; i <= e && HysEndFieldN < static_cast<int32_t>(HysEndFields.size()); ++i) {
    // A pass through HysHo is not a turn, unless the sweep ends there.
    if ((Mod4(i) == 1 || Mod4(i) == 3) && i != e) continue;
    HysEndFields[static_cast<std::size_t>(HysEndFieldN++)] = FieldOfPosition(i);
  }
  if (n == 0) return 1;

  // Span over SweepRate over Duration, plus one: a span of 1000, rate 10 and duration 5 give 21.
  const double c = std::fabs((HysHMax - HysHMin) / SweepRate / Duration) + 1;
  KeepRatio = 100;
  double p = 0;
  // Law 0 keeps a percentage of c. Other laws use FieldCount or the span over FieldIncrement plus
  // one, so 1000 over 50 gives 21.
  if (MeasureType == 0) {
    const double r = KeepPercentOfChoice(KeepIndex);
    p = c * r / 100;
    KeepRatio = r;
  } else {
    p = CountChecked == 1 ? FieldCount : std::fabs((HysHMax - HysHMin) / FieldIncrement) + 1;
  }
  // In Sweep mode the count is capped at c, and HysTimedContraint records the cut.
  if (p > c && StepMode == 2) {
    p = c;
    HysTimedContraint = true;
  }
  const int32_t Q = ClampPointCount(p);
  HysQuadCount = Q;
  if (Q == 1) return 1;

  // This must follow the HysQuadCount assignment, because GetIxFromField reads it. o and h are the
  // scale points just below and just above HysHo.
  fHysHoIx = GetIxFromField(HysHo);
  const int64_t q = Q;
  const int64_t o = TruncSaturated(fHysHoIx);
  const int64_t h = CeilSaturated(fHysHoIx);
  const int32_t s2 = s > 4 ? s - 4 : s;
  int64_t count = 1;
  // s2 folds starts 5..8 onto 1..4. With Q 21 and HysHo at 11, case 11 gives 21 - 11 + 1 = 11
  // points, and case 24 gives 41, counting the turn once.
  switch (s2 * 10 + n) {
    // From HysHo going up.
    case 11:
      count = q - o + 1;
      break;
    case 12:
      count = 2 * q - 2 * o + 1;
      break;
    case 13:
      count = 2 * q - o;
      break;
    case 14:
      count = 2 * q - o - 1 + h;
      break;
    case 15:
      count = 3 * q - o - 1;
      break;
    case 16:
      count = 4 * q - 2 * o - 1;
      break;
    case 17:
      count = 4 * q - o - 2;
      break;
    // From HysHMax.
    case 21:
      count = q - o + 1;
      break;
    case 22:
      count = q;
      break;
    case 23:
      count = q + h - 1;
      break;
    case 24:
      count = 2 * q - 1;
      break;
    case 25:
      count = 3 * q - o - 1;
      break;
    case 26:
      count = 3 * q - 2;
      break;
    // From HysHo going down.
    case 31:
      count = h;
      break;
    case 32:
      count = 2 * h - 1;
      break;
    case 33:
      count = q + h - 1;
      break;
    case 34:
      count = 2 * q + h - o - 1;
      break;
    case 35:
      count = 2 * q + h - 2;
      break;
    // From HysHMin.
    case 41:
      count = h;
      break;
    case 42:
      count = q;
      break;
    case 43:
      count = 2 * q - o;
      break;
    case 44:
      count = 2 * q - 1;
      break;
    default:
      count = 1;
      break;
  }
  // The count is bounded in 64 bits before narrowing, so it cannot wrap.
  return static_cast<int32_t>(std::clamp<int64_t>(count, 1, 4 * static_cast<int64_t>(kMaxSweepPoints)));
}

double THysteresisFieldCmd::GetFieldFromIx(int32_t ix, int32_t NH) const {
  int32_t s = 0;
  int32_t e = 0;
  SweepPositions(s, e);
  if (NH <= 1 || ix == 1) return FieldOfPosition(s);
  if (ix == NH) return FieldOfPosition(e);
  const int64_t q = HysQuadCount;
  if (q < 2) return 0;
  int64_t offset = 0;
  // Places ix 1 on the start's scale index: HysHMin at 1, HysHMax at Q, a rising HysHo at o, and a
  // falling one at 2Q - h, which the fold maps to h.
  switch (Mod4(s)) {
    case 1:
      offset = static_cast<int64_t>(TruncSaturated(fHysHoIx)) - 1;
      break;
    case 2:
      offset = q - 1;
      break;
    case 3:
      offset = 2 * q - CeilSaturated(fHysHoIx) - 1;
      break;
    default:
      offset = 0;
      break;
  }
  // The walk goes up and down the scale 1..Q: one period is 2Q - 2 points.
  int64_t f = static_cast<int64_t>(ix) + offset;
  const int64_t period = 2 * q - 2;
  // With Q 5, f from 1 to 9 becomes 1,2,3,4,5,4,3,2,1: values past the period wrap, and values
  // past Q reflect.
  if (f > period) f = (f - 1) % period + 1;
  if (f > q) f = 2 * q - f;
  if (q == 2) return f <= 1 ? HysHMin : HysHMax;
  if (q == 3) return f <= 1 ? HysHMin : (f == 2 ? HysHo : HysHMax);
  // An empty or reversed range, or an unknown law, answers HysHMax.
  if (!(HysHMax > HysHMin) || MeasureType < 0 || MeasureType > 5) return HysHMax;
  return std::clamp(SpacingPoint(MeasureType, HysHMin, HysHMax, f, q), HysHMin, HysHMax);
}

// Inverts SpacingPoint by bisection, assuming its points rise with f, then interpolates between
// neighbours. Fields beyond either end give 1 or Q, and NaN gives 1.
double THysteresisFieldCmd::IndexOnScale(double H, int32_t Q) const {
  auto point = [&](int64_t f) { return SpacingPoint(MeasureType, HysHMin, HysHMax, f, Q); };
  if (!(H > point(1))) return 1;
  if (!(H < point(Q))) return Q;
  int64_t lo = 1;
  int64_t hi = Q;
  while (hi - lo > 1) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (point(mid) <= H) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const double a = point(lo);
  const double b = point(lo + 1);
  return static_cast<double>(lo) + (b > a ? (H - a) / (b - a) : 0.0);
}

double THysteresisFieldCmd::GetIxFromField(double H) const {
  const int32_t Q = HysQuadCount;
  if (Q < 2) return 1;
  // Only the exact ends match, and any other field falls midway.
  if (Q == 2) return H == HysHMin ? 1 : (H == HysHMax ? 2 : 1.5);
  if (Q == 3) return H == HysHMin ? 1 : (H == HysHMax ? 3 : 2);
  if (HysHMax <= HysHMin || MeasureType < 0 || MeasureType > 5) return 1;
  const double q1 = Q - 1;
  // With a range of -1000..1000 and Q 21, H 0 gives 11.
  if (MeasureType <= kLawLinear) return 1 + q1 * (H - HysHMin) / (HysHMax - HysHMin);
  // Maps magnitudes through the law, with zero counted as 1 for the reciprocal and log laws. For
  // the square law over 0..10 with Q 11, H 5 gives 3.5.
  if (HysHMin * HysHMax >= 0) {
    const bool zeroIsOne = MeasureType == kLawReciprocal || MeasureType == kLawLogarithm;
    auto scale = [&](double x, bool zeroMeansOne) {
      double m = std::fabs(x);
      if (zeroMeansOne && m == 0) m = 1;
      switch (MeasureType) {
        case kLawSquare:
          return m * m;
        case kLawSquareRoot:
          return std::sqrt(m);
        case kLawReciprocal:
          return 1 / m;
        default:
          return std::log(m);
      }
    };
    const double tMin = scale(HysHMin, zeroIsOne);
    const double tMax = scale(HysHMax, zeroIsOne);
    const double den = tMax - tMin;
    if (den == 0 || !std::isfinite(den)) return 1;
    return 1 + q1 * (scale(H, zeroIsOne) - tMin) / den;
  }
  // A two-sided range: where the law's own scale points reach H.
  return IndexOnScale(H, Q);
}
