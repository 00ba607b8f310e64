/*
 * Dialog that generates an evenly spaced list from a start, an end and a count under a chosen
 * spacing law. SetType picks amplitude mode (Oe, linear default) or frequency mode (Hz, log
 * default) and resets the values. Load puts sVal, eVal and vCount into the edits. LeaveField
 * parses and checks one edit into its value. Ok re-reads all three, checks the module limits and
 * zero ends, then joins the generated values with commas into outStr. Execute runs Load and then a
 * modal loop that accepts only when Ok returns true.
 */
#include "ui/editors/spacing_dialog.h"

#include <cmath>

#include "common/message_box.h"
#include "common/number_format.h"
#include "config/module_config.h"
#include "platform/responder.h"

TfrmItemSpacing::TfrmItemSpacing(std::string caption) : TEditorWindow("Spacing", std::move(caption)) {
  AddControl("Start", TControlKind::Edit, Start, [this] { LeaveField("Start"); });
  AddControl("End", TControlKind::Edit, End, [this] { LeaveField("End"); });
  AddControl("Count", TControlKind::Edit, Count, [this] { LeaveField("Count"); });
  AddControl("Spacing", TControlKind::Combo, Laws);
  AddControl("Units", TControlKind::Label, Units);
  SetType(0);
}

void TfrmItemSpacing::SetType(int32_t type) {
  // Any type other than 1 is treated as amplitude mode.
  dialogType = type == 1 ? 1 : 0;
  if (dialogType == 0) {
    Units.Text = "Oe";
    Laws.Items = {"linear", "log(H)", "1/H", "H^2", "H^(1/2)"};
    sVal = eVal = 1;
    spacing = 0;
  } else {
    Units.Text = "Hz";
    Laws.Items = {"linear", "log(f)", "1/f"};
    sVal = eVal = 1000;
    spacing = 1;
  }
  vCount = 1;
  Laws.ItemIndex = spacing;
}

void TfrmItemSpacing::Load() {
  Start.Text = FormatG(sVal);
  End.Text = FormatG(eVal);
  Count.Text = FormatG(vCount);
  Laws.ItemIndex = spacing;
}

bool TfrmItemSpacing::LogOrReciprocal() const {
  return Laws.ItemIndex == 1 || Laws.ItemIndex == 2;
}

bool TfrmItemSpacing::LeaveField(const std::string& name) {
  // Any name other than "Start" or "End" selects the Count edit.
  TControl& f = name == "Start" ? Start : name == "End" ? End : Count;
  const auto refuse = [&](const std::string& text) {
    OptionMessageBox(text, kMsgPlain, ui::kButtonsOK, this);
    Focused = name;
    return false;
  };
  double v = 0;
  if (!ReadFieldNumber(f.Text, v)) return refuse(name + " value is not a numeric value (invalid syntax).");
  if (&f == &Count) {
    int32_t n = 0;
    // Values strictly between -1 and 1 (for example 0.5) are refused, because they name no whole
    // count.
    if (v < 1 && v > -1) return refuse(name + " Value must be greater than zero.");
    // A negative count is not a count either: it is refused like zero.
    if (v < 0) return refuse(name + " Value must be greater than zero.");
    // Every value of the list is generated at OK; a count no list could hold is refused before that.
    if (v > kMaxSpacingCount || !TruncToInt32(v, n))
      return refuse(Format(name + " Value must not exceed %d.", kMaxSpacingCount));
    vCount = n;
    return true;
  }
  // Start and end are checked against the module calibration limits for the dialog's mode
  // (amplitude in Oe, frequency in Hz).
  if (dialogType == 0 && (v < ModCal.minAmplitude || v > ModCal.maxAmplitude))
    return refuse(
        Format(name + " Value must be between %.4g and %.4g Oe.", ModCal.minAmplitude, ModCal.maxAmplitude));
  if (dialogType == 1 && (v < ModCal.minFrequency || v > ModCal.maxFrequency))
    return refuse(
        Format(name + " Value must be between %.4g and %.6g Hz.", ModCal.minFrequency, ModCal.maxFrequency));
  // Zero is refused only under choices 1 and 2 (log and reciprocal). In amplitude mode, H^2 and
  // H^(1/2) accept a zero end.
  if (v == 0 && LogOrReciprocal()) return refuse(name + " Value must be greater than zero.");
  (&f == &Start ? sVal : eVal) = v;
  return true;
}

