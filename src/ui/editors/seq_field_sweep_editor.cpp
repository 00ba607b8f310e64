/*
 * Edits a moment-versus-field sweep step. Load copies the step into MeasureCommand, a working
 * copy, and fills the controls; field and position edits run Changed, and Pick keeps positions
 * within 1..8. Ok checks quadrants, excitation, fields, rate, count and timing in order, asks to
 * confirm the estimated duration, and only then writes the working copy and the step.
 */
#include "ui/editors/seq_field_sweep_editor.h"

#include <algorithm>
#include <cmath>

#include "common/message_box.h"
#include "common/number_format.h"
#include "option/option_globals.h"
#include "platform/responder.h"
#include "seqcmd/platform_limits.h"
#include "seqcmd/sweep_support.h"

namespace {
// Sweep positions run from 1 to 8; Pick clamps both ends into this range.
constexpr int32_t kFirstPosition = 1;
constexpr int32_t kLastPosition = 8;
}  // namespace

TfrmMvsField::TfrmMvsField(TfrmZNTA& items, TfrmMapData& map)
    : TSweepEditorBase("Sequence Moment vs Field", gOption.ProductName + " Moment vs Field", items, map,
                       true) {
  using K = TControlKind;
  const auto changed = [this] { Changed(); };
  const auto picked = [this] {
    double s = 0, e = 0;
    // Acts only when both position fields parse; TruncSaturated converts them to integers before
    // Pick clamps them.
    if (ReadFieldNumber(StartPosition.Text, s) && ReadFieldNumber(EndPosition.Text, e))
      Pick(TruncSaturated(s), TruncSaturated(e));
  };
  EndMode.Items = {"Persistent", "Driven"};
  AddAcquisitionControls();
  AddControl("End Mode", K::Combo, EndMode, changed);
  AddControl("Minimum Field (Oe)", K::Edit, Low, changed);
  AddControl("Starting Field (Oe)", K::Edit, Mid, changed);
  AddControl("Maximum Field (Oe)", K::Edit, High, changed);
  AddControl("Sweep Start Position", K::Edit, StartPosition, picked);
  AddControl("Sweep End Position", K::Edit, EndPosition, picked);
  AddRateToPreviewControls("Oe/sec");
}

void TfrmMvsField::Load(THysteresisFieldCmd* cmd) {
  SeqCmd = cmd;
  Caption = gOption.ProductName + " Moment vs Field";
  if (!cmd) return;
  MeasureCommand.CopyCmd(cmd);
  const THysteresisFieldCmd& c = MeasureCommand;
  RefreshFieldLimits();
  LoadShared(c, c.SweepRate, c.FieldCount, c.FieldIncrement, c.CountChecked, c.FieldApproach, c.WaitTime,
             c.Repetitions, c.KeepIndex);
  // Step mode 0 shows as choice 1, 1 as choice 2, anything else as choice 0; Ok maps back through
  // FieldStepModeOfControl.
  Control.ItemIndex = c.StepMode == 0 ? 1 : c.StepMode == 1 ? 2 : 0;
  EndMode.ItemIndex = c.EndMode == 1 ? 1 : 0;
  Low.Text = FormatG(c.HysHMin);
  Mid.Text = FormatG(c.HysHo);
  High.Text = FormatG(c.HysHMax);
  int32_t s = 0, e = 0;
  c.SweepPositions(s, e);
  PickStart = s;
  PickMid = PickEnd = e;
  StartPosition.Text = std::to_string(s);
  EndPosition.Text = std::to_string(e);
  mapFile = c.QmapFile;
  Changed();
  Show();
}

void TfrmMvsField::Pick(int32_t start, int32_t end) {
  PickStart = std::clamp(start, kFirstPosition, kLastPosition);
  PickMid = PickEnd = std::clamp(end, kFirstPosition, kLastPosition);
  StartPosition.Text = std::to_string(PickStart);
  EndPosition.Text = std::to_string(PickEnd);
  Changed();
}

