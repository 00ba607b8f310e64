/*
 * Shared base for the field and temperature sweep editors; Field_ selects the labels, limits and
 * field-only controls. Derived constructors add controls through the Add helpers, and derived Load
 * fills them through LoadShared. Changed recomputes the enabling, the excitation figures and,
 * through the derived RefreshPreview, the preview. Derived Ok calls CheckExcitation,
 * CheckCountOrIncrement, CheckWaitAndRepetitions, ConfirmDuration and CheckAc in that order. Each
 * writes into the command copy and returns false on the first refusal after showing its message.
 * The data-item and data-map windows are shared by reference, and two spacing dialogs generate the
 * AC lists.
 */
#include "ui/editors/sweep_editor_base.h"

#include <cmath>
#include <mutex>

#include "common/message_box.h"
#include "common/number_format.h"
#include "config/data_map.h"
#include "config/module_config.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "option/option_globals.h"
#include "platform/responder.h"
#include "seqcmd/platform_limits.h"
#include "seqcmd/sweep_support.h"
#include "ui/measure_window_checks.h"

namespace {
// Averaging time written, and assumed by the preview, when the entered time is zero or negative.
constexpr double kLeastAveragingTime = 0.1;

// Turns a stored double into a combo index: the value is converted through TruncSaturated, and a
// result outside 0..size-1 falls back to 0. For example, 7 with six items gives 0.
int32_t IndexIn(double v, int32_t size) {
  const int32_t i = TruncSaturated(v);
  return i >= 0 && i < size ? i : 0;
}
}  // namespace

TSweepEditorBase::TSweepEditorBase(std::string name, std::string caption, TfrmZNTA& items, TfrmMapData& map,
                                   bool field)
    : TEditorWindow(std::move(name), std::move(caption)), Field_(field), Items_(items), Map_(map) {
  Pages.Items = {"Sweep", "Excitation", "AC"};
  const std::string q = field ? "Field" : "Temperature";
  Acquisition.Items = {"Continuous Measuring",           "Uniform Spacing in " + q,
                       "Uniform Spacing in " + q + "^2", "Uniform Spacing in " + q + "^1/2",
                       "Uniform Spacing in 1/" + q,      "Uniform Spacing in Log(" + q + ")"};
  if (field) {
    Control.Items = {"Sweep", "Persistent at each field", "Driven at each field"};
    CountChoice.Items = {"Number of Fields Min to Max", "Field Increment"};
  } else {
    Control.Items = {"Sweep", "Settle at each temperature"};
    CountChoice.Items = {"Number of Temperatures Min to Max", "Temperature Increment"};
  }
  Approach.Items = {"Linear", "No O'Shoot", "Oscillate"};
  // The keep choices come from RawDataChoices, so LoadShared bounds the stored index by that
  // list's size.
  Keep.Items.assign(RawDataChoices.begin(), RawDataChoices.end());
  Ranging.Items = AcRanging.Items = {"Range (mV)", "Autorange"};
  RangeList.Items = AcRangeList.Items = {RangeText(1), RangeText(10), RangeText(100)};
  Centering.Items = {"Do Touchdown Centering at Intervals", "No Automatic Centering"};
  Order.Items = {"Amplitude First", "Frequency First"};
  AcAveraging.Items = {"Time (secs)", "Cycles", "Longer of time or cycles / frequency"};
  AcMeasureMethod.Items = {"One Point Measure", "Three Point Measure", "Five Point Measure"};
  // These two only display figures that UpdateExcitation computes, so the operator cannot edit
  // them.
  MaxAccel.Enabled = MaxMoment.Enabled = false;
  // One dialog per list: amplitudes in Oe and frequencies in Hz, each keeping its own last entries
  // between uses.
  frmSpacingAmp.SetType(0);
  frmSpacingFreq.SetType(1);
}

void TSweepEditorBase::AddAcquisitionControls() {
  using K = TControlKind;
  const auto changed = [this] { Changed(); };
  AddControl("Acquisition", K::Combo, Acquisition, changed);
  AddControl("Require Sweep Mode For Continuous Acquisition", K::Check, RequireSweep, changed);
  AddControl(Field_ ? "Field Control" : "Temperature Control", K::Combo, Control, changed);
  AddControl("Approach", K::Combo, Approach, changed);
}