bool TfrmItemSpacing::ReadFields() {
  return LeaveField("Start") && LeaveField("End") && LeaveField("Count");
}

bool TfrmItemSpacing::Ok() {
  const auto refuse = [&](const std::string& text) {
    OptionMessageBox(text, kMsgPlain, ui::kButtonsOK, this);
    return false;
  };
  // What the operator typed last is taken as if the field had been left.
  if (!ReadFields()) return false;
  // After ReadFields, vCount comes from the Count edit, so this repeats LeaveField's lower bound.
  if (vCount <= 0) return refuse("Count value must be greater than zero.");
  const bool zero = sVal == 0 || eVal == 0;
  if (dialogType == 0) {
    const auto out = [](double v) { return v < ModCal.minAmplitude || v > ModCal.maxAmplitude; };
    if (out(sVal) || out(eVal))
      return refuse(Format("Amplitude value must be between %.4g and %.4g Oe.", ModCal.minAmplitude,
                           ModCal.maxAmplitude));
    if (zero && LogOrReciprocal())
      return refuse("Amplitude value must be greater than zero for log or 1/H spacing.");
  } else {
    const auto out = [](double v) { return v < ModCal.minFrequency || v > ModCal.maxFrequency; };
    if (out(sVal) || out(eVal))
      return refuse(Format("Frequency value must be between %.4g and %.6g Hz.", ModCal.minFrequency,
                           ModCal.maxFrequency));
    // The generator divides by and takes the logarithm of the ends under these laws.
    if (zero && LogOrReciprocal()) return refuse("Frequency Value must be greater than zero.");
  }
  // With no law selected, the list is generated linearly.
  spacing = Laws.ItemIndex < 0 ? 0 : Laws.ItemIndex;
  const double s = sVal, e = eVal;
  std::string text = SpacingValueText(s);
  // The start value is written before the loop. Step i uses t = i/(vCount − 1), so the last step
  // lands exactly on the end, and a count of 1 yields only the start. Example: start 1, end 100,
  // count 3 gives t = 0.5 and "1,50.5,100" for linear spacing.
  for (int32_t i = 1; i < vCount; ++i) {
    const double t = static_cast<double>(i) / (vCount - 1);
    double v = s + t * (e - s);
    switch (spacing) {
      case 1:
        // Log law, same example: exp(ln 1 + 0.5 × ln 100) = 10, giving "1,10,100".
        v = std::exp(std::log(s) + t * (std::log(e) - std::log(s)));
        break;
      case 2:
        // Reciprocal law: 1/(1 + 0.5 × (0.01 − 1)) ≈ 1.98, so the middle value is "1.98".
        v = 1 / (1 / s + t * (1 / e - 1 / s));
        break;
      case 3:
        // Choices 3 and 4 interpolate the squares and the square roots. Only amplitude mode lists
        // five laws, so only it offers them.
        v = std::sqrt(s * s + t * (e * e - s * s));
        break;
      case 4:
        v = std::pow(std::sqrt(s) + t * (std::sqrt(e) - std::sqrt(s)), 2);
        break;
      default:
        break;
    }
    text += "," + SpacingValueText(v);
  }
  outStr = std::move(text);
  return true;
}

bool TfrmItemSpacing::Execute() {
  Load();
  return RunModalEditor(*this, [this] { return Ok(); });
}

std::string SpacingValueText(double v) {
  // Any value below 10, negatives included, gets 3 decimals. Examples: 3.14159 becomes "3.142",
  // 250 is formatted "250.0" and trimmed to "250", and 1234.6 becomes "1235".
  const int decimals = v < 10 ? 3 : v < 100 ? 2 : v < 1000 ? 1 : 0;
  std::string s = FormatFixed(v, decimals);
  // Trimming only happens when a point is present, so a zero-decimal "100" keeps its zeros.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}
