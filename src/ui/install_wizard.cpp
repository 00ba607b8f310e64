/*
 * Runs three procedures in one window: install sample, manual locate and configure system. Each
 * procedure is a list of named pages, and each page has a TWizardPage kind that decides which
 * controls are visible. Setup stores the list and enters page 0. NextClick runs the current kind's
 * check and advances, and EnterPage sets the buttons and, for a sample install, starts the chamber
 * step for the page name. The single window lives in gWizard; the registered actions and script
 * names reach it through InstallWizard.
 */
#include "ui/install_wizard.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/message_box.h"
#include "common/number_format.h"
#include "common/unset.h"
#include "config/coil_config.h"
#include "config/install_folders.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/status.h"
#include "locate/sample_position.h"
#include "measure/run_requests.h"
#include "option/option_globals.h"
#include "platform/registry.h"
#include "platform/responder.h"
#include "ui/window_actions.h"
#include "ui/window_script.h"

namespace {

std::unique_ptr<TfrmInstallwizard> gWizard;

}  // namespace

// Trims blanks, tabs, CR and LF from both ends. An all-blank text becomes empty.
std::string WizardTrimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

void WizardWarning(const std::string& text) {
  OptionMessageBox(text, kMsgWarning, ui::kButtonsOK);
}

// Every page's controls are registered once on this one window; ShowPageControls later shows only
// the current page's group.
TfrmInstallwizard::TfrmInstallwizard() : TWindow("install wizard") {
  // Chamber page.
  AddControl("Instructions", TControlKind::Label, Instructions);
  AddControl("System Status", TControlKind::Label, SystemStatus);
  AddControl("Chamber", TControlKind::Button, ChamberButton, [this] { ChamberClick(); });
  AddControl("Use Extended Purge", TControlKind::Check, UseExtendedPurge);
  // Oven page.
  HolderChoice.Items = {"Standard", "Oven"};
  HolderChoice.ItemIndex = 0;
  HolderChoice.Text = "Standard";
  AddControl("Sample Holder", TControlKind::Combo, HolderChoice);
  // Data-file page.
  AddControl("Data File", TControlKind::Label, DataFileNotice);
  AddControl("Data File Path", TControlKind::Label, DataFilePath);
  AddControl("Data File Name", TControlKind::Label, DataFileName);
  BrowseButton.Text = "Browse";
  AddControl("Browse", TControlKind::Button, BrowseButton, [this] { BrowseClick(); });
  AddControl("Title", TControlKind::Edit, Title);
  AddControl("Material", TControlKind::Edit, Material);
  AddControl("Comment", TControlKind::Edit, Comment);
  AddControl("Mass", TControlKind::Edit, Mass);
  AddControl("Volume", TControlKind::Edit, Volume);
  AddControl("Molecular Weight", TControlKind::Edit, MolWt);
  AddControl("Size", TControlKind::Edit, SampleSize);
  AddControl("Shape", TControlKind::Edit, Shape);
  // Location page.
  AddControl("Sample Offset", TControlKind::Edit, SampleOffsetText);
  AddControl("Manual Offset", TControlKind::Edit, ManualOffset);
  AddControl("Offset Note", TControlKind::Label, OffsetNote);
  AddControl("Offset Graph Axis", TControlKind::Label, OffsetAxis);
  ScanKind.Items = {"AC sample scan", "DC sample scan"};
  ScanKind.ItemIndex = 1;
  ScanKind.Text = "DC sample scan";
  AddControl("Scan Kind", TControlKind::Combo, ScanKind);
  ScanFrequency.Text = "4000";
  ScanAmplitude.Text = "5";
  AddControl("Scan Frequency", TControlKind::Edit, ScanFrequency);
  AddControl("Scan Amplitude", TControlKind::Edit, ScanAmplitude);
  ScanOffsetButton.Text = "<== Scan for Sample Offset";
  AddControl("<== Scan for Sample Offset", TControlKind::Button, ScanOffsetButton,
             [this] { ScanClick(false); });
  ManualOffsetButton.Text = "Enter Offset manually";
  AddControl("Enter Offset manually", TControlKind::Button, ManualOffsetButton,
             [this] { ManualOffsetClick(); });
  AdvancedButton.Text = "Advanced Centering";
  AddControl("Advanced Centering", TControlKind::Button, AdvancedButton,
             [this] { AdvancedCenteringClick(); });
  // Alternate-centring page.
  AddControl("Center Position", TControlKind::Edit, CenterPositionText);
  ScanPeakButton.Text = "<== Scan for Signal Peak";
  AddControl("<== Scan for Signal Peak", TControlKind::Button, ScanPeakButton, [this] { ScanClick(true); });
  NormalButton.Text = "Switch to Normal Centering";
  AddControl("Switch to Normal Centering", TControlKind::Button, NormalButton,
             [this] { NormalCenteringClick(); });
  // Coil and test pages.
  AddControl("Coil Serial Number", TControlKind::Edit, CoilSerial);
  AddControl("Test Results", TControlKind::Label, TestResults);
  TestAgainButton.Text = "Test Again";
  AddControl("Test Again", TControlKind::Button, TestAgainButton, [this] { TestRZMSystem(); });
  // Navigation.
  BackButton.Text = "<< Back";
  AddControl("Back", TControlKind::Button, BackButton, [this] { BackClick(); });
  NextButton.Text = "  Next >>";
  AddControl("Next", TControlKind::Button, NextButton, [this] { NextClick(); });
  CancelButton.Text = "Cancel";
  AddControl("Cancel", TControlKind::Button, CancelButton, [this] { CancelClick(); });

  ChamberTimer.SetInterval(1000);
  ChamberTimer.OnTimer = [this](ui::TTimer&) { ChamberTick(); };
  PurgeTimer.SetInterval(1000);
  PurgeTimer.OnTimer = [this](ui::TTimer&) { PurgeTick(); };
  // Starts with the axis text for a holder without the oven.
  WizardSetup_OvenSelect(false);
}