void TfrmMvsField::RefreshPreview() {
  TSweepTexts t = Texts();
  t.PickStart = PickStart;
  t.PickEnd = PickEnd;
  Preview = FieldSweepPreview(t, MeasureCommand);
  // The quadrant fields change only on an error-free preview, so they keep the last valid bounds.
  if (Preview.Error.empty()) {
    QuadHmin = MeasureCommand.HysHMin;
    QuadHo = MeasureCommand.HysHo;
    QuadHmax = MeasureCommand.HysHMax;
  }
}

bool TfrmMvsField::Ok() {
  if (!SeqCmd) return false;
  Changed();
  THysteresisFieldCmd copy = MeasureCommand;
  // 1
  copy.MeasureType = std::clamp(Acquisition.ItemIndex, 0, 5);
  // Equal start and end positions select no quadrant; e.g. start 3, end 3 is refused.
  if (PickStart == PickEnd) {
    OptionMessageBox("At least one quadrant must be selected.", kMsgWarning, ui::kButtonsOK, this);
    return false;
  }
  // 2, 3, 4
  if (!CheckExcitation(copy)) return false;
  // 5
  copy.HysStart = std::min(PickStart, PickEnd);
  copy.HysEnd = std::max(PickStart, PickEnd);
  const double limit = FieldLimitMax.load();
  double hi = 0, lo = 0, ho = 0;
  // High is checked first because Low's limits depend on it, and the starting field's limits
  // depend on both.
  if (!CheckFieldRange(*this, High, "High", kPageSweep, step_limits::FieldHigh(), hi)) return false;
  if (!CheckFieldRange(*this, Low, "Low", kPageSweep, step_limits::FieldLow(hi), lo)) return false;
  if (!CheckFieldRange(*this, Mid, "Mid", kPageSweep, step_limits::FieldStart(lo, hi), ho)) return false;
  copy.HysHo = ho;
  // 6
  if (copy.MeasureType >= kLawSquare && copy.MeasureType <= kLawLogarithm && lo + hi != 0) {
    OptionMessageBox("Asymetric Field Maximums for Non-linear Sampling", kMsgWarning, ui::kButtonsOK, this);
    return false;
  }
  copy.HysHMin = lo;
  copy.HysHMax = hi;
  // 7
  if (!CheckFieldRange(*this, SweepRate, "SweepRate", kPageSweep, step_limits::FieldRate(), copy.SweepRate))
    return false;
  copy.CountChecked = CountChoice.ItemIndex != 1 ? 1 : 0;
  // The count or increment is checked over the whole span hi - lo, against the step size and the
  // field limit read at the start of this step.
  if (!CheckCountOrIncrement(hi - lo, FieldStepSize.load(), limit, copy.FieldCount, copy.FieldIncrement))
    return false;
  // 8
  copy.FieldApproach = std::clamp(Approach.ItemIndex, 0, 2);
  copy.StepMode = FieldStepModeOfControl(Control.ItemIndex);
  copy.EndMode = EndMode.ItemIndex == 1 ? 1 : 0;
  if (!CheckWaitAndRepetitions(copy.WaitTime, copy.Repetitions)) return false;
  // 9: the estimate of what is about to be written.
  THysteresisFieldCmd planned = copy;
  // The duration is estimated from a copy of the checked command; declining the confirmation
  // leaves the step unchanged.
  ElapsedTime = FieldSweepDays(planned, planned.GetNumFields());
  if (!ConfirmDuration(ElapsedTime)) return false;
  // 10, 11
  copy.KeepIndex = Keep.ItemIndex < 0 ? 0 : Keep.ItemIndex;
  if (!CheckAc(copy)) return false;
  MeasureCommand = copy;
  SeqCmd->CopyCmd(&copy);
  Hide();
  return true;
}
