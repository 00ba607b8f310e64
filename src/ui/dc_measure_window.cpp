/*
 * Drives the DC measure window. Amplitude, frequency and range handlers refresh the computed
 * acceleration and moment labels. StartClick checks readiness, and StartDC fills a TDCMeasureCmd,
 * loads the interactive data map and requests the start. Stopping sets the DC request flags and
 * waits, and results arrive as WM_OPT_DC_RESULTS. One instance is held in a file-local holder made
 * by CreateDCMeasureWindow.
 */
#include "ui/dc_measure_window.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>

#include "common/clock.h"
#include "common/message_box.h"
#include "common/number_format.h"
#include "common/unset.h"
#include "common/wait.h"
#include "config/coil_config.h"
#include "config/data_map.h"
#include "config/moment_units.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/current_datafile.h"
#include "files/status.h"
#include "files/trace.h"
#include "locate/sample_position.h"
#include "measure/measure_globals.h"
#include "measure/recentre.h"
#include "measure/run_commands.h"
#include "measure/run_measure.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "platform/responder.h"
#include "ui/editors/seq_editors.h"
#include "ui/measure_window_checks.h"

namespace {

// Null until CreateDCMeasureWindow and after DestroyDCMeasureWindow.
std::unique_ptr<TfrmRzmMeasure>& DcWindowInstance() {
  static std::unique_ptr<TfrmRzmMeasure> w;
  return w;
}

}  // namespace

TfrmRzmMeasure::TfrmRzmMeasure() : TWindow("DC measure", gOption.ProductName + " DC Magnetization") {
  MultipleChoice.Checked = true;
  Repetitions.Text = "1";
  AveragingTime.Text = "1";
  PeakAmplitude.Text = "2.0";
  Frequency.Text = "40.0";
  // Computed values, shown but not editable; UpdateExcitation writes them.
  MaxAccel.Enabled = false;
  MaxMoment.Enabled = false;
  AutorangeChoice.Checked = true;
  Range.Items = {"100", "10", "1"};
  Range.ItemIndex = 0;
  Range.Enabled = false;
  NoCenteringChoice.Checked = true;
  DeltaTime.Text = FormatG(gSettings.DeltaTime);
  DeltaField.Text = FormatG(gSettings.DeltaField);
  DeltaTemperature.Text = FormatG(gSettings.DeltaTemperature);
  LockedNote.Text = "Settings cannot be changed while measuring";
  LockedNote.Visible = false;
  StartButton.Text = "Start";
  PauseButton.Text = "Pause";
  for (TControl* r : {&ResultTemperature, &ResultField, &ResultMoment, &ResultStdDev}) r->Text = "-----";

  AddControl("Multiple Measurements", TControlKind::Check, MultipleChoice,
             [this] { Choose(MultipleChoice, ContinuousChoice); });
  AddControl("Continuous Measuring", TControlKind::Check, ContinuousChoice,
             [this] { Choose(ContinuousChoice, MultipleChoice); });
  AddControl("Repetitions", TControlKind::Edit, Repetitions);
  AddControl("Averaging Time", TControlKind::Edit, AveragingTime);
  AddControl("Peak Amplitude", TControlKind::Edit, PeakAmplitude, [this] { UpdateExcitation(); });
  AddControl("Frequency", TControlKind::Edit, Frequency, [this] { UpdateExcitation(); });
  AddControl("Max. Accel.", TControlKind::Label, MaxAccel);
  AddControl("Max. Moment", TControlKind::Label, MaxMoment);
  AddControl("Autorange", TControlKind::Check, AutorangeChoice,
             [this] { Choose(AutorangeChoice, RangeChoice); });
  AddControl("Range (mV)", TControlKind::Check, RangeChoice,
             [this] { Choose(RangeChoice, AutorangeChoice); });
  AddControl("Range", TControlKind::Combo, Range, [this] { UpdateExcitation(); });
  AddControl("Do Touchdown Centering at Intervals", TControlKind::Check, TouchdownChoice,
             [this] { Choose(TouchdownChoice, NoCenteringChoice); });
  AddControl("No Automatic Centering", TControlKind::Check, NoCenteringChoice,
             [this] { Choose(NoCenteringChoice, TouchdownChoice); });
  AddControl("Delta Time", TControlKind::Edit, DeltaTime);
  AddControl("DeltaField", TControlKind::Edit, DeltaField);
  AddControl("Delta Temperature", TControlKind::Edit, DeltaTemperature);
  AddControl("Settings cannot be changed while measuring", TControlKind::Label, LockedNote);
  AddControl("Start", TControlKind::Button, StartButton, [this] { StartClick(); });
  AddControl("Pause", TControlKind::Button, PauseButton, [this] { PauseClick(); });
  AddControl("Temperature", TControlKind::Label, ResultTemperature);
  AddControl("Field", TControlKind::Label, ResultField);
  AddControl("Moment", TControlKind::Label, ResultMoment);
  AddControl("Moment Std. Dev.", TControlKind::Label, ResultStdDev);
  AddControl("Units", TControlKind::Label, MomentUnitsLabel);
}