TfrmInstallwizard::~TfrmInstallwizard() {
  // Both timers capture `this`, so they are stopped before the window goes away.
  ChamberTimer.SetEnabled(false);
  // The chamber is never left between vent and pump: a purge still running is sealed.
  if (PurgeRunning) CancelExtendedPurge();
  PurgeTimer.SetEnabled(false);
}

const std::string& TfrmInstallwizard::PageName() const {
  static const std::string none;
  // An index out of range gives a shared empty name, so callers can compare the name without
  // checking the index.
  if (ActiveWizardPage < 0 || ActiveWizardPage >= static_cast<int32_t>(WizardPageList.size())) return none;
  return WizardPageList[static_cast<size_t>(ActiveWizardPage)].first;
}

void TfrmInstallwizard::Setup(int32_t type, const std::string& caption,
                              std::vector<std::pair<std::string, TWizardPage>> pages) {
  InstallType = type;
  Caption = caption;
  SelfClose = false;
  // The stored offset and centre position are read before the first page is entered, so the
  // location page already shows them.
  GetRegistryValues();
  WizardPageList = std::move(pages);
  ActiveWizardPage = 0;
  EnterPage();
}

void TfrmInstallwizard::WizardSetup_InstallSample() {
  // With an oven type the pages are OpenChamber, OvenSelection, ChangeHardware, SampleInformation,
  // Location and CloseChamber; without one, four remain. ChangeHardware reuses the chamber kind.
  std::vector<std::pair<std::string, TWizardPage>> pages{{"OpenChamber", TWizardPage::Chamber}};
  if (gSettings.OvenType > 0) {
    pages.emplace_back("OvenSelection", TWizardPage::Oven);
    pages.emplace_back("ChangeHardware", TWizardPage::Chamber);
  }
  pages.emplace_back("SampleInformation", TWizardPage::DataFile);
  pages.emplace_back("Location", TWizardPage::Location);
  pages.emplace_back("CloseChamber", TWizardPage::Chamber);
  SampleHolderConfiguration = 1;
  // Without an oven type there is no oven to have been selected.
  if (gSettings.OvenType <= 0) WizardSetup_OvenSelect(false);
  ExtendedPurgeDone = false;
  UseExtendedPurge.Checked = false;
  Setup(kInstallSample, gOption.ProductName + " Install/Remove Sample Wizard", std::move(pages));
}

