/*
 * Handles the DC measurement command line and its stop. The constructor and CopyCmd fill the
 * fields, GetFileString writes them in the order Parse reads them, and Parse then takes optional
 * auto-centre and map tokens followed by an optional nested "ORV" line. AbortMeasure raises the
 * stop flags and waits for the run to end.
 */
#include "seqcmd/dc_measure_cmd.h"

#include "common/number_format.h"
#include "files/status.h"
#include "files/trace.h"
#include "measure/run_requests.h"
#include "seqcmd/cancel_measurement.h"
#include "seqcmd/token_reader.h"

// The defaults of 1 are set first and are replaced only when a source is given.
TDCMeasureCmd::TDCMeasureCmd(const TDCMeasureCmd* CopySeqCmd) : TAcDcCmd(kPlaceholderDC, CopySeqCmd) {
  Duration = 1;
  Repetitions = 1;
  AutorangeMode = 1;
  FixedGain = 1;
  if (CopySeqCmd) {
    Duration = CopySeqCmd->Duration;
    Repetitions = CopySeqCmd->Repetitions;
    AutorangeMode = CopySeqCmd->AutorangeMode;
    FixedGain = CopySeqCmd->FixedGain;
  }
}

// A null source or copying onto itself does nothing.
void TDCMeasureCmd::CopyCmd(const TDCMeasureCmd* src) {
  if (!src || src == this) return;
  TAcDcCmd::CopyCmd(src);
  Amplitude = src->Amplitude;
  Frequency = src->Frequency;
  StartStop = src->StartStop;
  Duration = src->Duration;
  Repetitions = src->Repetitions;
  AutorangeMode = src->AutorangeMode;
  FixedGain = src->FixedGain;
}

std::string TDCMeasureCmd::GetFileString() const {
  return Format("ORV2AD %d %d %d %g %g %g %g %d %g %s %s", DataFlags, MeasureType, StartStop, Amplitude,
                Frequency, Duration, Repetitions, AutorangeMode, FixedGain, AutoCenterToken(), QmapToken());
}

std::string TDCMeasureCmd::GetEditorString() const {
  std::string s = gOption.ProductName + " DC Magnetization";
  if (StartStop != 0) return s + " Stop measuring";
  s += Format(" for %g sec at %g mm %g Hz", Duration, Amplitude, Frequency);
  s += MeasureType != 0 ? Format(" %g repetitions", Repetitions) : std::string(" continuous");
  // AutorangeMode values other than 0 and 1 add no range text.
  if (AutorangeMode == 0) {
    s += " Range " + RangeText(FixedGain) + "mV";
  } else if (AutorangeMode == 1) {
    s += " Autorange";
  }
  s += AutoCenterActive() ? " AutoCenter" : " AutoCenter off";
  if (QmapFlags > 0 || !QmapFile.empty()) s += " Mapfile \"" + QmapFile + "\"";
  return s;
}

// With four or fewer characters the text is empty. For "ORVx^a.dat^", the result is "a.dat" in
// double quotes.
std::string NestedTokenText(std::string_view token) {
  std::string s(token.size() > 4 ? token.substr(4) : std::string_view());
  for (char& c : s) {
    if (c == '^') c = '"';
  }
  return s;
}

int32_t TDCMeasureCmd::ParseCommandString(std::string_view text) {
  return Parse(text, 0);
}

int32_t TDCMeasureCmd::Parse(std::string_view text, int depth) {
  TTokenReader r(text);
  if (!r.Integer(DataFlags) || !r.Integer(MeasureType) || !r.Integer(StartStop) || !r.Number(Amplitude) ||
      !r.Number(Frequency) || !r.Number(Duration) || !r.Number(Repetitions) || !r.Integer(AutorangeMode) ||
      !r.Number(FixedGain)) {
    return kParseFailed;
  }
  // Reached only once every required number has parsed, so a failed line keeps the previous option
  // tokens. A required field that fails still leaves the earlier fields overwritten.
  ResetOptionTokens();
  std::string tok;
  if (!r.String(tok)) return kParseOk;
  // A bare "A/C" or "Q/M" is not taken as an option. A malformed option gives kParseError rather
  // than kParseFailed.
  if (tok.size() > 3 && StartsWithNoCase(tok, "A/C")) {
    if (ReadAutoCenterToken(tok) != kParseOk) return kParseError;
    if (!r.String(tok)) return kParseOk;
  }
  if (tok.size() > 3 && StartsWithNoCase(tok, "Q/M")) {
    if (ReadQmapToken(tok) != kParseOk) return kParseError;
    if (!r.String(tok)) return kParseOk;
  }
  // A nested DC line; its result does not change this one's.
  if (StartsWithNoCase(tok, "ORV") && depth < kMaxNestedTokenDepth) Parse(NestedTokenText(tok), depth + 1);
  return kParseOk;
}

// LocateAbort is set as well, and the result is 0 whether or not the run stopped in time.
int32_t TDCMeasureCmd::AbortMeasure(int32_t /*QueryAbort*/) {
  DCStopRequest = true;
  LocateAbort = true;
  Trace(kTraceSequence, "Stopping Measurement AbortMesaure (02)");
  ShowStatus(0, "Stopping Measurement");
  if (CancelMeasurement(2)) ShowStatus(0, "Idle");
  return 0;
}
