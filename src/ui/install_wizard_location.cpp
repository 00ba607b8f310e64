// The oven, data-file and location pages of the wizard: what Next takes from each, the manual offset
// and the centring scan.
#include <algorithm>
#include <cmath>

#include "bus/motion_owner.h"
#include "common/message_box.h"
#include "common/number_format.h"
#include "common/unset.h"
#include "config/coil_config.h"
#include "config/module_config.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/current_datafile.h"
#include "files/datafile.h"
#include "files/status.h"
#include "locate/motor_positioning.h"
#include "locate/sample_position.h"
#include "measure/run_requests.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "platform/responder.h"
#include "temperature/oven_access.h"
#include "ui/editors/editor_support.h"
#include "ui/install_wizard.h"
#include "ui/install_wizard_hardware.h"
#include "ui/main_window.h"
#include "ui/main_window_datafile.h"

namespace {

// The heater stick holds the sample at least this far up (mm).
constexpr double kOvenMinOffset = 22.8;

// True only when the operator presses OK in the warning box; any other result counts as Cancel.
bool AskOkCancel(const std::string& text) {
  return OptionMessageBox(text, kMsgWarning, ui::kButtonsOKCancel) == ui::kResultOK;
}

}  // namespace

// Applies the holder choice of the oven page; it returns 0 after any failure and otherwise 1 or 2,
// and 2 only for an oven whose heater stick answers.
int32_t TfrmInstallwizard::NextOven() {
  const std::string& product = gOption.ProductName;
  if (HolderChoice.Text == "Oven") {
    // Diag mode is checked before anything is shut down or selected, so a heater test in progress
    // is left untouched.
    if (OvenInDiagMode()) {
      ShowStatus(1, "Warning!  Oven is in diag mode.  Please shut down diag mode before proceeding.");
      WizardWarning(
          "Oven is currently in Heater test mode.  You must end the heater test before proceeding.");
      return 0;
    }
    // A running oven is shut down before it is selected again and initialised.
    if (OvenIsActive()) OvenShutDown();
    OvenSelect(true);
    if (OvenInitialize(gSettings.OvenNode) != 0) {
      // Not initialised means not selected: the main window must not show an oven that is not there.
      OvenSelect(false);
      ShowStatus(1, "Error initializing Oven.");
      WizardWarning("Unable to properly initialize the Oven.  Please check connections.");
      return 0;
    }
    ShowStatus(0, product + " Oven Selected.");
    WizardSetup_OvenSelect(true);
    // A stick that answers is already installed: no hardware to change.
    return OvenCheckHeaterStick() == 0 ? 2 : 1;
  }
  // Any other holder shuts the oven down and deselects it both in the wizard setup and in the oven
  // layer.
  if (OvenIsActive()) OvenShutDown();
  WizardSetup_OvenSelect(false);
  OvenSelect(false);
  ShowStatus(0, "Standard " + product + " configuration selected.");
  return 1;
}