void TfrmInstallwizard::WizardSetup_ManualLocate() {
  // With a single page, Next reads "OK" and closes the wizard.
  Setup(kManualLocate, "Specify Sample Location", {{"Location", TWizardPage::Location}});
}

void TfrmInstallwizard::WizardSetup_ConfigureRZMSystem() {
  CoilSerial.Text = gSettings.CoilSerial;
  TestResults.Text.clear();
  // NextClick starts the system test as soon as the Test page is entered.
  Setup(kConfigureSystem, "Configure " + gOption.ProductName + " System",
        {{"Coilset", TWizardPage::Coilset}, {"Test", TWizardPage::Test}});
}

void TfrmInstallwizard::WizardSetup_OvenSelect(bool select) {
  OvenSelected = select;
  OffsetAxis.Text = select ? "10 to 60 mm" : "10 to 45 mm";
}

void TfrmInstallwizard::GetRegistryValues() {
  const std::string key = PreferencesKey();
  double v = 0;
  // A value is used only when it is stored and parses. The offset is clamped to 0..CoilCenter, so
  // with CoilCenter 40 a stored 55 becomes 40, and it also becomes the active sample offset.
  if (auto s = reg::ReadString(reg::THive::User, key, "SampleOffset"); s && ParseDouble(*s, v)) {
    // The same limits as an offset typed on the location page: beyond the coil centre the sample
    // would sit below the bottom stop.
    v = std::clamp(v, 0.0, std::max(0.0, CoilCal.CoilCenter));
    SampleOffsetText.Text = FormatFixed(v, 2);
    offsetvalue = v;
    offsetvaluedefined = true;
    SetWizardSampleOffset(v);
  }
  if (auto s = reg::ReadString(reg::THive::User, key, "CenterPosition"); s && ParseDouble(*s, v)) {
    // The max keeps the range valid when the configured maximum lies below the minimum.
    v = std::clamp(v, MotorCal.MinPosition, std::max(MotorCal.MinPosition, MotorCal.MaxPosition));
    CenterPositionText.Text = FormatFixed(v, 2);
    centerpositionvalue = v;
  }
}

void TfrmInstallwizard::SaveRegistryValues() {
  const std::string key = PreferencesKey();
  // Writes the texts as shown, not the clamped numbers.
  reg::WriteString(reg::THive::User, key, "SampleOffset", SampleOffsetText.Text);
  reg::WriteString(reg::THive::User, key, "CenterPosition", CenterPositionText.Text);
}

void TfrmInstallwizard::ShowPageControls() {
  auto show = [](std::initializer_list<TControl*> controls, bool on) {
    for (TControl* c : controls) c->Visible = on;
  };
  const TWizardPage p = CurrentPage;
  show({&Instructions, &SystemStatus, &ChamberButton, &UseExtendedPurge}, p == TWizardPage::Chamber);
  show({&HolderChoice}, p == TWizardPage::Oven);
  show({&DataFileNotice, &DataFilePath, &DataFileName, &BrowseButton, &Title, &Material, &Comment, &Mass,
        &Volume, &MolWt, &SampleSize, &Shape},
       p == TWizardPage::DataFile);
  show({&SampleOffsetText, &ManualOffset, &OffsetNote, &OffsetAxis, &ScanKind, &ScanFrequency, &ScanAmplitude,
        &ScanOffsetButton, &ManualOffsetButton, &AdvancedButton},
       p == TWizardPage::Location);
  show({&CenterPositionText, &ScanPeakButton, &NormalButton}, p == TWizardPage::AltCentering);
  show({&CoilSerial}, p == TWizardPage::Coilset);
  show({&TestResults, &TestAgainButton}, p == TWizardPage::Test);
  // The extended purge is offered only when closing the chamber.
  if (p == TWizardPage::Chamber) UseExtendedPurge.Visible = PageName() == "CloseChamber";
}

