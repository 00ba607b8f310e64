/*
 * Moment-versus-temperature editor built on the shared sweep base. Load copies the step into
 * MeasureCommand, fills the shared controls through LoadShared and calls Changed, which rebuilds
 * the preview through RefreshPreview from the controls' texts. Ok works on a copy of
 * MeasureCommand and runs the base checks in page order, stopping at the first refusal. Only when
 * every check passes does it store the copy in both MeasureCommand and the step. The numbered
 * comments in Ok mark the check stages.
 */
#include "ui/editors/seq_tempr_sweep_editor.h"

#include <algorithm>

#include "common/number_format.h"
#include "option/option_globals.h"
#include "seqcmd/platform_limits.h"

TfrmMvsTemp::TfrmMvsTemp(TfrmZNTA& items, TfrmMapData& map)
    : TSweepEditorBase("Sequence Moment vs Temperature", gOption.ProductName + " Moment vs Temperature",
                       items, map, false) {
  using K = TControlKind;
  const auto changed = [this] { Changed(); };
  Mid.Visible = false;
  AddAcquisitionControls();
  AddControl("Start Temperature (K)", K::Edit, Low, changed);
  AddControl("End Temperature (K)", K::Edit, High, changed);
  AddRateToPreviewControls("K/min");
}

void TfrmMvsTemp::Load(THysteresisTemprCmd* cmd) {
  SeqCmd = cmd;
  Caption = gOption.ProductName + " Moment vs Temperature";
  if (!cmd) return;
  MeasureCommand.CopyCmd(cmd);
  const THysteresisTemprCmd& c = MeasureCommand;
  RefreshTemperatureLimits();
  LoadShared(c, c.SweepRate, c.TemprCount, c.TemprIncrement, c.CountChecked, c.TemprApproach, c.WaitTime,
             c.Repetitions, c.KeepIndex);
  // StepMode 2 shows as choice 0 (Sweep), and any other value shows as Settle.
  // TemprStepModeOfControl maps the choice back on OK.
  Control.ItemIndex = c.StepMode == 2 ? 0 : 1;
  Low.Text = FormatG(c.StartTempr);
  High.Text = FormatG(c.EndTempr);
  mapFile = c.QmapFile;
  Changed();
  Show();
}

void TfrmMvsTemp::RefreshPreview() {
  Preview = TemprSweepPreview(Texts(), MeasureCommand);
  // The start and end follow only a preview without an error, so an unreadable entry leaves the
  // last good range in place.
  if (Preview.Error.empty()) {
    TempStart = MeasureCommand.StartTempr;
    TempEnd = MeasureCommand.EndTempr;
  }
}

bool TfrmMvsTemp::Ok() {
  if (!SeqCmd) return false;
  Changed();
  // Filling a copy means a refusal part way through leaves MeasureCommand and the step untouched.
  THysteresisTemprCmd copy = MeasureCommand;
  // 1
  copy.MeasureType = std::clamp(Acquisition.ItemIndex, 0, 5);
  // 2, 3, 4
  if (!CheckExcitation(copy)) return false;
  // 5
  const double tMax = TempLimitMax.load();
  if (!CheckFieldRange(*this, Low, "Low", kPageSweep, step_limits::TemprStart(), copy.StartTempr))
    return false;
  if (!CheckFieldRange(*this, High, "High", kPageSweep, step_limits::TemprEnd(), copy.EndTempr)) return false;
  // 7
  if (!CheckFieldRange(*this, SweepRate, "SweepRate", kPageSweep, step_limits::TemprRate(), copy.SweepRate))
    return false;
  copy.CountChecked = CountChoice.ItemIndex != 1 ? 1 : 0;
  // The span is end minus start, for example 300 − 10 = 290 K. The increment is checked against
  // it, bounded by the minimum increment and the platform maximum read above.
  if (!CheckCountOrIncrement(copy.EndTempr - copy.StartTempr, step_limits::kMinTemprIncrement, tMax,
                             copy.TemprCount, copy.TemprIncrement))
    return false;
  // 8
  copy.TemprApproach = std::clamp(Approach.ItemIndex, 0, 2);
  copy.StepMode = TemprStepModeOfControl(Control.ItemIndex);
  if (!CheckWaitAndRepetitions(copy.WaitTime, copy.Repetitions)) return false;
  // 9
  THysteresisTemprCmd planned = copy;
  ElapsedTime = TemprSweepDays(planned, planned.GetNumFields());
  if (!ConfirmDuration(ElapsedTime)) return false;
  // 10, 11
  copy.KeepIndex = Keep.ItemIndex < 0 ? 0 : Keep.ItemIndex;
  if (!CheckAc(copy)) return false;
  MeasureCommand = copy;
  SeqCmd->CopyCmd(&copy);
  Hide();
  return true;
}
