/*
 * Drives the AC measure window. The constructor fills in defaults and registers each control with
 * its caption and change handler. StartClick runs the pre-start checks, and StartAC turns the
 * edits into a TACMeasureCmd, stores it with SetACRunCommand and requests the start. During a run
 * the Start button reads Stop and the value controls are locked; StopMeasure,
 * WM_OPT_MEASURE_STOPPED or a refused start unlock them. Results and the running setup arrive as
 * messages, and one instance lives in a file-local holder.
 */
#include "ui/ac_measure_window.h"
#include "ui/editors/editor_support.h"

#include <cmath>
#include <memory>

#include "common/clock.h"
#include "common/message_box.h"
#include "common/number_format.h"
#include "common/unset.h"
#include "common/wait.h"
#include "config/moment_units.h"
#include "config/settings.h"
#include "files/current_datafile.h"
#include "files/status.h"
#include "locate/sample_position.h"
#include "lockin/lockin_globals.h"
#include "measure/ac_measure.h"
#include "measure/recentre.h"
#include "measure/run_commands.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "platform/responder.h"
#include "platform/window_actions.h"
#include "ui/measure_window_checks.h"

namespace {

// The function-local static holder is null until CreateACMeasureWindow fills it.
std::unique_ptr<TMeasureForm>& AcWindowInstance() {
  static std::unique_ptr<TMeasureForm> w;
  return w;
}

}  // namespace

// The title and defaults depend on IsNimb: the NIMB variant shows Susceptibility, an amplitude of
// 1 and the target phase edit.
TMeasureForm::TMeasureForm()
    : TWindow("AC measure", gOption.IsNimb() ? gOption.ProductName + " Susceptibility"
                                             : gOption.ProductName + " AC Susceptibility") {
  MultipleChoice.Checked = true;
  Repetitions.Text = "1";
  Amplitude.Text = gOption.IsNimb() ? "1" : "5";
  Frequency.Text = "4000";
  TimeChoice.Checked = true;
  Time.Text = "1";
  Cycles.Text = "4000";
  MeasureType.Items = {"One point Measure", "Three Point Measure", "Five Point Measure"};
  MeasureType.ItemIndex = 1;
  MeasureTypeNote.Text = "Meaures relative moment only";
  MeasureTypeNote.Visible = false;
  AutorangeChoice.Checked = true;
  Range.Items = {"100", "10", "1"};
  Range.ItemIndex = 0;
  // Disabled because autorange is checked by default; Choose and ReenableDialog keep it in step
  // with RangeChoice.
  Range.Enabled = false;
  Nulling.Checked = true;
  TargetPhase.Text = "0";
  TargetPhase.Visible = gOption.IsNimb();
  NoCenteringChoice.Checked = true;
  DeltaTime.Text = FormatG(gSettings.DeltaTime);
  DeltaField.Text = FormatG(gSettings.DeltaField);
  DeltaTemperature.Text = FormatG(gSettings.DeltaTemperature);
  LockedNote.Text = "Settings cannot be changed while measuring";
  LockedNote.Visible = false;
  StartButton.Text = "Start";
  PauseButton.Text = "Pause";
  for (TControl* r : {&ResultTemperature, &ResultField, &ResultMoment, &ResultPhase, &ResultStdDev})
    r->Text = "-----";

  // Each check pair calls Choose, so the two boxes of a pair stay opposite.
  AddControl("Multiple Measurements", TControlKind::Check, MultipleChoice,
             [this] { Choose(MultipleChoice, ContinuousChoice); });
  AddControl("Continuous Measuring", TControlKind::Check, ContinuousChoice,
             [this] { Choose(ContinuousChoice, MultipleChoice); });
  AddControl("Repetitions", TControlKind::Edit, Repetitions);
  AddControl("Amplitude (Oe)", TControlKind::Edit, Amplitude);
  AddControl("Frequency (Hz)", TControlKind::Edit, Frequency, [this] { FrequencyChanged(); });
  AddControl("Time (secs)", TControlKind::Check, TimeChoice, [this] { Choose(TimeChoice, CyclesChoice); });
  AddControl("Time", TControlKind::Edit, Time, [this] { TimeChanged(); });
  AddControl("Cycles", TControlKind::Check, CyclesChoice, [this] { Choose(CyclesChoice, TimeChoice); });
  AddControl("Cycles count", TControlKind::Edit, Cycles, [this] { CyclesChanged(); });
  // Outside NIMB, the relative-moment note shows only for the first entry, the one-point measure.
  AddControl("AC Measurement Type", TControlKind::Combo, MeasureType, [this] {
    if (!gOption.IsNimb()) MeasureTypeNote.Visible = MeasureType.ItemIndex == 0;
  });
  AddControl("Meaures relative moment only", TControlKind::Label, MeasureTypeNote);
  AddControl("Autorange", TControlKind::Check, AutorangeChoice,
             [this] { Choose(AutorangeChoice, RangeChoice); });
  AddControl("Range (mV)", TControlKind::Check, RangeChoice,
             [this] { Choose(RangeChoice, AutorangeChoice); });
  AddControl("Range", TControlKind::Combo, Range);
  AddControl(gOption.IsNimb() ? "NIMB Nulling" : "Auto Nulling", TControlKind::Check, Nulling);
  AddControl("target phase", TControlKind::Edit, TargetPhase);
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
  AddControl("Phase", TControlKind::Label, ResultPhase);
  AddControl("Moment Std. Dev.", TControlKind::Label, ResultStdDev);
  AddControl("Units", TControlKind::Label, MomentUnitsLabel);
}

