/*
 * Parses and range-checks edit-field numbers, correcting a bad field and steering the operator to
 * it. It also splits and joins number lists, runs editors modally through the responder, routes
 * file dialogs to a replaceable chooser and formats the DC excitation figures. The only state here
 * is that chooser, held in a function-local static.
 */
#include "ui/editors/editor_support.h"

#include <cmath>
#include <utility>

#include "common/message_box.h"
#include "common/number_format.h"
#include "platform/responder.h"
#include "ui/measure_window_checks.h"

namespace {
TFileChooser& Chooser() {
  static TFileChooser c;
  return c;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
}  // namespace

bool ReadFieldNumber(const std::string& text, double& value) {
  double v = 0;
  // On refusal `value` keeps its old contents; only spaces and tabs are trimmed, not line breaks.
  if (!ParseDouble(Trim(text), v) || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool CheckFieldRange(TEditorWindow& w, TControl& field, std::string_view name, int page, std::string_view fmt,
                     double min, double max, double& value) {
  double v = 0;
  const bool number = ReadFieldNumber(field.Text, v);
  if (number && v >= min && v <= max) {
    value = v;
    return true;
  }
  // With limits 1..100, "150" becomes "100", "-3" becomes "1" and "abc" becomes "0"; in each case
  // `value` is not written.
  field.Text = !number ? "0" : FormatG(v < min ? min : max);
  OptionMessageBox(Format(fmt, min, max), kMsgWarning, ui::kButtonsOK, &w);
  // Pages are counted from 1 here and from 0 in ItemIndex; a page below 1 leaves the front page
  // unchanged.
  if (page >= 1) w.Pages.ItemIndex = page - 1;
  w.Focused = std::string(name);
  return false;
}

bool CheckFieldRange(TEditorWindow& w, TControl& field, std::string_view name, int page,
                     const TFieldLimit& limit, double& value) {
  return CheckFieldRange(w, field, name, page, limit.Format, limit.Min, limit.Max, value);
}

std::vector<std::string> SplitNumberList(std::string_view text) {
  std::vector<std::string> items;
  std::string cur;
  for (const char c : text) {
    // "1, 2,,3" yields "1", "2" and "3": runs of separators produce no empty items.
    if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!cur.empty()) items.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) items.push_back(std::move(cur));
  return items;
}

std::string ListText(const std::vector<double>& values) {
  std::string s;
  for (std::size_t i = 0; i < values.size(); ++i) s += (i ? "," : "") + FormatG(values[i]);
  return s;
}

bool RunModalEditor(TWindow& w, const std::function<bool()>& ok) {
  w.Show();
  bool accepted = false;
  for (int tries = 0; tries < kMaxModalTries; ++tries) {
    // Any answer other than OK closes the dialog as cancelled.
    if (ui::AnswerDialog(w.Name, "1 OK\n2 Cancel") != ui::kResultOK) break;
    if (ok()) {
      accepted = true;
      break;
    }
  }
  w.Hide();
  return accepted;
}

void SetFileChooser(TFileChooser chooser) {
  Chooser() = std::move(chooser);
}

bool ChooseFile(const TFileDialog& dialog, std::string& chosen) {
  // The chooser is copied before the call, so a chooser that installs another one while it runs is
  // not destroyed mid-call.
  const TFileChooser c = Chooser();
  return c ? c(dialog, chosen) : false;
}

void ShowDCExcitationFigures(const std::string& amplitude, const std::string& frequency, double gain,
                             std::string& maxAccel, std::string& maxMoment) {
  double a = 0, f = 0;
  if (!ReadFieldNumber(amplitude, a) || !ReadFieldNumber(frequency, f)) {
    maxAccel.clear();
    maxMoment.clear();
    return;
  }
  // The acceleration is shown whatever its value; only a non-finite moment is blanked.
  maxAccel = FormatFixed(DCMaxAcceleration(a, f), 3);
  const double moment = DCMaxMoment(a, f, gain);
  maxMoment = std::isfinite(moment) ? FormatFixed(moment, 3) : std::string();
}