// Validates the typed sample offset and stores it in the wizard's fields. For a manual-locate
// install it also runs the travel check and a touchdown before saving; false keeps the page.
bool TfrmInstallwizard::NextLocation() {
  const std::string text = WizardTrimmed(SampleOffsetText.Text);
  // One rule for every offset: from the lowest the holder allows to the coil centre; beyond that the
  // sample would sit below the bottom stop.
  const double low = OvenSelected ? kOvenMinOffset : 0.0;
  const double high = CoilCal.CoilCenter;
  double offset = 0;
  // The parse and both bounds share one warning; e.g. with an oven and a coil centre of 40 mm, 20
  // is refused and 22.8 to 40 pass.
  if (!ParseDouble(text, offset) || offset < low || offset > high) {
    WizardWarning(Format("Invalid Sample Offset (%g to %g)", low, high));
    return false;
  }
  double bottom = 0, top = 0;
  // Only a heater range that the oven reports is checked, and an offset outside it is still
  // accepted when the operator presses OK.
  if (OvenSelected && OvenHeaterRange(bottom, top) && (offset < bottom || offset > top) &&
      !AskOkCancel("The entered sample offset (" + text + ") is outside the oven\r\n" +
                   "heater range: " + Format("(%g to %g )", bottom, top) + "\r\nPress OK to use it anyway."))
    return false;
  // The same offset is written to every field that keeps it, so whichever of them later code reads
  // agrees.
  SampleHolderConfiguration = 2;
  EnteredSampleOffset = offset;
  offsetvalue = offset;
  offsetvaluedefined = true;
  SetWizardSampleOffset(offset);
  if (InstallType == kManualLocate) {
    TWizardHardware& hw = WizardHardware();
    int32_t cal = 0;
    {
      // The lease lives only for this block, so it is released before the result of the travel
      // check is examined.
      const TMotionLease lease(TMotionTask::kTravelCheck);
      if (!lease.Held()) {
        ShowStatus(1, MotionRefusal(TMotionTask::kTravelCheck));
        return false;
      }
      ShowStatus(0, "Performing touchdown, please wait...");
      // MotorBusy_ makes ScanClick ignore clicks during the check; LocateAbort is cleared so that
      // an abort left from earlier does not end this check.
      MotorBusy_ = true;
      LocateAbort = false;
      cal = hw.CalibrateTravel(false);
      MotorBusy_ = false;
    }
    // A cancel closes the wizard only when CloseAfterBusy_ is set; any other failure closes it at
    // once.
    if (cal == kTravelCancelled) {
      ShowStatus(0, "Motor travel check was cancelled");
      if (CloseAfterBusy_) CloseWizard();
      return false;
    }
    if (cal != 0) {
      ShowStatus(2, "Unable to determine motor limits.");
      WizardWarning("Motor is not functioning properly.  Unable to continue.");
      CloseWizard();
      return false;
    }
    // A failed touchdown is reported but does not stop Next from succeeding.
    if (RunTouchdown())
      ShowStatus(0, "Touchdown position obtained.");
    else
      ShowStatus(2, "Unable to obtain Touchdown position.");
  }
  SaveRegistryValues();
  return true;
}

// Takes a centre position within the motor's travel limits instead of an offset, publishes it
// through UpdateCenter and clears the wizard's sample offset.
bool TfrmInstallwizard::NextAltCentering() {
  double c = 0;
  const double low = MotorCal.MinPosition, high = MotorCal.MaxPosition;
  if (!ParseDouble(WizardTrimmed(CenterPositionText.Text), c) || c < low || c > high) {
    WizardWarning(Format("Invalid Center Position (%g to %g)", low, high));
    return false;
  }
  SampleHolderConfiguration = 3;
  EnteredCenterPosition = c;
  centerpositionvalue = c;
  CenterPosition = c;
  UpdateCenter();
  // UnsetValue marks the offset as unknown, since the centre was entered directly.
  SetWizardSampleOffset(UnsetValue);
  ShowStatus(0, "Advanced centering: Center position entered, touchdowns are disabled.");
  SaveRegistryValues();
  return true;
}

// Shows the current data file's folder, name and sample description; with no file it shows a bold
// prompt and blank fields.
void TfrmInstallwizard::FillDataFilePage() {
  const std::string file = CurrentDataFileName();
  TControl* fields[] = {&Title, &Material, &Comment, &Mass, &Volume, &MolWt, &SampleSize, &Shape};
  if (file.empty()) {
    DataFileNotice.Text = "CLICK \"BROWSE\" TO SELECT A DATA FILE";
    DataFileNotice.Color = "bold";
    DataFilePath.Text.clear();
    DataFileName.Text.clear();
    for (TControl* c : fields) c->Text.clear();
    return;
  }
  const std::filesystem::path p(file);
  DataFileNotice.Text.clear();
  DataFileNotice.Color.clear();
  DataFilePath.Text = p.parent_path().string();
  DataFileName.Text = p.filename().string();
  const TSampleDescription s = CurrentSample();
  Title.Text = DataFileTitle();
  Material.Text = s.sMaterial;
  Comment.Text = s.sComment;
  Mass.Text = s.sMass;
  Volume.Text = s.sVolume;
  MolWt.Text = s.sMolWt;
  SampleSize.Text = s.sSize;
  Shape.Text = s.sShape;
}

namespace {

// Collects the sample fields as typed; only the mass is parsed, and the rest stay text.
TSampleDescription PageSample(const TfrmInstallwizard& w) {
  TSampleDescription s;
  s.sMaterial = w.Material.Text;
  s.sComment = w.Comment.Text;
  s.sMass = w.Mass.Text;
  s.sVolume = w.Volume.Text;
  s.sMolWt = w.MolWt.Text;
  s.sSize = w.SampleSize.Text;
  s.sShape = w.Shape.Text;
  s.Mass = ParseSampleMass(s.sMass);
  return s;
}

}  // namespace