// A pair of radio buttons: setting one clears the other; clearing one sets the other.
void TMeasureForm::Choose(TControl& on, TControl& off) {
  // Range stays locked during a run even when the fixed range is chosen, because StartAC sets the
  // button to Stop.
  off.Checked = !on.Checked;
  Range.Enabled = RangeChoice.Checked && StartButton.Text != "Stop";
}

// The units label is re-read at each show, so it follows MomentUnits as it is then.
void TMeasureForm::OnShow() {
  MomentUnitsLabel.Text = MomentUnits.name();
  ShowCentringChoices(TouchdownChoice, NoCenteringChoice, StartButton);
}

// Recomputes whichever of time and cycles is not the chosen one: f 4000 and time 1 give 4000
// cycles; with cycles chosen, 1000 cycles give a time of 0.25.
void TMeasureForm::FrequencyChanged() {
  double f = 0, t = 0, c = 0;
  if (!ParseDouble(Frequency.Text, f)) return;
  // While set, TimeChanged and CyclesChanged return at once, so the edit written here is not
  // converted back.
  internalUpdate = true;
  if (TimeChoice.Checked && ParseDouble(Time.Text, t))
    Cycles.Text = FormatG(std::ceil(f * t));
  else if (CyclesChoice.Checked && ParseDouble(Cycles.Text, c) && f != 0)
    Time.Text = FormatG(c / f, 5);
  internalUpdate = false;
}

void TMeasureForm::TimeChanged() {
  double f = 0, t = 0;
  if (internalUpdate || !ParseDouble(Frequency.Text, f) || !ParseDouble(Time.Text, t)) return;
  internalUpdate = true;
  // Rounded up: 0.5 s at 4001 Hz gives 2000.5, written as 2001 cycles.
  Cycles.Text = FormatG(std::ceil(t * f));
  internalUpdate = false;
}

void TMeasureForm::CyclesChanged() {
  double f = 0, c = 0;
  // A zero frequency leaves Time as it was instead of dividing by zero.
  if (internalUpdate || !ParseDouble(Frequency.Text, f) || !ParseDouble(Cycles.Text, c) || f == 0) return;
  internalUpdate = true;
  Time.Text = FormatG(c / f, 5);
  internalUpdate = false;
}