void TfrmInstallwizard::EnterPage() {
  // An empty page list falls back to the chamber kind.
  CurrentPage = WizardPageList.empty() ? TWizardPage::Chamber
                                       : WizardPageList[static_cast<size_t>(ActiveWizardPage)].second;
  ShowPageControls();
  const bool last = ActiveWizardPage + 1 >= static_cast<int32_t>(WizardPageList.size());
  BackButton.Enabled = ActiveWizardPage > 0;
  // Back is disabled on the first page and hidden in manual locate.
  BackButton.Visible = InstallType != kManualLocate;
  NextButton.Enabled = true;
  if (InstallType == kManualLocate)
    NextButton.Text = "OK";
  else
    NextButton.Text = last ? "Finish" : "  Next >>";
  // Only the sample install has chamber steps and a data-file page to prepare on entry.
  if (InstallType != kInstallSample) return;
  const std::string& name = PageName();
  if (name == "OpenChamber")
    SetState(1);
  else if (name == "SampleInformation")
    FillDataFilePage();
  else if (name == "ChangeHardware")
    SetState(5);
  else if (name == "CloseChamber")
    SetState(11);
}

// Resets the button flag and runs one tick at once, instead of waiting for the chamber timer.
void TfrmInstallwizard::SetState(int32_t state) {
  SampleChamberStat = state;
  buttonpressed = false;
  StateFresh_ = true;
  ChamberTick();
}

void TfrmInstallwizard::NextClick() {
  // Not while a motor operation or a chamber step (whose waits pump messages) is under way.
  if (MotorBusy_ || InTick_) return;
  int32_t advance = 1;
  switch (CurrentPage) {
    case TWizardPage::Oven: {
      // 0: stay; 2: the oven answered, so the hardware page is not needed.
      const int32_t r = NextOven();
      if (r == 0) return;
      advance = r;
      break;
    }
    case TWizardPage::Location:
      if (!NextLocation()) return;
      if (!Visible) return;  // the motor failed and the wizard closed
      break;
    case TWizardPage::AltCentering:
      if (!NextAltCentering()) return;
      break;
    case TWizardPage::DataFile:
      NextDataFile();
      break;
    case TWizardPage::Coilset:
      if (!NextCoilset()) return;
      break;
    default:
      break;
  }
  const int32_t n = static_cast<int32_t>(WizardPageList.size());
  // On the last page, Next closes the wizard instead of advancing.
  if (ActiveWizardPage + 1 >= n) {
    CloseWizard();
    return;
  }
  // The min keeps a skip of two from running past the last page.
  ActiveWizardPage = std::min(n - 1, ActiveWizardPage + advance);
  EnterPage();
  if (CurrentPage == TWizardPage::Test) TestRZMSystem();
}

void TfrmInstallwizard::BackClick() {
  if (MotorBusy_ || InTick_ || ActiveWizardPage <= 0) return;
  --ActiveWizardPage;
  // From SampleInformation, Back skips ChangeHardware and lands on OvenSelection; the index test
  // keeps it from going below 0.
  if (InstallType == kInstallSample && PageName() == "ChangeHardware" && ActiveWizardPage > 0)
    --ActiveWizardPage;
  EnterPage();
}

void TfrmInstallwizard::CancelClick() {
  // Closing during a motor operation would leave it running, so the close is deferred until the
  // operation ends.
  if (MotorBusy_) {
    // A scan or a move is under way: end it first; the wizard closes when it has returned.
    LocateAbort = true;
    CloseAfterBusy_ = true;
    return;
  }
  CloseWizard();
}