// Also recomputes the excitation, since the range choice changes the gain used for the maximum
// moment.
void TfrmRzmMeasure::Choose(TControl& on, TControl& off) {
  off.Checked = !on.Checked;
  Range.Enabled = RangeChoice.Checked && StartButton.Text != "Stop";
  UpdateExcitation();
}

// An amplitude or frequency that does not parse leaves both labels as they were; autorange uses
// gain 1, and a moment that is not finite shows as empty.
void TfrmRzmMeasure::UpdateExcitation() {
  double a = 0, f = 0;
  if (!ParseDouble(PeakAmplitude.Text, a) || !ParseDouble(Frequency.Text, f)) return;
  MaxAccel.Text = FormatFixed(DCMaxAcceleration(a, f), 3);
  const double moment = DCMaxMoment(a, f, RangeChoice.Checked ? RangeIndexToGain(Range.ItemIndex) : 1);
  MaxMoment.Text = std::isfinite(moment) ? FormatFixed(moment, 3) : "";
}

void TfrmRzmMeasure::OnShow() {
  MomentUnitsLabel.Text = MomentUnits.name();
  ShowCentringChoices(TouchdownChoice, NoCenteringChoice, StartButton);
  UpdateExcitation();
}

// There is no vacuum check here, and a missing field reading refuses the start outright unless
// gSettings.OverrideMagnetError is set; the datafile question comes later, in StartDC.
void TfrmRzmMeasure::StartClick() {
  if (StartClickTooSoon(LastStartClick_)) return;
  if (StartButton.Text == "Stop") {
    StopMeasure(0);
    return;
  }
  if (!StartAllowed()) return;
  // No motor friction scan exists in this build, so none can be running.
  if (!PlatformTemperatureReadable() &&
      !AskYesNo("Unable to read temperatures. Invalid temperatures\r\nwill be recorded "
                "as zero in the datafile.\r\nDo "
                "you wish to continue?"))
    return;
  if (!PlatformFieldReadable() && gSettings.OverrideMagnetError == 0)
    return WarnOK("No magnet field reading, cannot start the DC measurement.");
  StartDC();
}