// Serves as Stop while a run is on. Otherwise it checks, in order, permission, chamber vacuum,
// readable temperature and field (each can be accepted with the operator's yes) and a datafile
// name.
void TMeasureForm::StartClick() {
  // StartClickTooSoon is given LastStartClick_ and decides; a true answer drops the click.
  if (StartClickTooSoon(LastStartClick_)) return;
  if (StartButton.Text == "Stop") {
    StopMeasure(0);
    return;
  }
  if (!StartAllowed()) return;
  if (ChamberInHiVac()) return WarnOK("Cannot start a measurement when the chamber is in HiVac.");
  // No motor friction scan exists in this build, so none can be running.
  if (!PlatformTemperatureReadable() &&
      !AskYesNo("Unable to read temperatures. Invalid temperatures\r\nwill be recorded "
                "as zero in the datafile.\r\nDo "
                "you wish to continue?"))
    return;
  if (!PlatformFieldReadable() &&
      !AskYesNo("Unable to read magnet fields. Invalid fields\r\nwill be recorded as zero in "
                "the datafile.\r\nDo you "
                "wish to continue?"))
    return;
  if (CurrentDataFileName().empty() && !AskYesNo("No Datafile specified, continue anyway?")) return;
  StartAC();
}

// Returns false when a value fails its check or the start is refused, and true once the run has
// been requested.
bool TMeasureForm::StartAC() {
  // Works on a copy of the current run command, so fields not on this window keep their values.
  TACMeasureCmd cmd = ACRunCommand();
  // Every check writes its (clamped) value; a failure keeps what was read before it.
  auto keep = [&] { SetACRunCommand(cmd); };
  cmd.MeasureType = ContinuousChoice.Checked ? 0 : 1;
  double v = 0;
  // Repetitions must lie between 1 and 604800.
  if (!CheckField("Incorrect Repetition Count [%g to %g]", Repetitions, true, 604800, 1, v)) {
    cmd.Repetitions = v;
    return keep(), false;
  }
  cmd.Repetitions = v;
  // The amplitude limit is read from DriveFieldMax at start time; a single amplitude replaces any
  // scan list, and the frequency below does the same.
  const bool ampOk = CheckField("Incorrect Amplitude [%g to %g Oe]", Amplitude, true, DriveFieldMax.load(),
                                gSettings.MinAcAmplitude, v);
  cmd.ac_amplitude = v;
  cmd.ScanAmplitudes = {v};
  if (!ampOk) return keep(), false;
  const bool freqOk = CheckField("Incorrect Frequency [%g to %g Hz]", Frequency, true,
                                 DriveFrequencyMax.load(), gSettings.MinAcFrequency, v);
  cmd.ac_frequency = v;
  cmd.ScanFrequencies = {v};
  if (!freqOk) return keep(), false;
  cmd.ac_fixedGain = 1;
  // 0 means a fixed gain taken from the Range combo; 1 means autorange, with the gain left at 1.
  cmd.ac_autorangeMode = RangeChoice.Checked ? 0 : 1;
  if (RangeChoice.Checked) cmd.ac_fixedGain = RangeIndexToGain(Range.ItemIndex);
  cmd.ac_measureMethod = MeasureTypeIndexToMethod(MeasureType.ItemIndex);
  if (TimeChoice.Checked) {
    const bool ok = CheckField("Incorrect Averaging Time [%g to %g secs]", Time, true, 86400, 0.1, v);
    cmd.ac_duration = v;
    cmd.ac_durationMode = 0;
    if (!ok) return keep(), false;
  } else {
    const bool ok =
        CheckField("Incorrect Averaging Cycles [%g to %g ]", Cycles, true, cmd.ac_frequency * 86400, 1, v);
    cmd.ac_cycles = v;
    cmd.ac_durationMode = 1;
    if (!ok) return keep(), false;
  }
  // 0 is off, 1 is auto nulling and 2 is NIMB nulling, which also needs a target phase between
  // -360 and 360.
  cmd.ac_Nulling = 0;
  if (Nulling.Checked) {
    if (!gOption.IsNimb()) {
      cmd.ac_Nulling = 1;
    } else {
      const bool ok =
          CheckField("Invalid DR Target Frequency [%.2f to %.2f Deg.]", TargetPhase, true, 360, -360, v);
      cmd.ac_DrTargetPhase = v;
      if (!ok) return keep(), false;
      cmd.ac_Nulling = 2;
    }
  }
  TRunCentreSettings centre;
  // Read even without touchdown, and passed to SetRunCentreSettings either way; its deltas and
  // result only matter when TouchdownChoice is checked.
  const bool centreOk = ReadCentreSettings(TouchdownChoice, DeltaTime, DeltaTemperature, DeltaField, centre);
  if (TouchdownChoice.Checked) {
    cmd.fDeltaTime = centre.DeltaTime;
    cmd.fDeltaTemperature = centre.DeltaTemperature;
    cmd.fDeltaField = centre.DeltaField;
    if (!centreOk) return keep(), false;
  }
  // The window is locked and switched to Stop before the request, so a refusal must undo both, as
  // below.
  DisableDialog(3);
  StartButton.Text = "Stop";
  cmd.interactive = 1;
  cmd.runACMeasureCommand = 1;
  cmd.runRzmCommand = 0;
  SetACRunCommand(cmd);
  // MeasureType 1 means multiple measurements, so the status names the method number and
  // repetitions; 0 means continuous.
  if (cmd.MeasureType == 1)
    ShowStatus(0, "Starting AC " + std::to_string(cmd.ac_measureMethod) +
                      Format(" point Measuring for %g repetitions", cmd.Repetitions));
  else
    ShowStatus(0, "Starting Continuous AC Measuring");
  SetRunCentreSettings(TRunKind::AC, centre);
  if (!RequestACStart()) {
    // Something else has the sample motion: its refusal is on the status line, nothing started.
    ResetButtons();
    ReenableDialog();
    return false;
  }
  WaitMs(0);
  return true;
}