void TSweepEditorBase::AddRateToPreviewControls(const std::string& rateUnit) {
  AddCountControls(rateUnit);
  AddSettleControls();
  AddExcitationControls();
  AddAcControls();
  AddPreviewControls();
}

void TSweepEditorBase::AddCountControls(const std::string& unit) {
  using K = TControlKind;
  const auto changed = [this] { Changed(); };
  AddControl("Sweep Rate (" + unit + ")", K::Edit, SweepRate, changed);
  AddControl("Count Choice", K::Combo, CountChoice, changed);
  AddControl(Field_ ? "Number of Fields" : "Number of Temperatures", K::Edit, Count, changed);
  AddControl("Increment", K::Edit, Increment, changed);
  AddControl("Keep", K::Combo, Keep, changed);
}

void TSweepEditorBase::AddSettleControls() {
  using K = TControlKind;
  const auto changed = [this] { Changed(); };
  AddControl("Averaging Time", K::Edit, AveragingTime, changed);
  AddControl("Repetitions", K::Edit, Repetitions, changed);
  AddControl("Wait Time (sec)", K::Edit, WaitTime, changed);
}

void TSweepEditorBase::AddExcitationControls() {
  using K = TControlKind;
  const auto changed = [this] { Changed(); };
  AddControl("Peak Amplitude", K::Edit, PeakAmplitude, changed);
  AddControl("Frequency", K::Edit, Frequency, changed);
  AddControl("Max. Accel.", K::Label, MaxAccel);
  AddControl("Max. Moment", K::Label, MaxMoment);
  AddControl("Ranging", K::Combo, Ranging, changed);
  AddControl("Range", K::Combo, RangeList, changed);
  // Centering exists only in the field editor. CheckExcitation writes AutoCenter 1 only when
  // Field_ is set and the first choice is selected.
  if (Field_) AddControl("Centering", K::Combo, Centering);
  // The delta edits get no change handler: they do not affect the preview and are read only at OK.
  AddControl("Delta Time", K::Edit, DeltaTime);
  AddControl("Delta Field", K::Edit, DeltaField);
  AddControl("Delta Temperature", K::Edit, DeltaTemperature);
  AddControl("Data Items...", K::Button, DataItems_, [this] { Items_.Show(); });
  AddControl("Select...", K::Button, SelectMap_, [this] { Map_.OpenForSequence(); });
}

void TSweepEditorBase::AddAcControls() {
  using K = TControlKind;
  const auto changed = [this] { Changed(); };
  AddControl("Measure DC Moment", K::Check, MeasureDc, changed);
  AddControl("Measure AC Magnetization", K::Check, MeasureAc, changed);
  AddControl("Amplitudes", K::Edit, AmplitudeList, changed);
  AddControl("Generate amplitude list", K::Button, GenerateAmplitudes_, [this] { GenerateAmplitudeList(); });
  AddControl("Frequencies (Hz)", K::Edit, FrequencyList, changed);
  AddControl("Generate frequency list", K::Button, GenerateFrequencies_, [this] { GenerateFrequencyList(); });
  AddControl("Order", K::Combo, Order);
  AddControl("AC Averaging", K::Combo, AcAveraging, changed);
  AddControl("AC Time (secs)", K::Edit, AcTime, changed);
  AddControl("AC Cycles", K::Edit, AcCycles, changed);
  // AC ranging only enables or disables the fixed AC range list; it does not refresh the preview.
  AddControl("AC Ranging", K::Combo, AcRanging, [this] { AcRangeList.Enabled = AcRanging.ItemIndex == 0; });
  AddControl("AC Range", K::Combo, AcRangeList);
  AddControl("AC Measurement Type", K::Combo, AcMeasureMethod);
  AutoNulling.Text = gOption.IsNimb() ? "NIMB Nulling" : "Auto Nulling";
  AddControl(AutoNulling.Text, K::Check, AutoNulling);
}

