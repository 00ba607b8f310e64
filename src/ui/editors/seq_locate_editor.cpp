/*
 * Two editors for a locate step. TfrmSeqLocate maps its six-entry method choice to the command's
 * MeasureType 1..6 (choice index plus one) and back. It checks only the fields the chosen method
 * uses, then writes every field into the step. TfrmSeqTouchdown has nothing to set and writes a
 * fixed touchdown. In both, Load must come first: Ok returns false when no step was loaded. Both
 * clear AutoCenter and the three delta values on OK.
 */
#include "ui/editors/seq_locate_editor.h"

#include <cmath>

#include "common/number_format.h"
#include "config/module_config.h"
#include "config/motor_config.h"
#include "option/option_globals.h"

TfrmSeqLocate::TfrmSeqLocate()
    : TEditorWindow("Sequence Locate", gOption.ProductName + " Sequence Center Sample") {
  Method.Items = {"Touchdown", "AC Scan", "DC Scan", "Specify Center", "Move Sample", "Home"};
  AddControl("Method", TControlKind::Combo, Method);
  AddControl("Amplitude", TControlKind::Edit, Amplitude);
  AddControl("Frequency", TControlKind::Edit, Frequency);
  AddControl("Location", TControlKind::Edit, Location);
}

void TfrmSeqLocate::Load(TLocateCmd* cmd) {
  SeqCmd = cmd;
  Caption = gOption.ProductName + " Sequence Center Sample";
  if (!cmd) return;
  Focused.clear();
  // A method outside 1..6 (a hand-edited line) shows as a touchdown, the harmless one.
  const int32_t m = cmd->MeasureType;
  Method.ItemIndex = m >= 1 && m <= 6 ? m - 1 : 0;
  Location.Text = FormatFixed(cmd->Location, 3);
  Amplitude.Text = FormatFixed(cmd->Amplitude, 3);
  Frequency.Text = FormatFixed(cmd->Frequency, 3);
  Show();
}

bool TfrmSeqLocate::Ok() {
  if (!SeqCmd) return false;
  // An index outside 0..5 (for example -1 with nothing selected) writes method 1, a touchdown.
  // Only AC Scan (2) checks amplitude and frequency, and only Specify Center and Move Sample (4,
  // 5) check location.
  const int32_t method = Method.ItemIndex >= 0 && Method.ItemIndex <= 5 ? Method.ItemIndex + 1 : 1;
  double v = 0;
  if (method == 2) {
    if (!CheckFieldRange(*this, Amplitude, "Amplitude", 0, step_limits::LocateAmplitude(), v)) return false;
    if (!CheckFieldRange(*this, Frequency, "Frequency", 0, step_limits::LocateFrequency(), v)) return false;
  }
  if (method == 4 || method == 5) {
    if (!CheckFieldRange(*this, Location, "Location", 0, step_limits::LocateLocation(), v)) return false;
  }
  // Fields the chosen method does not check are still written. Any text that does not read as a
  // number is written as 0.
  const auto number = [](const TControl& f) {
    double x = 0;
    return ReadFieldNumber(f.Text, x) ? x : 0.0;
  };
  SeqCmd->MeasureType = method;
  SeqCmd->Location = number(Location);
  SeqCmd->Amplitude = number(Amplitude);
  SeqCmd->Frequency = number(Frequency);
  SeqCmd->AutoCenter = 0;
  SeqCmd->fDeltaTime = SeqCmd->fDeltaTemperature = SeqCmd->fDeltaField = 0;
  Hide();
  return true;
}

TfrmSeqTouchdown::TfrmSeqTouchdown()
    : TEditorWindow("Sequence Touchdown", gOption.ProductName + " Center Sample") {
  Prompt.Text = "Press \"Center\" to perform touchdown operation to center sample in coilset";
  AddControl(Prompt.Text, TControlKind::Label, Prompt);
}

void TfrmSeqTouchdown::Load(TLocateCmd* cmd) {
  SeqCmd = cmd;
  Caption = gOption.ProductName + " Center Sample";
  if (cmd) Show();
}

bool TfrmSeqTouchdown::Ok() {
  if (!SeqCmd) return false;
  // Location is zeroed, but Amplitude and Frequency keep whatever the step held.
  SeqCmd->MeasureType = 1;
  SeqCmd->AutoCenter = 0;
  SeqCmd->Location = 0;
  SeqCmd->fDeltaTime = SeqCmd->fDeltaTemperature = SeqCmd->fDeltaField = 0;
  Hide();
  return true;
}