void TfrmInstallwizard::NextDataFile() {
  // The typed title and sample become the current ones only when no data file is chosen; an
  // existing file keeps its own.
  if (!CurrentDataFileName().empty()) return;
  SetDataFileTitle(Title.Text);
  SetCurrentSample(PageSample(*this));
}

void TfrmInstallwizard::BrowseClick() {
  TDataFileChoiceDialogs d;
  // The picker gives an empty string when the dialog is not confirmed.
  d.PickFile = [](const std::string& caption, const std::string& filter, const std::string& folder) {
    std::string chosen;
    return ChooseFile(TFileDialog{caption, filter, folder, false}, chosen) ? chosen : std::string();
  };
  d.FromWizard = true;
  d.WizardTitle = Title.Text;
  d.WizardSample = PageSample(*this);
  ChooseDataFile(d);
  // Refilled afterwards, so the page shows whatever file ChooseDataFile left current, whether a
  // file was chosen or not.
  FillDataFilePage();
}

// Validates a manual offset with the same bounds as Next and asks again for offsets near the coil
// centre. It only copies the value into the offset field; nothing is stored until Next.
void TfrmInstallwizard::ManualOffsetClick() {
  double v = 0;
  if (!ParseDouble(WizardTrimmed(ManualOffset.Text), v)) {
    WizardWarning("Invalid Sample Offset");
    return;
  }
  const double low = OvenSelected ? kOvenMinOffset : 0.0, high = CoilCal.CoilCenter;
  if (v < low || v > high) {
    WizardWarning(Format("Invalid Sample Offset (%g to %g)", low, high));
    return;
  }
  // e.g. with a coil centre of 40 mm, 35 passes without a question and 35.5 needs a Yes.
  if (v > high - 5 &&
      OptionMessageBox("A large offset can result in damage to the sample holder.\r\nContinue anyway?",
                       kMsgWarning, ui::kButtonsYesNo) != ui::kResultYes)
    return;
  SampleOffsetText.Text = FormatFixed(v, 2);
  OffsetNote.Text = "Manual Offset Entered";
}

