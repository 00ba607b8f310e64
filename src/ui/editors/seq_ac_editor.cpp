/*
 * Edits one AC measure step of a sequence through the Sequence AC window, working with the
 * data-items dialog, the mapped-data dialog and a tree view passed in at construction. Load fills
 * the controls from the command and shows the window. Ok checks every field on a copy and, only
 * when all checks pass, copies it into the command, closes the tree view and hides. Lists can be
 * generated through the spacing helpers or previewed in the tree view.
 */
#include "ui/editors/seq_ac_editor.h"

#include <mutex>

#include "common/message_box.h"
#include "common/number_format.h"
#include "config/data_map.h"
#include "config/module_config.h"
#include "config/settings.h"
#include "files/status.h"
#include "option/option_globals.h"
#include "platform/responder.h"
#include "ui/measure_window_checks.h"

namespace {

// List faults are shown as a Confirm box with an OK button.
void ShowListMessage(TWindow& w, const std::string& text) {
  OptionMessageBox(text, kMsgConfirm, ui::kButtonsOK, &w);
}

}  // namespace

TfrmSeqAC::TfrmSeqAC(TfrmZNTA& items, TfrmMapData& map, TfrmTreeView& tree)
    : TEditorWindow("Sequence AC",
                    gOption.ProductName + (gOption.IsNimb() ? " " : " AC ") + "Susceptibility"),
      Items_(items),
      Map_(map),
      Tree_(tree) {
  Pages.Items = {"Settings", "Excitation", "Centering"};
  MeasureMode.Items = {"Continuous Measuring", "Multiple Measurements"};
  Action.Items = {"Start/Reconfigure", "Stop"};
  Averaging.Items = {"Time (secs)", "Cycles", "Longer of time or cycles / frequency"};
  Ranging.Items = {"Range (mV)", "Autorange"};
  RangeList.Items = {RangeText(1), RangeText(10), RangeText(100)};
  Order.Items = {"Amplitude First", "Frequency First"};
  MeasureMethod.Items = {"One Point Measure", "Three Point Measure", "Five Point Measure"};
  AutoNulling.Text = gOption.IsNimb() ? "NIMB Nulling" : "Auto Nulling";
  Centering.Items = {"Do Touchdown Centering at Intervals", "No Automatic Centering"};
  AmplitudeSpacing.SetType(0);
  FrequencySpacing.SetType(1);
  using K = TControlKind;
  AddControl("Action", K::Combo, Action);
  AddControl("Measurements", K::Combo, MeasureMode,
             [this] { Repetitions.Enabled = MeasureMode.ItemIndex == 1; });
  AddControl("Repetitions", K::Edit, Repetitions);
  AddControl("Amplitudes (Oe)", K::Edit, AmplitudeList);
  AddControl("Generate amplitude list", K::Button, GenerateAmplitudes_, [this] { GenerateAmplitudeList(); });
  AddControl("Frequencies (Hz)", K::Edit, FrequencyList);
  AddControl("Generate frequency list", K::Button, GenerateFrequencies_, [this] { GenerateFrequencyList(); });
  AddControl("Order", K::Combo, Order);
  AddControl("View Sequence...", K::Button, ViewSequence_, [this] { ViewSequence(); });
  AddControl("Averaging", K::Combo, Averaging);
  AddControl("Time (secs)", K::Edit, Time);
  AddControl("Cycles", K::Edit, Cycles);
  AddControl("Ranging", K::Combo, Ranging, [this] { RangeList.Enabled = Ranging.ItemIndex == 0; });
  AddControl("Range", K::Combo, RangeList);
  AddControl("AC Measurement Type", K::Combo, MeasureMethod);
  // The checkbox is registered under its caption, which depends on whether the option is NIMB.
  AddControl(AutoNulling.Text, K::Check, AutoNulling);
  AddControl("Target Phase", K::Edit, TargetPhase);
  AddControl("Centering", K::Combo, Centering);
  AddControl("Delta Time", K::Edit, DeltaTime);
  AddControl("Delta Field", K::Edit, DeltaField);
  AddControl("Delta Temperature", K::Edit, DeltaTemperature);
  AddControl("Data Items...", K::Button, DataItems_, [this] { SelectDataItems(); });
  AddControl("Select...", K::Button, SelectMap_, [this] { SelectDataMap(); });
}

