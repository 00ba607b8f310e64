/*
 * Edits a DC measurement step across three pages. Load fills the controls from the step, pushes
 * its data flags and map settings into the shared dialogs, and recomputes the excitation figures;
 * amplitude, frequency and range edits refresh them, and a typed acceleration is turned back into
 * an amplitude. Ok validates a copy of the step field by field, stopping at the first failure, and
 * copies it into the step only when all pass.
 */
#include "ui/editors/seq_dc_editor.h"

#include <cmath>
#include <mutex>
#include <numbers>

#include "common/number_format.h"
#include "config/coil_config.h"
#include "config/data_map.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/status.h"
#include "measure/measure_globals.h"
#include "option/option_globals.h"
#include "ui/measure_window_checks.h"

TfrmSeqMeasure::TfrmSeqMeasure(TfrmZNTA& items, TfrmMapData& map)
    : TEditorWindow("Sequence DC", gOption.ProductName + " DC Magnetization"), Items_(items), Map_(map) {
  Pages.Items = {"Settings", "Excitation", "Centering"};
  MeasureMode.Items = {"Continuous Measuring", "Multiple Measurements"};
  Action.Items = {"Start/Reconfigure", "Stop"};
  Ranging.Items = {"Range (mV)", "Autorange"};
  RangeList.Items = {RangeText(1), RangeText(10), RangeText(100)};
  Centering.Items = {"Do Touchdown Centering at Intervals", "No Automatic Centering"};
  MaxAccel.Enabled = MaxMoment.Enabled = false;
  using K = TControlKind;
  AddControl("Action", K::Combo, Action);
  // Repetitions only matter for multiple measurements (choice 1).
  AddControl("Measurements", K::Combo, MeasureMode,
             [this] { Repetitions.Enabled = MeasureMode.ItemIndex == 1; });
  AddControl("Repetitions", K::Edit, Repetitions);
  AddControl("Peak Amplitude", K::Edit, PeakAmplitude, [this] { UpdateExcitation(); });
  AddControl("Frequency", K::Edit, Frequency, [this] { UpdateExcitation(); });
  AddControl("Averaging Time", K::Edit, AveragingTime);
  AddControl("Max. Accel.", K::Edit, MaxAccel, [this] { AccelerationChanged(); });
  AddControl("Max. Moment", K::Label, MaxMoment);
  AddControl("Ranging", K::Combo, Ranging, [this] {
    RangeList.Enabled = Ranging.ItemIndex == 0;
    UpdateExcitation();
  });
  AddControl("Range", K::Combo, RangeList, [this] { UpdateExcitation(); });
  AddControl("Centering", K::Combo, Centering);
  AddControl("Delta Time", K::Edit, DeltaTime);
  AddControl("Delta Field", K::Edit, DeltaField);
  AddControl("Delta Temperature", K::Edit, DeltaTemperature);
  AddControl("Data Items...", K::Button, DataItems_, [this] { SelectDataItems(); });
  AddControl("Select...", K::Button, SelectMap_, [this] { SelectDataMap(); });
}

void TfrmSeqMeasure::Load(TDCMeasureCmd* cmd) {
  SeqCmd = cmd;
  Caption = gOption.ProductName + " DC Magnetization";
  if (!cmd) return;
  const TDCMeasureCmd& c = *cmd;
  Pages.ItemIndex = 0;
  Focused.clear();
  // Any stored measure type other than 1 loads as continuous; StartStop and AutorangeMode follow
  // the same rule.
  MeasureMode.ItemIndex = c.MeasureType == 1 ? 1 : 0;
  Repetitions.Text = FormatG(c.Repetitions);
  Repetitions.Enabled = MeasureMode.ItemIndex == 1;
  Action.ItemIndex = c.StartStop == 1 ? 1 : 0;
  Items_.CheckboxFromDataflags(c.DataFlags);
  // The shared map dialog is set non-interactive before the step's map flags and file are loaded
  // into it.
  Map_.IsInteractive = false;
  Map_.CheckboxFromQmapflags(c.QmapFlags, c.QmapFile);
  PeakAmplitude.Text = FormatG(c.Amplitude);
  // A stored frequency of zero or less falls back to the coil's default measuring frequency.
  Frequency.Text = FormatG(c.Frequency > 0 ? c.Frequency : gCoilDefaults.MeasureFrequency);
  AveragingTime.Text = FormatG(c.Duration);
  Ranging.ItemIndex = c.AutorangeMode == 1 ? 1 : 0;
  RangeList.ItemIndex = GainToRangeIndex(c.FixedGain);
  RangeList.Enabled = Ranging.ItemIndex == 0;
  // Any non-zero AutoCenter selects centering, which is choice 0, so the choice order is the
  // reverse of the flag.
  Centering.ItemIndex = c.AutoCenter != 0 ? 0 : 1;
  DeltaTime.Text = FormatG(c.fDeltaTime);
  DeltaField.Text = FormatG(c.fDeltaField);
  DeltaTemperature.Text = FormatG(c.fDeltaTemperature);
  UpdateExcitation();
  Show();
}