// Runs a DC or AC centring scan after the travel check, moves the motor to MaxPosition, and offers
// the measured offset or centre; forCentre picks which value is shown and whether the offset
// bounds apply.
void TfrmInstallwizard::ScanClick(bool forCentre) {
  // A click while the motor is busy does nothing.
  if (MotorBusy_) return;
  const int32_t online = gOption.OnlineState.load();
  if (online >= 1) {
    // Online states 2 and above share one message, and state 1 has its own.
    WizardWarning(gOption.OnlineStateMessages[online >= 2 ? 2 : 1]);
    return;
  }
  TWizardHardware& hw = WizardHardware();
  const bool ac = ScanKind.Text == "AC sample scan";
  // An AC scan is refused in HiVac; a DC scan checks the field instead.
  if (ac && hw.ChamberHiVac()) {
    WizardWarning("Cannot start sample centering when the chamber is in HiVac.");
    return;
  }
  if (!ac) {
    const double field = hw.Field();
    // hw.Field gives 0 when the field cannot be read, so an unread field always brings up the
    // question.
    if (std::fabs(field) < gSettings.MinimumScanField &&
        !AskOkCancel(Format("The system field %.1f Oe is less than %.1f Oe", std::fabs(field),
                            gSettings.MinimumScanField) +
                     "\r\nPress Cancel to set a field using Lumivo or" +
                     "\r\nPress OK to continue with the scan."))
      return;
  }
  // Frequency and amplitude are parsed, and later stored, only for an AC scan.
  double frequency = 0, amplitude = 0;
  if (ac && (!ParseDouble(WizardTrimmed(ScanFrequency.Text), frequency) ||
             !ParseDouble(WizardTrimmed(ScanAmplitude.Text), amplitude))) {
    WizardWarning("Invalid scan frequency or amplitude");
    return;
  }
  // The wizard's scan has the sample from the travel check to the move to the load position.
  const TMotionLease lease(TMotionTask::kWizardScan);
  if (!lease.Held()) {
    ShowStatus(1, MotionRefusal(TMotionTask::kWizardScan));
    return;
  }
  ShowStatus(0, "Starting sample centering scan.");
  LocateAbort = false;
  TControl* buttons[] = {&ScanOffsetButton, &ScanPeakButton, &ManualOffsetButton, &AdvancedButton,
                         &NormalButton,     &NextButton,     &BackButton};
  // Each button's enabled state is saved and later restored rather than forced on, so a button
  // that was disabled before the scan stays disabled.
  bool was[std::size(buttons)];
  for (size_t i = 0; i < std::size(buttons); ++i) was[i] = buttons[i]->Enabled, buttons[i]->Enabled = false;
  // Both fields show a placeholder during the scan, and their old texts are put back on every path
  // once the motor is done.
  const std::string oldOffset = SampleOffsetText.Text, oldCentre = CenterPositionText.Text;
  SampleOffsetText.Text = CenterPositionText.Text = "measuring ...";
  auto restore = [&] {
    for (size_t i = 0; i < std::size(buttons); ++i) buttons[i]->Enabled = was[i];
  };
  MotorBusy_ = true;
  // The travel check runs inside the scan's lease, while NextLocation takes its own travel-check
  // lease.
  if (const int32_t cal = hw.CalibrateTravel(false); cal != 0) {
    MotorBusy_ = false;
    SampleOffsetText.Text = oldOffset, CenterPositionText.Text = oldCentre;
    restore();
    if (cal == kTravelCancelled) {
      // A cancel is not a motor fault, and no scan follows it.
      ShowStatus(0, "Motor travel check was cancelled");
      if (CloseAfterBusy_) CloseWizard();
      return;
    }
    ShowStatus(2, "Unable to determine motor limits.");
    WizardWarning("Motor is not functioning properly.  Unable to continue.");
    CloseWizard();
    return;
  }
  // The parsed values go into the modulation calibration only after the travel check has passed.
  if (ac) {
    ModCal.ScanFrequency = frequency;
    ModCal.ScanAmplitude = amplitude;
  }
  TScanRequest request;
  request.Type = ac ? 2 : 3;
  request.Interactive = true;
  TScanOutcome outcome;
  double center = 0, offset = 0;
  int32_t result = hw.CenterScan(center, offset, request, outcome);
  // The motor goes to the top of its travel at the home velocity unless the scan was cancelled or
  // aborted, so a failed scan still moves it.
  if (result != kScanCancelled && !LocateAbort.load()) {
    ShowStatus(0, "Moving to Load Position");
    hw.MotorVelocityLimit(MotorCal.HomeVelocity);
    hw.MoveMotor(1, MotorCal.MaxPosition);
  }
  MotorBusy_ = false;
  SampleOffsetText.Text = oldOffset, CenterPositionText.Text = oldCentre;
  restore();
  // A close requested during the scan takes precedence over any result.
  if (CloseAfterBusy_) {
    CloseWizard();
    return;
  }
  if (result == kScanCancelled) {
    ShowStatus(0, "Centering scan was cancelled");
    return;
  }
  bool outside = false;
  // An OK result within the scan range can still be flagged as outside: e.g. with a CoilCC of 10
  // mm and a centre of 30 mm, offsets from 5 to 25 are inside, and 3 is flagged but still offered.
  if (result == kScanOk) {
    // An offset below 0 or beyond the scan range turns the result into a failure.
    if (offset < 0 || offset > MotorCal.ScanRange)
      result = kScanNotMeasuring;
    else if (offset < CoilCal.CoilCC / 2 || offset > center - CoilCal.CoilCC / 2)
      outside = true;
  }
  if (result != kScanOk) {
    WizardWarning("Unable to determine sample position from Scan");
    return;
  }
  // A scanned offset obeys the rule of a typed one: the sample can sit no lower than the holder
  // allows and no higher than the coil centre.
  const double low = OvenSelected ? kOvenMinOffset : 0.0, high = CoilCal.CoilCenter;
  // A centre scan skips this check and offers its values whatever the offset.
  if (!forCentre && (offset < low || offset > high)) {
    WizardWarning(Format("Invalid Sample Offset (%g to %g)", low, high));
    return;
  }
  std::string q = (forCentre ? "The measured center is " : "The measured offset is ") +
                  FormatFixed(forCentre ? center : offset, 2) + " mm.\r\n";
  if (outcome.Marginal) q += "This center has a low Chi-squared and may be inaccurate.\r\n";
  if (outcome.PreviousUsed) q += "Rail condition encountered during scan, results may be inaccurate.\r\n";
  if (outside) q += "The center is outside the usable range range for measuring.\r\n";
  q += "To use this value click OK.";
  // Cancel leaves both fields as they were before the scan.
  if (!AskOkCancel(q)) return;
  // Only the page's fields take the result: Next accepts it into the coil record (through the same
  // check as a typed offset), Cancel leaves the offset the record had.
  SampleOffsetText.Text = FormatFixed(offset, 2);
  CenterPositionText.Text = FormatFixed(center, 2);
}