void TSweepEditorBase::AddPreviewControls() {
  using K = TControlKind;
  AddControl("Restore Defaults", K::Button, Defaults_, [this] { RestoreDefaults(); });
  AddControl("Points", K::Label, PreviewTitle);
  AddControl("Lines", K::Label, LinesLabel);
  AddControl("Time", K::Label, TimeLabel);
  // Only a number from 1 to 1e9 moves the first preview row, truncated to a whole row (2.7 gives
  // 2). Anything else keeps the previous row.
  AddControl("First Point", K::Edit, FirstPoint, [this] {
    double v = 0;
    if (ReadFieldNumber(FirstPoint.Text, v) && v >= 1 && v <= 1e9) PreviewTop = static_cast<int32_t>(v);
  });
  AddControl("Point List", K::Text, PreviewList);
}

// The step-specific values come in as separate arguments because they live in the derived command
// types, while the remaining fields come from the shared TDCMeasureCmd.
void TSweepEditorBase::LoadShared(const TDCMeasureCmd& c, double sweepRate, double count, double increment,
                                  double countChecked, double approach, double waitTime, double repetitions,
                                  double keepIndex) {
  Pages.ItemIndex = 0;
  Focused.clear();
  PreviewTop = 1;
  FirstPoint.Text = "1";
  Acquisition.ItemIndex = IndexIn(c.MeasureType, 6);
  RequireSweep.Checked = false;
  Approach.ItemIndex = IndexIn(approach, 3);
  SweepRate.Text = FormatG(sweepRate);
  // countChecked of exactly 1 shows as the count choice (0); any other value shows the increment
  // choice.
  CountChoice.ItemIndex = countChecked == 1 ? 0 : 1;
  Count.Text = FormatG(count);
  Increment.Text = FormatG(increment);
  Keep.ItemIndex = IndexIn(keepIndex, static_cast<int32_t>(Keep.Items.size()));
  AveragingTime.Text = FormatG(c.Duration);
  Repetitions.Text = FormatG(repetitions);
  WaitTime.Text = FormatG(waitTime);
  Items_.CheckboxFromDataflags(c.DataFlags);
  // The map window is set non-interactive before its flags are loaded for this step.
  Map_.IsInteractive = false;
  Map_.CheckboxFromQmapflags(c.QmapFlags, c.QmapFile);
  PeakAmplitude.Text = FormatG(c.Amplitude);
  // A stored frequency of zero or below shows the coil's default measuring frequency instead.
  Frequency.Text = FormatG(c.Frequency > 0 ? c.Frequency : gCoilDefaults.MeasureFrequency);
  Ranging.ItemIndex = c.AutorangeMode == 1 ? 1 : 0;
  RangeList.ItemIndex = GainToRangeIndex(c.FixedGain);
  RangeList.Enabled = Ranging.ItemIndex == 0;
  // Any non-zero AutoCenter shows as choice 0, touchdown centering at intervals.
  Centering.ItemIndex = c.AutoCenter != 0 ? 0 : 1;
  DeltaTime.Text = FormatG(c.fDeltaTime);
  DeltaField.Text = FormatG(c.fDeltaField);
  DeltaTemperature.Text = FormatG(c.fDeltaTemperature);
  MeasureDc.Checked = c.runRzmCommand == 1;
  MeasureAc.Checked = c.runACMeasureCommand == 1;
  AmplitudeList.Text = ListText(c.ScanAmplitudes);
  FrequencyList.Text = ListText(c.ScanFrequencies);
  // ac_sequencing 1 shows Amplitude First; any other value shows Frequency First.
  Order.ItemIndex = c.ac_sequencing == 1 ? 0 : 1;
  AcAveraging.ItemIndex = c.ac_durationMode >= 0 && c.ac_durationMode <= 2 ? c.ac_durationMode : 0;
  AcTime.Text = FormatG(c.ac_duration);
  AcCycles.Text = FormatG(c.ac_cycles);
  AcRanging.ItemIndex = c.ac_autorangeMode == 1 ? 1 : 0;
  AcRangeList.ItemIndex = GainToRangeIndex(c.ac_fixedGain);
  AcRangeList.Enabled = AcRanging.ItemIndex == 0;
  // Stored method 1 shows as one point and 5 as five points; any other code shows as three points.
  // CheckAc writes 1, 5 or 3 back.
  AcMeasureMethod.ItemIndex = c.ac_measureMethod == 1 ? 0 : c.ac_measureMethod == 5 ? 2 : 1;
  // Any positive nulling value shows checked, so both 1 and 2 as written by CheckAc load as
  // checked.
  AutoNulling.Checked = c.ac_Nulling > 0;
}