void TfrmSeqAC::Load(TACMeasureCmd* cmd) {
  SeqCmd = cmd;
  Caption = gOption.ProductName + (gOption.IsNimb() ? " " : " AC ") + "Susceptibility";
  // Without a command only the caption and the null pointer are kept; the window is not shown, and
  // Ok later refuses.
  if (!cmd) return;
  const TACMeasureCmd& c = *cmd;
  Pages.ItemIndex = 0;
  Focused.clear();
  Repetitions.Text = FormatG(c.Repetitions);
  MeasureMode.ItemIndex = c.MeasureType == 1 ? 1 : 0;
  Repetitions.Enabled = MeasureMode.ItemIndex == 1;
  Action.ItemIndex = c.StartStop == 1 ? 1 : 0;
  Items_.CheckboxFromDataflags(c.DataFlags);
  Map_.IsInteractive = false;
  // The map dialog is put on the sequence slot first, so these flags and this file land in slot 1,
  // which Ok reads back.
  Map_.CheckboxFromQmapflags(c.QmapFlags, c.QmapFile);
  AmplitudeList.Text = ListText(c.ScanAmplitudes);
  FrequencyList.Text = ListText(c.ScanFrequencies);
  Time.Text = FormatG(c.ac_duration);
  Cycles.Text = FormatG(c.ac_cycles);
  // Out-of-range modes fall back to the first choice, time.
  Averaging.ItemIndex = c.ac_durationMode >= 0 && c.ac_durationMode <= 2 ? c.ac_durationMode : 0;
  Ranging.ItemIndex = c.ac_autorangeMode == 1 ? 1 : 0;
  RangeList.ItemIndex = GainToRangeIndex(c.ac_fixedGain);
  RangeList.Enabled = Ranging.ItemIndex == 0;
  // The mapping is inverted: sequencing 1 is index 0, Amplitude First, and any other value shows
  // Frequency First.
  Order.ItemIndex = c.ac_sequencing == 1 ? 0 : 1;
  // Method 1 is one point and 5 is five point; every other value, 3 included, shows as three
  // point.
  MeasureMethod.ItemIndex = c.ac_measureMethod == 1 ? 0 : c.ac_measureMethod == 5 ? 2 : 1;
  AutoNulling.Checked = c.ac_Nulling > 0;
  TargetPhase.Text = FormatG(c.ac_DrTargetPhase);
  TargetPhase.Visible = gOption.IsNimb();
  Centering.ItemIndex = c.AutoCenter != 0 ? 0 : 1;
  DeltaTime.Text = FormatG(c.fDeltaTime);
  DeltaField.Text = FormatG(c.fDeltaField);
  DeltaTemperature.Text = FormatG(c.fDeltaTemperature);
  AmplitudeSpacing.spacing = c.hSpacing;
  AmplitudeSpacing.sVal = c.hSpaceStart;
  AmplitudeSpacing.eVal = c.hSpaceEnd;
  AmplitudeSpacing.vCount = c.hSpaceCount;
  FrequencySpacing.spacing = c.fSpacing;
  FrequencySpacing.sVal = c.fSpaceStart;
  FrequencySpacing.eVal = c.fSpaceEnd;
  FrequencySpacing.vCount = c.fSpaceCount;
  Show();
}

bool TfrmSeqAC::CheckList(const TControl& list, bool amplitude, std::vector<double>& out) {
  const std::string what = amplitude ? "amplitude" : "frequency";
  const std::vector<std::string> items = SplitNumberList(list.Text);
  // An empty list is refused before `out` is touched. Otherwise `out` is rebuilt, and the first
  // bad item stops the check, leaving the items before it in `out`.
  if (items.empty()) {
    ShowListMessage(*this, DriveListFault({}, amplitude));
    return false;
  }
  out.clear();
  for (const auto& item : items) {
    double v = 0;
    if (!ReadFieldNumber(item, v)) {
      ShowListMessage(*this, "The drive " + what + " list contains an invalid number: " + item);
      return false;
    }
    if (const std::string fault = DriveListValueFault(v, amplitude); !fault.empty()) {
      ShowListMessage(*this, fault);
      return false;
    }
    out.push_back(v);
  }
  return true;
}