// Returns false on a failed check, a declined datafile question or a refused start; each check's
// value is written back to the command through keep.
bool TfrmRzmMeasure::StartDC() {
  TDCMeasureCmd cmd = DCRunCommand();
  auto keep = [&] { SetDCRunCommand(cmd); };
  cmd.MeasureType = ContinuousChoice.Checked ? 0 : 1;
  // Data flags come from the sequence editors' checkboxes when those editors exist; otherwise the
  // stored flags stay.
  if (TSeqEditors* e = SeqEditors()) cmd.DataFlags = e->DataItems.DataflagsFromCheckboxes();
  {
    // The interactive data map (slot 0); sequences use slot 1.
    std::lock_guard lk(DataMapLock());
    // Copied under DataMapLock, so the mask and file name come from the same state.
    cmd.QmapFlags = static_cast<int32_t>(DataMaps[0].ChannelMask);
    cmd.QmapFile = DataMaps[0].FileName;
  }
  cmd.StartStop = 0;
  cmd.interactive = 1;
  double v = 0;
  // Amplitude and frequency limits come from MotorCal; the checks run amplitude, frequency,
  // repetitions and duration, and the first failure ends the start.
  bool ok = CheckField("Incorrect Amplitude [%g to %g mm]", PeakAmplitude, true, MotorCal.MaxAmplitude,
                       MotorCal.MinAmplitude, v);
  cmd.Amplitude = v;
  if (!ok) return keep(), false;
  ok = CheckField("Incorrect Frequency [%g to %g Hz]", Frequency, true, MotorCal.MaxFrequency,
                  MotorCal.MinFrequency, v);
  cmd.Frequency = v;
  if (!ok) return keep(), false;
  ok = CheckField("Incorrect Repetition Count [%g to %g]", Repetitions, true, 604800, 1, v);
  cmd.Repetitions = v;
  if (!ok) return keep(), false;
  // The averaging time may be anywhere from 0 to 750 s.
  ok = CheckField("Incorrect Duration [%g to %g sec]", AveragingTime, true, 750, 0, v);
  cmd.Duration = v;
  if (!ok) return keep(), false;
  // FixedGain stays 1 with autorange (AutorangeMode 1); a fixed range takes the gain from the
  // combo.
  cmd.FixedGain = 1;
  cmd.AutorangeMode = RangeChoice.Checked ? 0 : 1;
  if (RangeChoice.Checked) cmd.FixedGain = RangeIndexToGain(Range.ItemIndex);
  TRunCentreSettings centre;
  const bool centreOk = ReadCentreSettings(TouchdownChoice, DeltaTime, DeltaTemperature, DeltaField, centre);
  // Touchdown also switches the run flags to runRzmCommand; without it they stay unchanged.
  if (TouchdownChoice.Checked) {
    cmd.fDeltaTime = centre.DeltaTime;
    cmd.fDeltaTemperature = centre.DeltaTemperature;
    cmd.fDeltaField = centre.DeltaField;
    if (!centreOk) return keep(), false;
    cmd.runRzmCommand = 1;
    cmd.runACMeasureCommand = 0;
  }
  // Asked after every value check, so a declined run keeps the checked values.
  if (CurrentDataFileName().empty() && !AskYesNo("No Datafile specified, continue anyway?"))
    return keep(), false;
  // A named map is marked unloaded under the lock, and is reloaded here only when no global map is
  // available.
  if (!cmd.QmapFile.empty()) {
    {
      std::lock_guard lk(DataMapLock());
      DataMaps[0].Loaded = false;
      DataMaps[0].FileName = cmd.QmapFile;
    }
    if (!gSettings.GlobalDataMapAvailable) LoadDataMapFile(0);
  }
  // Stored before the window is locked and the start is requested.
  SetDCRunCommand(cmd);
  DisableDialog(3);
  StartButton.Text = "Stop";
  if (cmd.MeasureType == 1)
    ShowStatus(0, Format("Starting DC Measuring for %g repetitions", cmd.Repetitions));
  else
    ShowStatus(0, "Starting Continuous DC Measuring");
  SetRunCentreSettings(TRunKind::DC, centre);
  if (!RequestDCStart()) {
    // Something else has the sample motion: its refusal is on the status line, nothing started.
    ResetButtons();
    ReenableDialog();
    return false;
  }
  WaitMs(0);
  return true;
}

// Mode 0 asks first when a sequence or macro runs. Any mode but 2 sets DCStopRequest, LocateAbort
// and the wake event, then waits 2000 ms before the window is restored. Modes 0 and 3 end with
// Idle on the status line.
void TfrmRzmMeasure::StopMeasure(int32_t mode) {
  if (mode == 0 && GetSequenceStatus() != 0 &&
      OptionMessageBox("A sequence or Macro is running.  Do you wish to stop measuring?", kMsgConfirm,
                       ui::kButtonsYesNo) != ui::kResultYes)
    return;
  if (mode != 2) {
    DCStopRequest = true;
    LocateAbort = true;
    SignalRunWakeEvent();
    ShowStatus(0, "Stopping measurement");
    Trace(0x100, "Stopping measurement StopMeausure (01) mode " + std::to_string(mode));
    WaitMs(2000);
  }
  DCPauseRequest = false;
  ResetButtons();
  ReenableDialog();
  if (mode == 0 || mode == 3) ShowStatus(0, "Idle");
}