TSweepTexts TSweepEditorBase::Texts() const {
  TSweepTexts t;
  t.Acquisition = Acquisition.ItemIndex;
  t.Control = Control.ItemIndex;
  t.Low = Low.Text;
  t.Mid = Mid.Text;
  t.High = High.Text;
  t.SweepRate = SweepRate.Text;
  t.AveragingTime = AveragingTime.Text;
  t.Count = Count.Text;
  t.Increment = Increment.Text;
  t.Repetitions = Repetitions.Text;
  t.WaitTime = WaitTime.Text;
  // Any choice but 1 (increment), including none, counts as the count choice.
  t.CountChecked = CountChoice.ItemIndex != 1;
  t.KeepIndex = Keep.ItemIndex < 0 ? 0 : Keep.ItemIndex;
  return t;
}

std::string TSweepEditorBase::PreviewShowText() const {
  return PreviewText(Preview, PreviewTop, kPreviewRows);
}

void TSweepEditorBase::RefreshControls() {
  std::string text = PreviewShowText();
  // Only one trailing newline is dropped before the text goes into the list control.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  PreviewList.Text = std::move(text);
}

// Continuous measuring keeps a share of the moving points (the keep choice) and has no count; with the
// sweep-mode requirement it records only while sweeping. Uniform spacing in the field itself takes a count
// or an increment; the other laws only a count (an increment would not land on their points).
void TSweepEditorBase::Changed() {
  const int law = Acquisition.ItemIndex;
  if (law == 0) {
    Keep.Enabled = true;
    CountChoice.Enabled = Count.Enabled = Increment.Enabled = false;
    // Requiring sweep mode forces field or temperature control to Sweep (choice 0) and locks it.
    if (RequireSweep.Checked) Control.ItemIndex = 0;
    Control.Enabled = !RequireSweep.Checked;
  } else {
    Keep.Enabled = false;
    Control.Enabled = true;
    // Only law 1 (uniform in the quantity itself) may use an increment. Any other law is switched
    // to the count choice; for example, law 2 with the increment selected falls back to count.
    if (law != 1) CountChoice.ItemIndex = 0;
    CountChoice.Enabled = law == 1;
    Count.Enabled = CountChoice.ItemIndex != 1;
    Increment.Enabled = CountChoice.ItemIndex == 1;
  }
  RangeList.Enabled = Ranging.ItemIndex == 0;
  UpdateExcitation();
  RefreshPreview();
  // A preview error takes the place of the title, and the elapsed time is updated only from a
  // preview without an error.
  PreviewTitle.Text = Preview.Error.empty() ? Preview.Title : Preview.Error;
  LinesLabel.Text = Preview.Lines;
  LinesLabel.Color = Preview.LinesHighlighted ? "highlight" : "";
  TimeLabel.Text = Preview.Time;
  if (Preview.Error.empty()) ElapsedTime = Preview.ElapsedDays;
}

void TSweepEditorBase::UpdateExcitation() {
  // Autorange (choice 1) is judged at gain 1.
  ShowDCExcitationFigures(PeakAmplitude.Text, Frequency.Text,
                          Ranging.ItemIndex == 1 ? 1 : RangeIndexToGain(RangeList.ItemIndex), MaxAccel.Text,
                          MaxMoment.Text);
}

// The field editor restores a sweep rate of 500 and the temperature editor 1. Counts, increments,
// the excitation frequency and the AC settings keep their current entries.
void TSweepEditorBase::RestoreDefaults() {
  RequireSweep.Checked = false;
  SweepRate.Text = Field_ ? "500" : "1";
  // The derived editor's own defaults are set before Changed runs, so the preview sees them.
  RestoreOwnDefaults();
  AveragingTime.Text = "2";
  Repetitions.Text = "1";
  Keep.ItemIndex = 0;
  DeltaTime.Text = "10";
  DeltaField.Text = "0";
  RangeList.ItemIndex = 0;
  WaitTime.Text = "0";
  Approach.ItemIndex = 0;
  PeakAmplitude.Text = "2";
  Acquisition.ItemIndex = 1;
  // Changed recomputes the maximum acceleration and moment, which are then cleared.
  Changed();
  // Shown empty until the operator changes the excitation again.
  MaxAccel.Text.clear();
  MaxMoment.Text.clear();
}

