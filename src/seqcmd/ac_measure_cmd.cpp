/*
 * Builds, copies, writes, describes and parses the AC susceptibility sequence command, and aborts
 * a running AC measurement. GetFileString and ParseAcCommandText are a pair: the "ORV2AC" line
 * holds ten fixed fields, an optional "DR," target phase, autorange mode and gain, the amplitude
 * and frequency lists, then optional auto-centre, map-file and "H/F" list-generator tokens in that
 * order. The parser reads the shared AC/DC fields, so a sweep's nested AC settings can use it as
 * well. Tokens the line leaves out keep the values the object already had.
 */
#include "seqcmd/ac_measure_cmd.h"

#include "common/number_format.h"
#include "files/status.h"
#include "files/trace.h"
#include "measure/run_requests.h"
#include "seqcmd/cancel_measurement.h"
#include "seqcmd/token_reader.h"

// The defaults depend on the product: 1 for NIMB and 5 otherwise, for both the amplitude list and
// the amplitude generator range. A source command then overrides every class field.
TACMeasureCmd::TACMeasureCmd(const TACMeasureCmd* CopySeqCmd) : TAcDcCmd(kPlaceholderAC, CopySeqCmd) {
  const bool nimb = gOption.IsNimb();
  ac_ScanType = 1;
  ScanAmplitudes = {nimb ? 1.0 : 5.0};
  ScanFrequencies = {4000.0};
  runRzmCommand = 0;
  runACMeasureCommand = 0;
  Repetitions = 1;
  hSpaceStart = hSpaceEnd = nimb ? 1 : 5;
  if (CopySeqCmd) CopyClassFields(*CopySeqCmd);
}

void TACMeasureCmd::CopyClassFields(const TACMeasureCmd& s) {
  ScanAmplitudes = s.ScanAmplitudes;
  ScanFrequencies = s.ScanFrequencies;
  runACMeasureCommand = s.runACMeasureCommand;
  runRzmCommand = s.runRzmCommand;
  Repetitions = s.Repetitions;
  ac_sequencing = s.ac_sequencing;
  ac_ScanType = s.ac_ScanType;
  MeasureType = s.MeasureType;
  hSpacing = s.hSpacing;
  hSpaceStart = s.hSpaceStart;
  hSpaceEnd = s.hSpaceEnd;
  hSpaceCount = s.hSpaceCount;
  fSpacing = s.fSpacing;
  fSpaceStart = s.fSpaceStart;
  fSpaceEnd = s.fSpaceEnd;
  fSpaceCount = s.fSpaceCount;
}

void TACMeasureCmd::CopyCmd(const TACMeasureCmd* src) {
  // Copying from null or from itself does nothing; otherwise the base fields are copied first,
  // then this class's.
  if (!src || src == this) return;
  TAcDcCmd::CopyCmd(src);
  CopyClassFields(*src);
}

std::string TACMeasureCmd::GetFileString() const {
  // The phase token is written only when the phase is non-zero, and the parser resets it to 0, so
  // a zero phase survives a write and read.
  const std::string phase = ac_DrTargetPhase != 0 ? Format("\"DR,%g\"", ac_DrTargetPhase) : std::string();
  const std::string amps = "\"Amp " + JoinNumbers(ScanAmplitudes) + "\"";
  const std::string freqs = "\"Frq " + JoinNumbers(ScanFrequencies) + "\"";
  const std::string qmap = QmapFlags > 0 && !QmapFile.empty() ? QmapToken() : std::string();
  // The generator is written only when a count is above 1. Otherwise the line carries no
  // generator, and a parse keeps the object's generator fields.
  const std::string generator =
      hSpaceCount > 1 || fSpaceCount > 1
          ? Format("\"H/F,%d,%d,%g,%g,%d,%d,%g,%g\"", hSpacing, hSpaceCount, hSpaceStart, hSpaceEnd, fSpacing,
                   fSpaceCount, fSpaceStart, fSpaceEnd)
          : std::string();
  return Format("ORV2AC %d %d %g %d %d %d %d %g %g %d %s %d %g %s %s %s %s %s", DataFlags, MeasureType,
                Repetitions, StartStop, ac_sequencing, ac_measureMethod, ac_durationMode, ac_duration,
                ac_cycles, ac_Nulling, phase, ac_autorangeMode, ac_fixedGain, amps, freqs, AutoCenterToken(),
                qmap, generator);
}