// Mode 0 asks first when a sequence or macro runs, and a No keeps the run. Mode 2 only restores
// the window, setting neither ACStopRequest, LocateAbort nor the wake event.
void TMeasureForm::StopMeasure(int32_t mode) {
  if (mode == 0 && GetSequenceStatus() != 0 &&
      OptionMessageBox("A Sequence or Macro is running.  Do you wish to stop measuring?", kMsgConfirm,
                       ui::kButtonsYesNo) != ui::kResultYes)
    return;
  if (mode == 0) ShowStatus(0, "Stopping Measurement");
  if (mode != 2) {
    ACStopRequest = true;
    LocateAbort = true;
    SignalRunWakeEvent();
  }
  // The pause request is cleared in every mode, including 2.
  ACPauseRequest = false;
  ResetButtons();
  ReenableDialog();
}

void TMeasureForm::ResetButtons() {
  ResetRunButtons(StartButton, PauseButton);
}

void TMeasureForm::PauseClick() {
  // The run counts as active when ACRunState is nonzero; TogglePause works from that and
  // ACPauseRequest.
  TogglePause(StartButton, PauseButton, ACRunState.load() != 0, ACPauseRequest);
}

void TMeasureForm::DisableDialog(int32_t) {
  EnableValueControls(*this, false);
  LockedNote.Visible = true;
}

void TMeasureForm::ReenableDialog() {
  EnableValueControls(*this, true);
  Range.Enabled = RangeChoice.Checked;
  // Touchdown centering can only be chosen once SampleOffset is set.
  TouchdownChoice.Enabled = !IsUnset(SampleOffset.load());
  LockedNote.Visible = false;
}

// An unset temperature or field, and an invalid point, show dashes; the moment and its standard
// deviation are scaled by the MomentUnits factor, with the deviation taken as its magnitude.
void TMeasureForm::ShowResults() {
  const TLastACPoint p = LastACPoint();
  ResultTemperature.Text = IsUnset(p.Temperature) ? "-----" : FormatG(p.Temperature, 6);
  ResultField.Text = IsUnset(p.Field) ? "-----" : FormatFixed(p.Field, 2);
  const double f = MomentUnits.factor();
  ResultMoment.Text = p.Valid ? FormatG(p.Moment * f, 5) : "-----";
  ResultPhase.Text = p.Valid ? FormatG(p.Phase, 5) : "-----";
  ResultStdDev.Text = p.Valid ? FormatG(std::fabs(p.MStdDev) * f, 5) : "-----";
}

void TMeasureForm::HandleMessage(uint32_t msg, const TMessageData&) {
  if (msg == WM_OPT_AC_RESULTS) ShowResults();
  if (msg == WM_OPT_AC_SETUP) ShowRunningSetup();
  if (msg == WM_OPT_MEASURE_STOPPED) {
    ReenableDialog();
    ResetButtons();
  }
}