bool TSweepEditorBase::GenerateAmplitudeList() {
  // If the dialog is cancelled, the list text and the preview stay as they were.
  if (!frmSpacingAmp.Execute()) return false;
  AmplitudeList.Text = frmSpacingAmp.outStr;
  Changed();
  return true;
}

bool TSweepEditorBase::GenerateFrequencyList() {
  if (!frmSpacingFreq.Execute()) return false;
  FrequencyList.Text = frmSpacingFreq.outStr;
  Changed();
  return true;
}

bool TSweepEditorBase::CheckExcitation(TDCMeasureCmd& c) {
  c.DataFlags = Items_.DataflagsFromCheckboxes();
  {
    // The lock covers reading both the channel mask and the file name of data map 1, so the two
    // come from the same state.
    std::lock_guard lk(DataMapLock());
    c.QmapFlags = static_cast<int32_t>(DataMaps[1].ChannelMask);
    c.QmapFile = DataMaps[1].FileName;
  }
  // 2
  if (!CheckFieldRange(*this, PeakAmplitude, "PeakAmplitude", kPageExcitation,
                       step_limits::SweepAmplitude(Field_), c.Amplitude))
    return false;
  if (!CheckFieldRange(*this, Frequency, "Frequency", kPageExcitation, step_limits::SweepFrequency(Field_),
                       c.Frequency))
    return false;
  // The averaging-time limits depend on the frequency just read, so the frequency check must come
  // first.
  if (!CheckFieldRange(*this, AveragingTime, "AveragingTime", kPageSweep,
                       step_limits::SweepDuration(Field_, c.Frequency), c.Duration))
    return false;
  // The sweep plans its points from the averaging time; the preview reads none as 0.1 s, and so does
  // what is written, so the run plans the points the preview showed (and not a count without end).
  if (c.Duration <= 0) c.Duration = kLeastAveragingTime;
  // 3
  c.AutorangeMode = Ranging.ItemIndex == 1 ? 1 : 0;
  // With autorange selected, gain 1 is written.
  c.FixedGain = c.AutorangeMode == 0 ? RangeIndexToGain(RangeList.ItemIndex) : 1;
  c.AutoCenter = Field_ && Centering.ItemIndex == 0 ? 1 : 0;
  // 4
  if (!CheckFieldRange(*this, DeltaTime, "DeltaTime", kPageExcitation, step_limits::SweepDeltaTime(),
                       c.fDeltaTime))
    return false;
  if (!CheckFieldRange(*this, DeltaTemperature, "DeltaTemperature", kPageExcitation,
                       step_limits::SweepDeltaTemperature(), c.fDeltaTemperature))
    return false;
  return CheckFieldRange(*this, DeltaField, "DeltaField", kPageExcitation, step_limits::SweepDeltaField(),
                         c.fDeltaField);
}

bool TSweepEditorBase::CheckCountOrIncrement(double span, double minIncrement, double maxIncrement,
                                             double& count, double& increment) {
  // Only the input in use is checked: a disabled one cannot be corrected.
  if (Acquisition.ItemIndex == 0) return true;
  const std::string what = Field_ ? "Fields" : "Temperatures";
  if (CountChoice.ItemIndex != 1) {
    if (!CheckFieldRange(*this, Count, "Count", kPageSweep, step_limits::SweepCount(Field_), count))
      return false;
    // A fractional count only warns: it is still accepted and the method returns true.
    if (count != std::trunc(count))
      OptionMessageBox("Incorrect Number of " + what, kMsgWarning, ui::kButtonsOK, this);
    return true;
  }
  // The increment's allowed range is derived from the span together with the minimum and maximum
  // increments the caller passes.
  return CheckFieldRange(*this, Increment, "Increment", kPageSweep,
                         step_limits::SweepIncrement(Field_, span, minIncrement, maxIncrement), increment);
}

bool TSweepEditorBase::CheckWaitAndRepetitions(double& wait, double& repetitions) {
  if (!CheckFieldRange(*this, WaitTime, "WaitTime", kPageSweep, step_limits::SweepWaitTime(), wait))
    return false;
  return CheckFieldRange(*this, Repetitions, "Repetitions", kPageSweep, step_limits::SweepRepetitions(),
                         repetitions);
}

