/*
 * Builds the measurement state that the AC, DC, sweep and locate commands share. The constructor
 * sets defaults first and then, given a copy source, takes the creation copy set from it. CopyCmd
 * copies a slightly different set between existing objects. This file also writes and reads back
 * the A/C and Q/M option tokens, and holds small text helpers for sequence text.
 */
#include "seqcmd/sequence_cmd.h"

#include "common/number_format.h"
#include "config/settings.h"
#include "option/option_globals.h"
#include "seqcmd/token_reader.h"

TAcDcCmd::TAcDcCmd(const TAcDcCmd* CopySeqCmd) : TAcDcCmd(kPlaceholderAcDc, CopySeqCmd) {}

// Defaults come first, so fields outside the copy set (the scan lists, interactive, Duration and
// the others) keep their defaults even when a source is given.
TAcDcCmd::TAcDcCmd(int32_t placeholder, const TAcDcCmd* CopySeqCmd) : TSequenceCmd(placeholder) {
  SetDefaults();
  if (CopySeqCmd) CopyCreateSet(*CopySeqCmd);
}

void TAcDcCmd::SetDefaults() {
  // NIMB changes three AC defaults: an amplitude of 1 instead of 5, nulling off, and measure
  // method 1 instead of 3.
  const bool nimb = gOption.IsNimb();
  MeasureType = 1;
  // The flags are read once here, so a later change to DefaultDataFlags reaches only objects
  // created after it.
  DataFlags = DefaultDataFlags.load();
  QmapFlags = 0;
  QmapFile.clear();
  interactive = 0;
  StartStop = 0;
  AutoCenter = 1;
  fDeltaTime = gSettings.DeltaTime;
  fDeltaTemperature = gSettings.DeltaTemperature;
  fDeltaField = gSettings.DeltaField;
  runACMeasureCommand = 0;
  ScanAmplitudes.clear();
  ScanFrequencies.clear();
  ac_ScanType = 0;
  ac_amplitude = nimb ? 1 : 5;
  ac_frequency = 4000;
  ac_durationMode = 0;
  ac_duration = 1;
  ac_cycles = 100;
  ac_autorangeMode = 1;
  ac_fixedGain = 1;
  ac_sequencing = 1;
  ac_Nulling = nimb ? 0 : 1;
  ac_DrTargetPhase = 0;
  ac_measureMethod = nimb ? 1 : 3;
  runRzmCommand = 0;
  Amplitude = gCoilDefaults.MeasureAmplitude;
  Frequency = gCoilDefaults.MeasureFrequency;
  Duration = 0;
  Repetitions = 0;
  AutorangeMode = 0;
  FixedGain = 0;
}

// Unlike CopyCmd, this set takes Amplitude and Frequency but not Repetitions.
void TAcDcCmd::CopyCreateSet(const TAcDcCmd& s) {
  StartStop = s.StartStop;
  DataFlags = s.DataFlags;
  QmapFlags = s.QmapFlags;
  QmapFile = s.QmapFile;
  MeasureType = s.MeasureType;
  Amplitude = s.Amplitude;
  Frequency = s.Frequency;
  ac_sequencing = s.ac_sequencing;
  ac_amplitude = s.ac_amplitude;
  ac_frequency = s.ac_frequency;
  ac_durationMode = s.ac_durationMode;
  ac_duration = s.ac_duration;
  ac_cycles = s.ac_cycles;
  ac_autorangeMode = s.ac_autorangeMode;
  ac_fixedGain = s.ac_fixedGain;
  ac_Nulling = s.ac_Nulling;
  ac_DrTargetPhase = s.ac_DrTargetPhase;
  ac_measureMethod = s.ac_measureMethod;
  AutoCenter = s.AutoCenter;
  fDeltaTime = s.fDeltaTime;
  fDeltaTemperature = s.fDeltaTemperature;
  fDeltaField = s.fDeltaField;
}