// A command with StartStop 1 is a stop and only gives the buttons back; any other command loads
// every choice from its values.
void TMeasureForm::UpdateDialog(const TACMeasureCmd& cmd) {
  if (cmd.StartStop == 1) {
    ResetButtons();
    return;
  }
  MultipleChoice.Checked = cmd.MeasureType == 1;
  ContinuousChoice.Checked = !MultipleChoice.Checked;
  Repetitions.Text = FormatG(cmd.Repetitions);
  internalUpdate = true;
  // A scan list is shown whole; without one the single value is shown.
  Amplitude.Text =
      ListText(cmd.ScanAmplitudes.empty() ? std::vector<double>{cmd.ac_amplitude} : cmd.ScanAmplitudes);
  Frequency.Text =
      ListText(cmd.ScanFrequencies.empty() ? std::vector<double>{cmd.ac_frequency} : cmd.ScanFrequencies);
  Time.Text = FormatG(cmd.ac_duration);
  Cycles.Text = FormatG(cmd.ac_cycles);
  bool cycles = cmd.ac_durationMode == 1;
  // Mode 2 picks the longer of the two: 8000 cycles at 4000 Hz is 2 s, more than a 1 s duration,
  // so Cycles is checked.
  if (cmd.ac_durationMode == 2)
    cycles = cmd.ac_frequency > 0 && cmd.ac_cycles / cmd.ac_frequency > cmd.ac_duration;
  internalUpdate = false;
  CyclesChoice.Checked = cycles;
  TimeChoice.Checked = !cycles;
  Nulling.Checked = cmd.ac_Nulling != 0;
  AutorangeChoice.Checked = cmd.ac_autorangeMode != 0;
  RangeChoice.Checked = !AutorangeChoice.Checked;
  MeasureType.ItemIndex = MethodToMeasureTypeIndex(cmd.ac_measureMethod);
  MeasureTypeNote.Visible = !gOption.IsNimb() && MeasureType.ItemIndex == 0;
  Range.ItemIndex = GainToRangeIndex(cmd.ac_fixedGain);
}

// Restores, loads and locks, in that order; the button reads Stop, so the operator's Start click
// stops the sequence's run.
void TMeasureForm::ShowForSequence(const TACMeasureCmd& cmd) {
  Restore();
  UpdateDialog(cmd);
  DisableDialog(3);
  StartButton.Text = "Stop";
  StartButton.Checked = true;
}

void TMeasureForm::ReleaseStart() {
  ResetButtons();
  ReenableDialog();
}

// The setting the run has just started: with the longer-of-both averaging the time and cycles and the
// choice that governs; otherwise the drive the run uses now (a scan moves through its lists).
void TMeasureForm::ShowRunningSetup() {
  const TACRunningSetup s = ACRunningSetup();
  internalUpdate = true;
  if (s.DurationMode == 2) {
    // Values that are not positive show as empty.
    Time.Text = s.Duration > 0 ? FormatG(s.Duration) : std::string();
    Cycles.Text = s.Cycles > 0 ? FormatG(s.Cycles) : std::string();
    const bool cycles = s.Frequency > 0 && s.Cycles / s.Frequency > s.Duration;
    CyclesChoice.Checked = cycles;
    TimeChoice.Checked = !cycles;
  } else {
    Frequency.Text = FormatG(s.Frequency);
    Amplitude.Text = FormatG(s.Amplitude);
  }
  internalUpdate = false;
  Range.ItemIndex = GainToRangeIndex(s.FixedGain);
}

// Null before CreateACMeasureWindow and after DestroyACMeasureWindow.
TMeasureForm* ACMeasureWindow() {
  return AcWindowInstance().get();
}

void CreateACMeasureWindow() {
  AcWindowInstance() = std::make_unique<TMeasureForm>();
  SetACMeasureWindow(AcWindowInstance()->Ref());
}

void DestroyACMeasureWindow() {
  // The registered reference is cleared before the window is freed, so it never names a destroyed
  // window.
  SetACMeasureWindow(TWindowRef());
  AcWindowInstance().reset();
}