bool TSweepEditorBase::ConfirmDuration(double days) {
  // More than 7 days is refused outright. More than 1 day asks for confirmation, so 1.5 days
  // continues only on OK.
  if (days > 7) {
    OptionMessageBox("Invalid elapsed time exceeds one week", kMsgWarning, ui::kButtonsOK, this);
    return false;
  }
  if (days > 1)
    return OptionMessageBox("Elapsed time exceeds 24 hours, Continue?", kMsgConfirm, ui::kButtonsOKCancel,
                            this) == ui::kResultOK;
  return true;
}

bool TSweepEditorBase::CheckList(const TControl& list, bool amplitude, std::vector<double>& out) {
  out.clear();
  const std::vector<std::string> items = SplitNumberList(list.Text);
  // An empty list is refused only when AC measurement is checked; otherwise the output vector
  // stays empty.
  if (items.empty() && MeasureAc.Checked) {
    OptionMessageBox(amplitude ? "Amplitudes must be numeric values." : "Frequencies must be numeric values.",
                     kMsgPlain, ui::kButtonsOK, this);
    return false;
  }
  for (const auto& item : items) {
    double v = 0;
    if (!ReadFieldNumber(item, v)) {
      OptionMessageBox(
          amplitude ? "Amplitudes must be numeric values." : "Frequencies must be numeric values.", kMsgPlain,
          ui::kButtonsOK, this);
      // kPageAc is used here as a one-based page number, while Pages.ItemIndex is zero-based.
      Pages.ItemIndex = kPageAc - 1;
      return false;
    }
    // An empty fault text means the value is accepted for this kind of list and editor.
    if (const std::string fault = SweepAcListValueFault(v, amplitude, Field_); !fault.empty()) {
      OptionMessageBox(fault, kMsgWarning, ui::kButtonsOK, this);
      Pages.ItemIndex = kPageAc - 1;
      return false;
    }
    out.push_back(v);
  }
  return true;
}

bool TSweepEditorBase::CheckAc(TDCMeasureCmd& c) {
  // 10
  c.runRzmCommand = MeasureDc.Checked ? 1 : 0;
  c.runACMeasureCommand = MeasureAc.Checked ? 1 : 0;
  if (!CheckList(AmplitudeList, true, c.ScanAmplitudes)) return false;
  // The last value of each list also becomes the single AC amplitude or frequency.
  if (!c.ScanAmplitudes.empty()) c.ac_amplitude = c.ScanAmplitudes.back();
  if (!CheckList(FrequencyList, false, c.ScanFrequencies)) return false;
  if (!c.ScanFrequencies.empty()) c.ac_frequency = c.ScanFrequencies.back();
  // 11
  c.ac_sequencing = Order.ItemIndex == 0 ? 1 : 0;
  c.ac_durationMode = AcAveraging.ItemIndex >= 0 && AcAveraging.ItemIndex <= 2 ? AcAveraging.ItemIndex : 0;
  // Duration mode 0 (time) checks only the time, 1 (cycles) checks only the cycles, and 2 checks
  // both.
  if (c.ac_durationMode != 1 &&
      !CheckFieldRange(*this, AcTime, "AcTime", kPageAc, step_limits::SweepAcTime(Field_), c.ac_duration))
    return false;
  if (c.ac_durationMode != 0 &&
      !CheckFieldRange(*this, AcCycles, "AcCycles", kPageAc, step_limits::SweepAcCycles(Field_), c.ac_cycles))
    return false;
  c.ac_autorangeMode = AcRanging.ItemIndex == 1 ? 1 : 0;
  c.ac_fixedGain = c.ac_autorangeMode == 0 ? RangeIndexToGain(AcRangeList.ItemIndex) : 1;
  // Nulling 2 is written only by the temperature editor on a NIMB platform with the box checked;
  // every other case writes 1.
  c.ac_Nulling = !Field_ && gOption.IsNimb() && AutoNulling.Checked ? 2 : 1;
  c.ac_measureMethod = AcMeasureMethod.ItemIndex == 0 ? 1 : AcMeasureMethod.ItemIndex == 2 ? 5 : 3;
  return true;
}
