/*
 * Turns host sequence lines into TSequenceStep records, then uses those records to predict run
 * times and to test when a step is done. ParseSequenceLine reads the first word and hands the rest
 * to ParseFieldArgs, ParseTempArgs, ParseChamberArgs or its own WAIT and WAITFOR parsing. All of
 * them share Split, Number and Choice to read words, numbers and named codes. When a platform is
 * given, its limits bound the field, the temperature and their rates at parse time.
 * EstimateStepSeconds replays the parsed steps from the platform's present field, temperature and
 * magnet mode, and WaitForSatisfied checks the platform's status codes for the parts a WAITFOR
 * step names.
 */
#include "sequence_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "host_input.h"
#include "platform_constants.h"

using namespace platform;

namespace {

// Uppercases through unsigned char, because passing a negative char to toupper is undefined; every
// keyword match in this file compares against this uppercase form.
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// Space, tab and carriage return all separate words, and a run of them yields no empty word, so
// "1000   5\r" gives exactly two words.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> words;
  std::string w;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

bool Number(const std::string& s, double& v) {
  const char* b = s.data();
  const char* e = b + s.size();
  // from_chars does not accept a leading '+', so one is skipped here to allow "+5"; a leading '-'
  // is handled by from_chars itself.
  if (b != e && *b == '+') ++b;
  const auto r = std::from_chars(b, e, v);
  // The whole word must be consumed and the value must be finite, so "5x", "inf" and "nan" all
  // fail.
  return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

// A name from `names` (index = code) or its code as a number in 0..names.size()-1.
bool Choice(const std::string& word, const std::vector<const char*>& names, int32_t& code) {
  // Names are compared with the uppercased word, so every name list must be uppercase. A number
  // counts as a code only if it is whole and in range: with three names, "2" and "2.0" give 2,
  // while "3" and "1.5" fail.
  const std::string u = Upper(word);
  for (size_t i = 0; i < names.size(); ++i)
    if (u == names[i]) {
      code = static_cast<int32_t>(i);
      return true;
    }
  double d = 0;
  if (Number(word, d) && d == std::floor(d) && d >= 0 && d < static_cast<double>(names.size())) {
    code = static_cast<int32_t>(d);
    return true;
  }
  return false;
}

std::string Join(const std::vector<const char*>& names) {
  std::string s;
  for (const char* n : names) s += (s.empty() ? "" : ", ") + std::string(n);
  return s;
}

// Writes the shortest text that reads back as the same double, for use in error messages; it gives
// "?" only if the 64-byte buffer is too small.
std::string Num(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

// The position of each name in these lists is the code that Choice stores, so reordering a list
// changes the codes that parsed steps carry.
const std::vector<const char*> kFieldApproaches = {"LINEAR", "NOOVERSHOOT", "OSCILLATE"};
const std::vector<const char*> kMagnetModes = {"PERSISTENT", "DRIVEN"};
const std::vector<const char*> kTempApproaches = {"FASTSETTLE", "NOOVERSHOOT"};

struct TChamberName {
  const char* Name;
  int32_t Code;
};
// Unlike the lists above, chamber names map to explicit platform command codes, so their order
// here does not matter.
const TChamberName kChamberNames[] = {
    {"SEAL", kChamberSeal},
    {"PURGE", kChamberPurgeSeal},
    {"VENT", kChamberVent},
    {"PUMP", kChamberPumpContinuous},
    {"FLOOD", kChamberVentContinuous},
    {"HIVAC", kChamberHighVacuum},
    {"EXTPURGE", kChamberExtendedPurgeSeal},
};

}  // namespace

bool ParseFieldArgs(const std::string& args, const TPlatformModel* limits, TSequenceStep& step,
                    std::string& error) {
  const auto w = Split(args);
  // Without a platform the bounds stay open: any finite field passes, and so does any non-negative
  // rate.
  double maxField = HUGE_VAL, rateMin = 0, rateMax = HUGE_VAL;
  if (limits) limits->GetMagnetLimits(maxField, rateMin, rateMax);
  // Number stores the field straight into step.Value; the line takes at most four words: field,
  // rate, approach and mode.
  if (w.empty() || w.size() > 4 || !Number(w[0], step.Value)) {
    error = "FIELD takes: field (Oe) [rate (Oe/s)] [approach] [mode]";
    return false;
  }
  if (std::fabs(step.Value) > maxField) {
    error = "field " + w[0] + " Oe is beyond the magnet limit of " + Num(maxField) + " Oe";
    return false;
  }
  // These defaults apply when the optional words are absent; the default rate of 0 is never
  // checked against the rate limits.
  step.Rate = 0;
  step.Approach = kApproachLinear;
  step.Mode = kModeDriven;
  size_t i = 1;
  // The optional words are taken in a fixed order, each only if it parses. In "1000 1" the 1 is
  // read as a rate, not as approach code 1. In "1000 OSCILLATE" the word fails as a rate and is
  // then tried as an approach.
  if (i < w.size() && Number(w[i], step.Rate)) {
    if (step.Rate < rateMin || step.Rate > rateMax) {
      error = "field rate " + w[i] + " Oe/s is outside " + Num(rateMin) + " to " + Num(rateMax) + " Oe/s";
      return false;
    }
    ++i;
  }
  if (i < w.size() && Choice(w[i], kFieldApproaches, step.Approach)) ++i;
  if (i < w.size() && Choice(w[i], kMagnetModes, step.Mode)) ++i;
  // A leftover word is either out of order or unknown. For example, in "1000 DRIVEN LINEAR" the
  // approach slot has already passed when LINEAR is reached.
  if (i < w.size()) {
    error = "FIELD: '" + w[i] + "' is not a rate, an approach (" + Join(kFieldApproaches) + ") or a mode (" +
            Join(kMagnetModes) + ")";
    return false;
  }
  return true;
}

bool ParseTempArgs(const std::string& args, const TPlatformModel* limits, TSequenceStep& step,
                   std::string& error) {
  const auto w = Split(args);
  // Without a platform the temperature only has to be non-negative, and any non-negative rate
  // passes.
  double lo = 0, hi = HUGE_VAL, rateLo = 0, rateHi = HUGE_VAL;
  if (limits) limits->GetTempLimits(lo, hi, rateLo, rateHi);
  if (w.empty() || w.size() > 3 || !Number(w[0], step.Value)) {
    error = "TEMP takes: temperature (K) [rate (K/min)] [approach]";
    return false;
  }
  if (step.Value < lo || step.Value > hi) {
    error = "temperature " + w[0] + " K is outside " + Num(lo) + " to " + Num(hi) + " K";
    return false;
  }
  step.Rate = 0;
  step.Approach = kTempApproachFastSettle;
  size_t i = 1;
  // The same fixed order as FIELD applies, rate first and then approach, but there is no mode
  // word.
  if (i < w.size() && Number(w[i], step.Rate)) {
    if (step.Rate < rateLo || step.Rate > rateHi) {
      error =
          "temperature rate " + w[i] + " K/min is outside " + Num(rateLo) + " to " + Num(rateHi) + " K/min";
      return false;
    }
    ++i;
  }
  if (i < w.size() && Choice(w[i], kTempApproaches, step.Approach)) ++i;
  if (i < w.size()) {
    error = "TEMP: '" + w[i] + "' is not a rate or an approach (" + Join(kTempApproaches) + ")";
    return false;
  }
  return true;
}

bool ParseChamberArgs(const std::string& args, TSequenceStep& step, std::string& error) {
  const auto w = Split(args);
  // The argument must be exactly one word: either a chamber name in any letter case or a whole
  // number from 0 to 99, which becomes a raw command code.
  if (w.size() == 1) {
    for (const auto& c : kChamberNames)
      if (Upper(w[0]) == c.Name) {
        step.Command = c.Code;
        return true;
      }
    double d = 0;
    if (Number(w[0], d) && d == std::floor(d) && d >= 0 && d <= 99) {
      step.Command = static_cast<int32_t>(d);
      return true;
    }
  }
  // The message lists the chamber names in table order.
  std::string names;
  for (const auto& c : kChamberNames) names += (names.empty() ? "" : ", ") + std::string(c.Name);
  error = "CHAMBER takes one of " + names + " (or a command code)";
  return false;
}

bool ParseSequenceLine(const std::string& text, int line, const TPlatformModel& platform,
                       const std::function<bool(const std::string&)>& isOptionKeyword, TSequenceStep& step,
                       std::string& error) {
  // Resets the step so nothing from an earlier parse into the same object survives, such as a
  // WAITFOR flag or timeout.
  step = TSequenceStep{};
  step.Line = line;
  step.Text = text;
  // The keyword ends at the first space or tab; any further blanks before the arguments are
  // dropped by Split in each argument parser.
  const auto blank = text.find_first_of(" \t");
  const std::string word = text.substr(0, blank);
  const std::string rest = blank == std::string::npos ? "" : text.substr(blank + 1);
  const std::string key = Upper(word);
  // For REM the text is kept only in step.Text, and its arguments are never checked.
  if (key == "REM") {
    step.Kind = TStepKind::Remark;
    return true;
  }
  if (key == "FIELD") {
    step.Kind = TStepKind::Field;
    return ParseFieldArgs(rest, &platform, step, error);
  }
  if (key == "TEMP") {
    step.Kind = TStepKind::Temp;
    return ParseTempArgs(rest, &platform, step, error);
  }
  if (key == "CHAMBER") {
    step.Kind = TStepKind::Chamber;
    return ParseChamberArgs(rest, step, error);
  }
  if (key == "WAIT") {
    step.Kind = TStepKind::Wait;
    const auto w = Split(rest);
    if (w.size() != 1 || !ParseWaitSeconds(w[0], step.Value)) {
      error = "WAIT takes a number of seconds (0 to " + Num(kMaxHostWaitSeconds) + "), not '" +
              (w.empty() ? std::string() : w[0]) + "'";
      return false;
    }
    return true;
  }
  if (key == "WAITFOR") {
    step.Kind = TStepKind::WaitFor;
    const auto w = Split(rest);
    // Words may repeat and come in any order. TIMEOUT consumes the word after it, so a TIMEOUT at
    // the end of the line falls to the error branch, and a later TIMEOUT overrides an earlier one.
    for (size_t i = 0; i < w.size(); ++i) {
      const std::string u = Upper(w[i]);
      if (u == "FIELD") {
        step.ForField = true;
      } else if (u == "TEMP") {
        step.ForTemp = true;
      } else if (u == "CHAMBER") {
        step.ForChamber = true;
      } else if (u == "TIMEOUT" && i + 1 < w.size()) {
        // A timeout of zero is refused here even when ParseWaitSeconds accepts 0.
        if (!ParseWaitSeconds(w[i + 1], step.Timeout) || step.Timeout <= 0) {
          error = "WAITFOR's TIMEOUT takes a number of seconds (above 0, at most " +
                  Num(kMaxHostWaitSeconds) + "), not '" + w[i + 1] + "'";
          return false;
        }
        ++i;
      } else {
        error = "WAITFOR takes FIELD, TEMP and/or CHAMBER, then optionally TIMEOUT seconds; '" + w[i] +
                "' is none of these";
        return false;
      }
    }
    if (!step.ForField && !step.ForTemp && !step.ForChamber) {
      error = "WAITFOR needs FIELD, TEMP or CHAMBER";
      return false;
    }
    return true;
  }
  // Host keywords are tested first, so an option keyword spelled like one of them never becomes an
  // option step. The option receives the word in its original letter case.
  if (isOptionKeyword(word)) {
    step.Kind = TStepKind::Option;
    step.Keyword = word;
    step.Params = rest;
    return true;
  }
  error = "unknown sequence step '" + word + "' (host steps: REM, FIELD, TEMP, WAITFOR, WAIT, CHAMBER; " +
          "option steps start with a keyword the option registered)";
  return false;
}

// Set steps themselves count as 0 seconds; in the estimate, time passes only during WAIT and
// WAITFOR steps.
std::vector<double> EstimateStepSeconds(const std::vector<TSequenceStep>& steps, TPlatformModel& platform) {
  double field = 0, temp = 0;
  int32_t status = 0;
  platform.GetField(field, status);
  platform.GetTemperature(temp, status);
  bool persistent = platform.MagnetPersistent();
  double pendingField = 0, pendingTemp = 0, pendingChamber = 0;  // changes still under way
  // Advances the estimated clock: each pending change shrinks by the seconds just spent, but never
  // below zero.
  auto pass = [&](double s) {
    pendingField = std::max(0.0, pendingField - s);
    pendingTemp = std::max(0.0, pendingTemp - s);
    pendingChamber = std::max(0.0, pendingChamber - s);
  };
  std::vector<double> est;
  for (const auto& s : steps) {
    double t = 0;
    switch (s.Kind) {
      case TStepKind::Field:
        // Each change is timed from the state the previous step left, so a later FIELD starts from
        // the previous target and mode rather than the present field. A new set step replaces any
        // change still pending for the same part.
        pendingField = platform.FieldChangeSeconds(field, persistent, s.Value, s.Rate, s.Approach, s.Mode);
        field = s.Value;
        persistent = s.Mode == kModePersistent;
        break;
      case TStepKind::Temp:
        pendingTemp = platform.TempChangeSeconds(temp, s.Value, s.Rate, s.Approach);
        temp = s.Value;
        break;
      case TStepKind::Chamber:
        pendingChamber = platform.ChamberCommandSeconds(s.Command);
        break;
      case TStepKind::Wait:
        t = s.Value;
        break;
      case TStepKind::WaitFor:
        // Waits for the longest change among the named parts, capped by the timeout. For example,
        // after a FIELD change costing 120 s and a WAIT of 30 s, pendingField is 90, so WAITFOR
        // FIELD counts 90 s; with TIMEOUT 60 it counts 60 s.
        t = std::min(s.Timeout, std::max({s.ForField ? pendingField : 0.0, s.ForTemp ? pendingTemp : 0.0,
                                          s.ForChamber ? pendingChamber : 0.0}));
        break;
      case TStepKind::Option:
      case TStepKind::Remark:
        break;
    }
    pass(t);
    est.push_back(t);
  }
  return est;
}

// The check fails as soon as any named part is not stable; a step that names no part is always
// satisfied.
bool WaitForSatisfied(const TSequenceStep& step, TPlatformModel& platform) {
  double v = 0;
  int32_t s = 0;
  if (step.ForField) {
    platform.GetField(v, s);
    // Either stable field status passes, whether persistent or driven.
    if (s != kFieldPersistentStable && s != kFieldDrivenStable) return false;
  }
  if (step.ForTemp) {
    platform.GetTemperature(v, s);
    if (s != kTempStable) return false;
  }
  if (step.ForChamber) {
    s = platform.GetChamber();
    // The chamber counts as settled in every state except these three transition states.
    if (s == kChamberPurging || s == kChamberVenting || s == kChamberPreHiVac) return false;
  }
  return true;
}