bool TfrmSeqAC::Ok() {
  if (!SeqCmd) return false;
  // All edits go to this copy; SeqCmd is changed only by CopyCmd at the end, so a refused OK
  // leaves the step as it was.
  TACMeasureCmd copy = *SeqCmd;
  // 1
  copy.StartStop = Action.ItemIndex == 1 ? 1 : 0;
  copy.ScanAmplitudes.clear();
  copy.ScanFrequencies.clear();
  copy.DataFlags = Items_.DataflagsFromCheckboxes();
  {
    std::lock_guard lk(DataMapLock());
    // The map values are read from the sequence slot of DataMaps, not from the map dialog's boxes,
    // so box changes there count only once that dialog has stored them.
    copy.QmapFlags = static_cast<int32_t>(DataMaps[1].ChannelMask);
    copy.QmapFile = DataMaps[1].FileName;
  }
  // 2, 3
  if (!CheckList(AmplitudeList, true, copy.ScanAmplitudes)) return false;
  if (!CheckList(FrequencyList, false, copy.ScanFrequencies)) return false;
  // 4
  const bool continuous = MeasureMode.ItemIndex != 1;
  // A continuous start allows one amplitude and one frequency. A continuous Stop keeps the
  // command's old MeasureType and skips the list-size checks.
  if (copy.StartStop == 0 && continuous) {
    copy.MeasureType = 0;
    if (copy.ScanAmplitudes.size() > 1) {
      ShowListMessage(*this, "The amplitude list contains more than one amplitude.\r\n" + AmplitudeList.Text +
                                 "\r\nThis is not allowed for continuous measurements.");
      return false;
    }
    if (copy.ScanFrequencies.size() > 1) {
      ShowListMessage(*this, "The frequency list contains more than one frequency.\r\n" + FrequencyList.Text +
                                 "\r\nThis is not allowed for continuous measurements.");
      return false;
    }
  } else if (!continuous) {
    copy.MeasureType = 1;
  }
  // 5
  if (!CheckFieldRange(*this, Repetitions, "Repetitions", kPageSettings, step_limits::Repetitions(),
                       copy.Repetitions))
    return false;
  // The checks run in order and stop at the first failure, which brings that field's page to the
  // front and focuses it.
  if (!CheckFieldRange(*this, Time, "Time", kPageExcitation, step_limits::ACDuration(), copy.ac_duration))
    return false;
  // The cycles limit depends on the averaging choice. Cycles is checked against the mode just
  // selected even when averaging is by time alone.
  if (!CheckFieldRange(*this, Cycles, "Cycles", kPageExcitation, step_limits::ACCycles(Averaging.ItemIndex),
                       copy.ac_cycles))
    return false;
  // 6
  copy.ac_durationMode = Averaging.ItemIndex >= 0 && Averaging.ItemIndex <= 2 ? Averaging.ItemIndex : 0;
  // Autorange stores gain 1. A fixed range stores 10 for the second entry, 100 for the third and 1
  // otherwise.
  copy.ac_fixedGain = 1;
  copy.ac_autorangeMode = Ranging.ItemIndex == 1 ? 1 : 0;
  if (copy.ac_autorangeMode == 0)
    copy.ac_fixedGain = RangeList.ItemIndex == 1 ? 10 : RangeList.ItemIndex == 2 ? 100 : 1;
  // This is the inverse of the mapping in Load: index 0 gives 1, index 2 gives 5 and index 1 gives
  // 3.
  copy.ac_measureMethod = MeasureMethod.ItemIndex == 0 ? 1 : MeasureMethod.ItemIndex == 2 ? 5 : 3;
  // 7
  copy.ac_Nulling = 0;
  // NIMB nulling stores mode 2 with a checked target phase. Other nulling stores 1 and leaves the
  // phase as it was. Unchecked stores 0.
  if (AutoNulling.Checked) {
    if (gOption.IsNimb()) {
      double phase = 0;
      if (!CheckFieldRange(*this, TargetPhase, "TargetPhase", kPageExcitation, step_limits::ACTargetPhase(),
                           phase))
        return false;
      copy.ac_Nulling = 2;
      copy.ac_DrTargetPhase = phase;
    } else {
      copy.ac_Nulling = 1;
    }
  }
  // 8
  copy.AutoCenter = Centering.ItemIndex == 0 ? 1 : 0;
  if (!CheckFieldRange(*this, DeltaTime, "DeltaTime", kPageCentering, step_limits::ACDeltaTime(),
                       copy.fDeltaTime))
    return false;
  if (!CheckFieldRange(*this, DeltaTemperature, "DeltaTemperature", kPageCentering,
                       step_limits::ACDeltaTemperature(), copy.fDeltaTemperature))
    return false;
  if (!CheckFieldRange(*this, DeltaField, "DeltaField", kPageCentering, step_limits::ACDeltaField(),
                       copy.fDeltaField))
    return false;
  // 9
  copy.ac_sequencing = Order.ItemIndex == 0 ? 1 : 0;
  // 10: the host keeps a sequence line in a buffer of fixed size.
  const std::size_t length = copy.GetFileString().size();
  // A length of 1020 passes and 1021 is refused.
  if (length >= 1021) {
    ShowListMessage(*this, "Too many drives/frequencies specified, command length (" +
                               std::to_string(length) + ") exceeds string length limitation (1024).");
    return false;
  }
  // 11
  copy.hSpacing = AmplitudeSpacing.spacing;
  copy.hSpaceStart = AmplitudeSpacing.sVal;
  copy.hSpaceEnd = AmplitudeSpacing.eVal;
  copy.hSpaceCount = AmplitudeSpacing.vCount;
  copy.fSpacing = FrequencySpacing.spacing;
  copy.fSpaceStart = FrequencySpacing.sVal;
  copy.fSpaceEnd = FrequencySpacing.eVal;
  copy.fSpaceCount = FrequencySpacing.vCount;
  SeqCmd->CopyCmd(&copy);
  Tree_.Close();
  Hide();
  return true;
}