void TfrmSeqMeasure::UpdateExcitation() {
  // Autorange (choice 1) is judged at gain 1.
  ShowDCExcitationFigures(PeakAmplitude.Text, Frequency.Text,
                          Ranging.ItemIndex == 1 ? 1 : RangeIndexToGain(RangeList.ItemIndex), MaxAccel.Text,
                          MaxMoment.Text);
}

void TfrmSeqMeasure::AccelerationChanged() {
  double acc = 0, f = 0;
  // Nothing changes unless both fields parse and are positive, so a zero frequency never reaches
  // the division.
  if (!ReadFieldNumber(MaxAccel.Text, acc) || !ReadFieldNumber(Frequency.Text, f) || acc <= 0 || f <= 0)
    return;
  // A sine of amplitude A has peak acceleration A·ω², so A = acc/ω², scaled by 1000 and truncated
  // to three decimals. E.g. acc 1, f 10: ω ≈ 62.83, ω² ≈ 3947.8, 1000/3947.8 ≈ 0.25330, shown as
  // 0.253.
  const double w = 2 * std::numbers::pi * f;
  const double mm = std::trunc(1000 * acc / (w * w) * 1000) / 1000;
  PeakAmplitude.Text = FormatFixed(mm, 3);
}

bool TfrmSeqMeasure::Ok() {
  if (!SeqCmd) return false;
  // Works on a copy so a failed check leaves the step untouched.
  TDCMeasureCmd copy = *SeqCmd;
  // 1
  copy.StartStop = Action.ItemIndex == 1 ? 1 : 0;
  copy.MeasureType = MeasureMode.ItemIndex == 1 ? 1 : 0;
  copy.DataFlags = Items_.DataflagsFromCheckboxes();
  {
    // The map settings come from DataMaps[1] under its lock, not from the dialog's controls.
    std::lock_guard lk(DataMapLock());
    copy.QmapFlags = static_cast<int32_t>(DataMaps[1].ChannelMask);
    copy.QmapFile = DataMaps[1].FileName;
  }
  // 2
  if (!CheckFieldRange(*this, PeakAmplitude, "PeakAmplitude", kPageExcitation, step_limits::DCAmplitude(),
                       copy.Amplitude))
    return false;
  if (!CheckFieldRange(*this, Frequency, "Frequency", kPageExcitation, step_limits::DCFrequency(),
                       copy.Frequency))
    return false;
  if (!CheckFieldRange(*this, Repetitions, "Repetitions", kPageSettings, step_limits::Repetitions(),
                       copy.Repetitions))
    return false;
  if (!CheckFieldRange(*this, AveragingTime, "AveragingTime", kPageExcitation, step_limits::DCDuration(),
                       copy.Duration))
    return false;
  // 3
  copy.FixedGain = 1;
  copy.AutorangeMode = Ranging.ItemIndex == 1 ? 1 : 0;
  if (copy.AutorangeMode == 0)
    copy.FixedGain = RangeList.ItemIndex == 1 ? 10 : RangeList.ItemIndex == 2 ? 100 : 1;
  // 4
  copy.AutoCenter = Centering.ItemIndex == 0 ? 1 : 0;
  // The delta limits are checked whether or not centering is selected.
  if (!CheckFieldRange(*this, DeltaTime, "DeltaTime", kPageCentering, step_limits::DCDeltaTime(),
                       copy.fDeltaTime))
    return false;
  if (!CheckFieldRange(*this, DeltaTemperature, "DeltaTemperature", kPageCentering,
                       step_limits::DCDeltaTemperature(), copy.fDeltaTemperature))
    return false;
  if (!CheckFieldRange(*this, DeltaField, "DeltaField", kPageCentering, step_limits::DCDeltaField(),
                       copy.fDeltaField))
    return false;
  // 5
  SeqCmd->CopyCmd(&copy);
  Hide();
  return true;
}

void TfrmSeqMeasure::SelectDataMap() {
  // Ok later reads the chosen map from DataMaps[1], not from this dialog.
  Map_.OpenForSequence();
}
