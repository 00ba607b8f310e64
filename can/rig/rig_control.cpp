/*
 * Turns the fault-command text described in rig_control.h into TRigCommand records, then plays
 * them against a TRig. ParseRigCommands cuts the text into lines at ';', CR or LF and each line
 * into words at blanks and tabs. Sample lines are checked against TRigSampleModel::Parse, and
 * every other line goes to ParseOne. ApplyRigCommands maps each kind onto one TRig call, in order,
 * and stops at the first refusal; commands before that one stay applied.
 */
#include "can/rig/rig_control.h"

#include <charconv>
#include <cmath>

#include "can/rig/rig.h"
#include "can/rig/sample_models.h"

namespace {

// Empty pieces, from adjacent, leading or trailing separators, are dropped, so "a;;b;" gives {"a",
// "b"}. The `<=` lets the piece after the last separator be taken, and an npos length makes substr
// run to the end.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t end = text.find_first_of(separators, pos);
    const std::string_view part = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    if (!part.empty()) parts.push_back(part);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return parts;
}

// A whole word as an integer, decimal or 0x-hexadecimal, with an optional minus sign.
bool Integer(std::string_view word, long long& value) {
  // The sign comes off before the prefix, so "-0x10" parses 16 in base 16 and becomes -16. A bare
  // "0x" is too short for the prefix test, so it stays base 10 and fails because the 'x' is left
  // unread. from_chars also fails on values too large for long long.
  bool negative = false;
  if (!word.empty() && word.front() == '-') {
    negative = true;
    word.remove_prefix(1);
  }
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    word.remove_prefix(2);
  }
  if (word.empty()) return false;
  const auto r = std::from_chars(word.data(), word.data() + word.size(), value, base);
  if (r.ec != std::errc() || r.ptr != word.data() + word.size()) return false;
  if (negative) value = -value;
  return true;
}

bool Number(std::string_view word, double& value) {
  // from_chars also accepts "inf" and "nan", so the isfinite check is what refuses them; the whole
  // word must be consumed.
  const auto r = std::from_chars(word.data(), word.data() + word.size(), value);
  return r.ec == std::errc() && r.ptr == word.data() + word.size() && std::isfinite(value);
}

// Each verb needs an exact word count, so an extra word makes the command malformed. Node numbers
// are limited to 1..127; "conditions" takes no node and accepts any finite field but no negative
// temperature.
bool ParseOne(const std::vector<std::string_view>& w, TRigCommand& c) {
  if (!w.empty() && w[0] == "conditions") {
    c.Kind = TRigCommand::TKind::Conditions;
    return w.size() == 3 && Number(w[1], c.Field) && Number(w[2], c.Temperature) && c.Temperature >= 0;
  }
  long long node = 0;
  if (w.size() < 2 || !Integer(w[0], node) || node < 1 || node > 127) return false;
  c.Node = static_cast<int>(node);
  const std::string_view verb = w[1];
  if (verb == "silent" && w.size() == 2) {
    c.Kind = TRigCommand::TKind::Silent;
  } else if (verb == "clear" && w.size() == 2) {
    c.Kind = TRigCommand::TKind::Clear;
  } else if (verb == "emergency" && w.size() == 3) {
    c.Kind = TRigCommand::TKind::Emergency;
    c.Tag = std::string(w[2]);
  } else if (verb == "fault" && w.size() == 3) {
    c.Kind = TRigCommand::TKind::Fault;
    c.Tag = std::string(w[2]);
  } else if (verb == "delay" && w.size() == 3) {
    c.Kind = TRigCommand::TKind::Delay;
    if (!Number(w[2], c.Ms) || c.Ms < 0) return false;
  } else if (verb == "abort" && w.size() == 5) {
    c.Kind = TRigCommand::TKind::Abort;
    long long index = 0, sub = 0, code = 0;
    if (!Integer(w[2], index) || !Integer(w[3], sub) || !Integer(w[4], code)) return false;
    // -1 is the wildcard the header describes for index and sub. A code of 0 is refused, and the
    // upper bound keeps the later cast to uint32_t exact.
    if (index < -1 || index > 0xFFFF || sub < -1 || sub > 0xFF || code <= 0 || code > 0xFFFFFFFFLL)
      return false;
    c.Index = static_cast<int>(index);
    c.Sub = static_cast<int>(sub);
    c.Code = static_cast<unsigned long>(code);
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool ParseRigCommands(std::string_view text, std::vector<TRigCommand>& commands, std::string& error) {
  // Results collect in a local vector, so `commands` keeps its old contents whenever any line
  // fails.
  std::vector<TRigCommand> parsed;
  for (const std::string_view line : Split(text, ";\r\n")) {
    const auto words = Split(line, " \t");
    if (words.empty()) continue;
    TRigCommand c;
    if (words[0] == "sample") {
      // The rest of the line is the model; it is checked here so that a bad one is refused at once.
      c.Kind = TRigCommand::TKind::Sample;
      // Leading blanks were already skipped, so the first "sample" in the line is the keyword
      // itself. The +6 skips it, and the tag keeps the separating blank: "  sample X a=1" gives "
      // X a=1".
      c.Tag = std::string(line.substr(line.find("sample") + 6));
      TRigSampleModel model;
      std::string why;
      if (!TRigSampleModel::Parse(c.Tag, model, why)) {
        error = "bad rig command: " + std::string(line) + ": " + why;
        return false;
      }
      parsed.push_back(std::move(c));
      continue;
    }
    if (!ParseOne(words, c)) {
      error = "bad rig command: " + std::string(line);
      return false;
    }
    parsed.push_back(std::move(c));
  }
  commands = std::move(parsed);
  return true;
}

bool ApplyRigCommands(TRig& rig, const std::vector<TRigCommand>& commands, std::string& error) {
  for (const TRigCommand& c : commands) {
    // Sample and Conditions carry no node, so this is 0 for them and goes unused.
    const auto node = static_cast<uint8_t>(c.Node);
    bool ok = false;
    switch (c.Kind) {
      case TRigCommand::TKind::Silent:
        ok = rig.SetSilent(node, true);
        break;
      case TRigCommand::TKind::Clear:
        ok = rig.ClearFaults(node);
        break;
      case TRigCommand::TKind::Emergency:
        ok = rig.RaiseEmergency(node, c.Tag);
        break;
      case TRigCommand::TKind::Fault:
        ok = rig.InjectFault(node, c.Tag);
        break;
      case TRigCommand::TKind::Delay:
        ok = rig.SetResponseDelay(node, c.Ms);
        break;
      case TRigCommand::TKind::Abort:
        ok = rig.InjectAbort(node, c.Index, c.Sub, static_cast<uint32_t>(c.Code));
        break;
      case TRigCommand::TKind::Sample: {
        TRigSampleModel model;
        std::string why;
        // The model is parsed again because the command holds only its text.
        if (!TRigSampleModel::Parse(c.Tag, model, why)) {
          error = why;
          return false;
        }
        if (!rig.SetSample(model)) {
          error = "the rig has no measurement module for the sample";
          return false;
        }
        // `continue` skips the generic refusal below, since these two kinds set their own message.
        continue;
      }
      case TRigCommand::TKind::Conditions:
        if (!rig.SetConditions(c.Field, c.Temperature)) {
          error = "the rig has no measurement module for the sample";
          return false;
        }
        continue;
    }
    if (!ok) {
      error = "the rig refused the command for node " + std::to_string(c.Node);
      return false;
    }
  }
  return true;
}