void TfrmSeqAC::Cancel() {
  // Cancel discards the edits: nothing is written to SeqCmd.
  Tree_.Close();
  Hide();
}

bool TfrmSeqAC::GenerateAmplitudeList() {
  // Lists can only be generated in Multiple Measurements mode; the spacing helper's values are
  // stored with the command on OK.
  if (MeasureMode.ItemIndex != 1) {
    OptionMessageBox("Only one amplitude is allowed for continuous measuring", kMsgWarning, ui::kButtonsOK,
                     this);
    return false;
  }
  // A cancelled spacing dialog leaves the list text unchanged.
  if (!AmplitudeSpacing.Execute()) return false;
  AmplitudeList.Text = AmplitudeSpacing.outStr;
  return true;
}

bool TfrmSeqAC::GenerateFrequencyList() {
  if (MeasureMode.ItemIndex != 1) {
    OptionMessageBox("Only one frequency is allowed for continuous measuring", kMsgWarning, ui::kButtonsOK,
                     this);
    return false;
  }
  if (!FrequencySpacing.Execute()) return false;
  FrequencyList.Text = FrequencySpacing.outStr;
  return true;
}

void TfrmSeqAC::ViewSequence() {
  // The preview uses the unchecked list texts and the order currently selected, index 0 meaning
  // amplitude first.
  Tree_.SetAmplitudes(AmplitudeList.Text);
  Tree_.SetFrequencies(FrequencyList.Text);
  Tree_.ampfirst = Order.ItemIndex == 0;
  Tree_.UpdateData();
  Tree_.Show();
}

void TfrmSeqAC::SelectDataMap() {
  Map_.OpenForSequence();
}

// This step's Ok reads the dialog's boxes directly, so they count whether or not that dialog's own
// OK, which writes the DC run command, was pressed.
void TfrmSeqAC::SelectDataItems() {
  Items_.Show();
}