namespace {
// A list for the editor: empty when the list is empty or starts with the "no value" mark -1.
std::string EditorList(const std::vector<double>& v) {
  // For example, {-1, 10} shows as empty, and {0.5, 1} as the joined list.
  if (v.empty() || v.front() == -1) return {};
  return JoinNumbers(v);
}
}  // namespace

std::string TACMeasureCmd::GetEditorString() const {
  const bool nimb = gOption.IsNimb();
  std::string s = gOption.ProductName + " AC Susceptibility";
  // A stop command is described without its method, lists or duration.
  if (StartStop != 0) return s + " Stop measuring";
  if (ac_measureMethod == 1 && !nimb) s += "(one-point)";
  if (ac_measureMethod == 3) s += "(three-point)";
  if (ac_measureMethod == 5) s += "(five-point)";
  s += MeasureType != 0 ? Format(" %g repetitions", Repetitions) : std::string(" continuous");
  const std::string amps = EditorList(ScanAmplitudes);
  const std::string freqs = EditorList(ScanFrequencies);
  if (ac_sequencing == 1) {
    s += " amplitude (" + amps + ") frequency (" + freqs + ")";
  } else {
    s += " frequency (" + freqs + ") amplitude (" + amps + ")";
  }
  if (ac_durationMode == 0) {
    s += Format(" for %g sec ", ac_duration);
  } else if (ac_durationMode == 1) {
    s += Format(" for %g cycles ", ac_cycles);
  } else {
    s += Format(" for max(%g sec, %g cycles) ", ac_duration, ac_cycles);
  }
  if (ac_autorangeMode == 0) {
    s += " Range " + RangeText(ac_fixedGain) + "mV";
  } else if (ac_autorangeMode == 1) {
    s += " Autorange";
  }
  if (!nimb) s += AutoCenterActive() ? " AutoCenter" : " AutoCenter off";
  if (QmapFlags > 0 || !QmapFile.empty()) s += " Mapfile \"" + QmapFile + "\"";
  return s;
}

namespace {

// Items after the four-character head ("Amp ", "Frq ") of a list token. An item that does not convert is
// an error; a list without items does not convert (the previous list stays).
int32_t ReadList(std::string_view token, std::vector<double>& list) {
  // "Amp 1,2.5" yields the items "1" and "2.5". A token of four characters or fewer yields no
  // items.
  const std::vector<std::string_view> items = SplitItems(token.size() > 4 ? token.substr(4) : "", ", ");
  std::vector<double> values;
  values.reserve(items.size());
  for (std::string_view item : items) {
    double v = 0;
    if (!ParseDouble(item, v)) return kParseError;
    values.push_back(v);
  }
  // The list is assigned only after every item converts, so a failure leaves the previous list in
  // place.
  if (values.empty()) return kParseFailed;
  list = std::move(values);
  return kParseOk;
}

int32_t ReadGenerator(std::string_view token, TACMeasureCmd* generator) {
  TACMeasureCmd* g = generator;
  int32_t iv[4] = {};
  double dv[4] = {};
  const std::vector<std::string_view> items = SplitItems(token, ", ");
  // Order in the token: hSpacing, hSpaceCount, hSpaceStart, hSpaceEnd, fSpacing, fSpaceCount, fSpaceStart,
  // fSpaceEnd; integers at 1, 2, 5 and 6.
  int32_t* const ints[4] = {g ? &g->hSpacing : &iv[0], g ? &g->hSpaceCount : &iv[1],
                            g ? &g->fSpacing : &iv[2], g ? &g->fSpaceCount : &iv[3]};
  double* const dbls[4] = {g ? &g->hSpaceStart : &dv[0], g ? &g->hSpaceEnd : &dv[1],
                           g ? &g->fSpaceStart : &dv[2], g ? &g->fSpaceEnd : &dv[3]};
  // kSlot maps token position k to a field slot. For example, k=2 (hSpaceStart) goes to dbls[0],
  // and k=5 (fSpaceCount) goes to ints[3]. items[0] is the "H/F" head, which is why k+1 is read.
  static constexpr int kSlot[8] = {0, 1, 0, 1, 2, 3, 2, 3};
  static constexpr bool kIsInt[8] = {true, true, false, false, true, true, false, false};
  // With no generator, the values land in the locals iv/dv, so the token is only checked. With
  // one, any fields written before a failing item keep their new values.
  for (std::size_t k = 0; k < 8; ++k) {
    double d = 0;
    if (items.size() < k + 2 || !ParseDouble(items[k + 1], d)) return kParseError;
    if (kIsInt[k]) {
      int32_t i = 0;
      if (!TruncToInt32(d, i)) return kParseError;
      *ints[kSlot[k]] = i;
    } else {
      *dbls[kSlot[k]] = d;
    }
  }
  return kParseOk;
}

}  // namespace