void TAcDcCmd::CopyCmd(const TAcDcCmd* src) {
  // A null source, or the object itself, leaves every field as it is. The scan lists, ac_ScanType,
  // Amplitude, Frequency and Duration are not copied.
  if (!src || src == this) return;
  const TAcDcCmd& s = *src;
  MeasureType = s.MeasureType;
  DataFlags = s.DataFlags;
  QmapFlags = s.QmapFlags;
  QmapFile = s.QmapFile;
  Repetitions = s.Repetitions;
  ac_sequencing = s.ac_sequencing;
  ac_amplitude = s.ac_amplitude;
  ac_frequency = s.ac_frequency;
  ac_durationMode = s.ac_durationMode;
  ac_duration = s.ac_duration;
  ac_cycles = s.ac_cycles;
  ac_autorangeMode = s.ac_autorangeMode;
  ac_fixedGain = s.ac_fixedGain;
  ac_Nulling = s.ac_Nulling;
  ac_DrTargetPhase = s.ac_DrTargetPhase;
  ac_measureMethod = s.ac_measureMethod;
  StartStop = s.StartStop;
  AutoCenter = s.AutoCenter;
  fDeltaTime = s.fDeltaTime;
  fDeltaTemperature = s.fDeltaTemperature;
  fDeltaField = s.fDeltaField;
}

std::string TAcDcCmd::AutoCenterToken() const {
  // With %g, AutoCenter 1 and intervals 5, 0.5 and 100 give "A/C,1,5,0.5,100" between double
  // quotes.
  return Format("\"A/C,%d,%g,%g,%g\"", AutoCenter, fDeltaTime, fDeltaTemperature, fDeltaField);
}

std::string TAcDcCmd::QmapToken() const {
  return Format("\"Q/M,%d,%s\"", QmapFlags, QuoteSafe(QmapFile));
}

int32_t TAcDcCmd::ReadAutoCenterToken(std::string_view token) {
  const std::vector<std::string_view> items = SplitItems(token, ", ");
  // items[0] is the "A/C" mark itself; items 1..4 are the switch and the three intervals.
  double d = 0;
  int32_t ac = 0;
  // The switch goes through ParseDouble and TruncToInt32, so a missing or unconvertible switch
  // fails before any field changes.
  if (items.size() < 2 || !ParseDouble(items[1], d) || !TruncToInt32(d, ac)) return kParseError;
  AutoCenter = ac;
  double* const deltas[3] = {&fDeltaTime, &fDeltaTemperature, &fDeltaField};
  for (std::size_t k = 0; k < 3; ++k) {
    double d = 0;
    // Item k+2 must exist. For example, with four items the field interval (k = 2) fails after the
    // time and temperature intervals have already been stored.
    if (items.size() < k + 3 || !ParseDouble(items[k + 2], d)) return kParseError;
    *deltas[k] = d;
  }
  return kParseOk;
}

int32_t TAcDcCmd::ReadQmapToken(std::string_view token) {
  // From the fifth character: the flags up to the first comma, then the file name (which may itself
  // hold commas).
  const std::string_view rest = token.size() > 4 ? token.substr(4) : std::string_view();
  const std::size_t comma = rest.find(',');
  double flags = 0;
  int32_t iflags = 0;
  // With no comma, substr(0, npos) takes the whole rest as the flags, and the file name is then
  // cleared. For example, "Q/M,2,C:\data\a,b.dat" gives flags 2 and the file "C:/data/a,b.dat".
  if (!ParseDouble(rest.substr(0, comma), flags) || !TruncToInt32(flags, iflags)) return kParseError;
  QmapFlags = iflags;
  QmapFile = comma == std::string_view::npos ? std::string() : NormalizeFileName(rest.substr(comma + 1));
  return kParseOk;
}

void TAcDcCmd::ResetOptionTokens() {
  AutoCenter = 1;
  fDeltaTime = gSettings.DeltaTime;
  fDeltaTemperature = gSettings.DeltaTemperature;
  fDeltaField = gSettings.DeltaField;
  QmapFlags = 0;
  QmapFile.clear();
}

bool TAcDcCmd::AutoCenterActive() const {
  // For example, AutoCenter 1 with all three intervals at 0 is not in effect.
  return AutoCenter > 0 && (fDeltaTime != 0 || fDeltaTemperature != 0 || fDeltaField != 0);
}

std::string NormalizeFileName(std::string_view name) {
  std::string s(name);
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

std::string QuoteSafe(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '"') c = '\'';
  }
  return s;
}

std::string JoinNumbers(const std::vector<double>& values) {
  std::string s;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // No comma goes before the first value, and an empty list gives an empty string.
    if (i) s += ',';
    s += FormatG(values[i]);
  }
  return s;
}

std::string RangeText(double gain) {
  // The comparisons are exact, so only a gain of exactly 10 or 100 avoids "100".
  if (gain == 10) return "10";
  if (gain == 100) return "1";
  return "100";
}