void TfrmInstallwizard::CloseWizard() {
  CloseAfterBusy_ = false;
  Hide();
}

void TfrmInstallwizard::AdvancedCenteringClick() {
  if (MotorBusy_ || CurrentPage != TWizardPage::Location) return;
  // Only the kind of the current entry changes; its name stays "Location", so Back and Next
  // revisit the page in its alternate form. NormalCenteringClick switches it back.
  WizardPageList[static_cast<size_t>(ActiveWizardPage)].second = TWizardPage::AltCentering;
  EnterPage();
}

void TfrmInstallwizard::NormalCenteringClick() {
  if (MotorBusy_ || CurrentPage != TWizardPage::AltCentering) return;
  WizardPageList[static_cast<size_t>(ActiveWizardPage)].second = TWizardPage::Location;
  EnterPage();
}

void TfrmInstallwizard::OnShow() {
  // The warning sets SelfClose and the first immediate tick is skipped, but the chamber timer is
  // still started.
  if (IsMeasurementRunning()) {
    OptionMessageBox(
        "Measuring is in process, you must stop measuring before running the Install/Remove Wizard",
        kMsgWarning, ui::kButtonsOK);
    SelfClose = true;
  }
  ChamberTimer.SetEnabled(true);
  // The page entered before the window was shown starts its chamber step now, not a second later.
  if (!SelfClose) ChamberTick();
}

void TfrmInstallwizard::OnHide() {
  ChamberTimer.SetEnabled(false);
}

// 0.002 scales by 1000 and 5e-6 by 1000000; anything below 1e-7 scales by 1e9. The sign is
// ignored.
double TfrmInstallwizard::ScanGraphScale(double maxMoment) {
  const double m = std::fabs(maxMoment);
  if (m >= 0.1) return 1;
  if (m >= 0.0001) return 1000;
  if (m >= 0.0000001) return 1000000;
  return 1000000000;
}

// Keeps the coil calibration's offset and the global offset equal.
void SetWizardSampleOffset(double offset) {
  CoilCal.SampleOffset = offset;
  SampleOffset = offset;
}

TfrmInstallwizard* InstallWizard() {
  return gWizard.get();
}

// Creates the window at most once; after DestroyInstallWizard, InstallWizard returns null until it
// is created again.
void CreateInstallWizard() {
  if (!gWizard) gWizard = std::make_unique<TfrmInstallwizard>();
}

void DestroyInstallWizard() {
  gWizard.reset();
}

bool InstallWizardVisible() {
  return gWizard && gWizard->Visible;
}

void RegisterInstallWizardWindows() {
  CreateInstallWizard();
  // Opening a procedure sets the wizard up for it unless that procedure is already on screen.
  auto open = [](int32_t type) -> TfrmInstallwizard* {
    TfrmInstallwizard* w = InstallWizard();
    if (w == nullptr) return nullptr;
    // Reopening the procedure already on screen keeps its current page; any other case sets the
    // wizard up again from its first page.
    if (!w->Visible || w->InstallType != type) {
      if (type == kInstallSample)
        w->WizardSetup_InstallSample();
      else if (type == kManualLocate)
        w->WizardSetup_ManualLocate();
      else
        w->WizardSetup_ConfigureRZMSystem();
    }
    return w;
  };
  const std::pair<const char*, int32_t> names[] = {{"install wizard", kInstallSample},
                                                   {"manual locate wizard", kManualLocate},
                                                   {"configure wizard", kConfigureSystem}};
  for (const auto& [name, type] : names) {
    // Copied into a plain int, so each lambda captures its own procedure type.
    const int32_t t = type;
    RegisterWindowAction(name, [open, t] {
      if (TfrmInstallwizard* w = open(t)) w->Restore();
    });
    RegisterScriptWindow(name, [open, t] { return static_cast<TWindow*>(open(t)); });
  }
  AttachPurgeCancelButton();
}