int32_t ParseAcCommandText(TAcDcCmd& cmd, std::string_view text, TACMeasureCmd* generator) {
  TTokenReader r(text);
  // Any of the ten leading fields missing gives kParseFailed; fields already read keep what was
  // read.
  if (!r.Integer(cmd.DataFlags) || !r.Integer(cmd.MeasureType) || !r.Number(cmd.Repetitions) ||
      !r.Integer(cmd.StartStop) || !r.Integer(cmd.ac_sequencing) || !r.Integer(cmd.ac_measureMethod) ||
      !r.Integer(cmd.ac_durationMode) || !r.Number(cmd.ac_duration) || !r.Number(cmd.ac_cycles) ||
      !r.Integer(cmd.ac_Nulling)) {
    return kParseFailed;
  }
  cmd.ac_DrTargetPhase = 0;
  // The target phase is present only when the next token itself is a "DR," item; a "DR," further on (in
  // a map-file name, say) is not looked at.
  std::string tok;
  if (r.PeekString(tok) && StartsWithNoCase(tok, "DR,")) {
    r.String(tok);
    if (!ParseDouble(std::string_view(tok).substr(3), cmd.ac_DrTargetPhase)) return kParseFailed;
  }
  if (!r.Integer(cmd.ac_autorangeMode) || !r.Number(cmd.ac_fixedGain)) return kParseFailed;

  // The amplitude token is required. One that does not start with "AMP" is consumed, and the list
  // stays as it was; the frequency token below works the same way.
  if (!r.String(tok) || tok.size() < 3) return kParseFailed;
  if (StartsWithNoCase(tok, "AMP")) {
    if (const int32_t res = ReadList(tok, cmd.ScanAmplitudes); res != kParseOk) return res;
  }
  if (!r.String(tok) || tok.size() < 3) return kParseFailed;
  if (StartsWithNoCase(tok, "FRQ")) {
    if (const int32_t res = ReadList(tok, cmd.ScanFrequencies); res != kParseOk) return res;
  }

  // Optional tokens, in their written order; a parse keeps the values the object had for any that are
  // absent.
  if (!r.String(tok) || tok.size() < 3) return kParseOk;
  // The optional kinds are tried only in the order A/C, Q/M, H/F. A token of an earlier kind that
  // follows a later one is never read.
  if (StartsWithNoCase(tok, "A/C")) {
    if (cmd.ReadAutoCenterToken(tok) != kParseOk) return kParseError;
    if (!r.String(tok) || tok.size() < 3) return kParseOk;
  }
  if (StartsWithNoCase(tok, "Q/M")) {
    if (cmd.ReadQmapToken(tok) != kParseOk) return kParseError;
    if (!r.String(tok) || tok.size() < 3) return kParseOk;
  }
  if (StartsWithNoCase(tok, "H/F")) {
    if (ReadGenerator(tok, generator) != kParseOk) return kParseError;
  }
  return kParseOk;
}

int32_t TACMeasureCmd::ParseCommandString(std::string_view text) {
  // The command passes itself as the generator, so an "H/F" token is stored rather than only
  // checked.
  return ParseAcCommandText(*this, text, this);
}

// Both stop flags are set before the cancel. The status returns to "Idle" only when
// CancelMeasurement(1) reports true, and QueryAbort is ignored.
int32_t TACMeasureCmd::AbortMeasure(int32_t /*QueryAbort*/) {
  ACStopRequest = true;
  LocateAbort = true;
  Trace(kTraceSequence, "Stopping Measurement AbortMeasure (04)");
  ShowStatus(0, "Stopping Measurement");
  if (CancelMeasurement(1)) ShowStatus(0, "Idle");
  return 0;
}