void TfrmRzmMeasure::ResetButtons() {
  ResetRunButtons(StartButton, PauseButton);
}

void TfrmRzmMeasure::PauseClick() {
  // The run counts as active when MeasureState is nonzero.
  TogglePause(StartButton, PauseButton, MeasureState.load() != 0, DCPauseRequest);
}

void TfrmRzmMeasure::DisableDialog(int32_t) {
  EnableValueControls(*this, false);
  LockedNote.Visible = true;
}

void TfrmRzmMeasure::ReenableDialog() {
  EnableValueControls(*this, true);
  Range.Enabled = RangeChoice.Checked;
  // Touchdown is offered only once SampleOffset is set.
  TouchdownChoice.Enabled = !IsUnset(SampleOffset.load());
  LockedNote.Visible = false;
}

void TfrmRzmMeasure::ShowResults() {
  // One copy of the run's record, taken under the lock the run writes it with.
  const TLastDCPoint p = LastDCPoint();
  // An invalid point leaves every result as shown; an unset temperature or field keeps its last
  // text instead of showing dashes.
  if (!p.Valid) return;
  if (!IsUnset(p.Temperature)) ResultTemperature.Text = FormatG(p.Temperature, 5);
  if (!IsUnset(p.Field)) ResultField.Text = FormatFixed(p.Field, 2);
  const double f = MomentUnits.factor();
  // The moment and deviation are scaled by the MomentUnits factor; here the deviation keeps its
  // sign.
  ResultMoment.Text = FormatG(p.Moment * f, 5);
  ResultStdDev.Text = FormatG(p.MStdDev * f, 5);
}

void TfrmRzmMeasure::HandleMessage(uint32_t msg, const TMessageData&) {
  if (msg == WM_OPT_DC_RESULTS) ShowResults();
  if (msg == WM_OPT_MEASURE_STOPPED) {
    ReenableDialog();
    ResetButtons();
  }
}

// Loads every field from the command, including the centering choice and deltas. A frequency of 0
// or less falls back to CoilCal.CalibrationFrequency, and the excitation labels are recomputed
// last.
void TfrmRzmMeasure::UpdateDialog(const TDCMeasureCmd& cmd) {
  MultipleChoice.Checked = cmd.MeasureType != 0;
  ContinuousChoice.Checked = !MultipleChoice.Checked;
  TouchdownChoice.Checked = cmd.AutoCenter > 0;
  NoCenteringChoice.Checked = !TouchdownChoice.Checked;
  PeakAmplitude.Text = FormatG(cmd.Amplitude);
  Frequency.Text = FormatG(cmd.Frequency > 0 ? cmd.Frequency : CoilCal.CalibrationFrequency);
  Repetitions.Text = FormatG(cmd.Repetitions);
  AveragingTime.Text = FormatG(cmd.Duration);
  DeltaTime.Text = FormatG(cmd.fDeltaTime);
  DeltaTemperature.Text = FormatG(cmd.fDeltaTemperature);
  DeltaField.Text = FormatG(cmd.fDeltaField);
  AutorangeChoice.Checked = cmd.AutorangeMode != 0;
  RangeChoice.Checked = !AutorangeChoice.Checked;
  Range.ItemIndex = GainToRangeIndex(cmd.FixedGain);
  UpdateExcitation();
}

// Shown, loaded and locked with Stop on the button, so the operator's next click stops the
// sequence's run.
void TfrmRzmMeasure::ShowForSequence(const TDCMeasureCmd& cmd) {
  Restore();
  UpdateDialog(cmd);
  StartButton.Checked = true;
  StartButton.Text = "Stop";
  DisableDialog(3);
}

void TfrmRzmMeasure::ReleaseStart() {
  ResetButtons();
  ReenableDialog();
}

TfrmRzmMeasure* DCMeasureWindow() {
  return DcWindowInstance().get();
}

void CreateDCMeasureWindow() {
  DcWindowInstance() = std::make_unique<TfrmRzmMeasure>();
  SetDCMeasureWindow(DcWindowInstance()->Ref());
}

void DestroyDCMeasureWindow() {
  // The registration is cleared before the window is freed.
  SetDCMeasureWindow(TWindowRef());
  DcWindowInstance().reset();
}
