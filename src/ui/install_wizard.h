#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui_loop.h"
#include "platform/window.h"

// The sample wizard: one window that carries the operator through installing or removing a sample
// (chamber, oven, sample description, location, closing), the sample location alone (manual locate)
// and the coil set's configuration (serial, calibration, system test). Headless: every page's controls
// are registered by caption and only the current page's are visible. UI thread.
enum class TWizardPage { Chamber, Oven, DataFile, Location, AltCentering, Coilset, Test };

enum : int32_t { kInstallSample = 1, kManualLocate = 2, kConfigureSystem = 3 };

class TfrmInstallwizard : public TWindow {
 public:
  TfrmInstallwizard();
  ~TfrmInstallwizard() override;

  int32_t InstallType = kInstallSample;
  int32_t SampleChamberStat = 0;
  bool buttonpressed = false;
  std::vector<std::pair<std::string, TWizardPage>> WizardPageList;
  int32_t ActiveWizardPage = 0;
  double centerpositionvalue = 0;
  bool SelfClose = false;
  bool SystemTestOK = false;
  int32_t SampleHolderConfiguration = 1;  // 1 none yet, 2 offset (touchdown), 3 fixed centre
  double EnteredSampleOffset = 0, EnteredCenterPosition = 0;
  double TouchdownPositionInstalled = 0;
  bool TouchdownPositionInstalledValid = false;
  double offsetvalue = 0;
  bool offsetvaluedefined = false;
  bool OvenSelected = false;       // the oven drawing is shown (heater-stick holder)
  bool ExtendedPurgeDone = false;  // an extended purge ran to its end since the chamber was closed
  bool PurgeRunning = false;
  TWizardPage CurrentPage = TWizardPage::Chamber;

  // The controls, page by page.
  TControl Instructions, SystemStatus, ChamberButton, UseExtendedPurge;
  TControl HolderChoice;
  TControl DataFileNotice, DataFilePath, DataFileName, BrowseButton, Title, Material, Comment, Mass, Volume,
      MolWt, SampleSize, Shape;
  TControl SampleOffsetText, ManualOffset, OffsetNote, OffsetAxis, ScanOffsetButton, ManualOffsetButton,
      AdvancedButton, ScanFrequency, ScanAmplitude, ScanKind;
  TControl CenterPositionText, ScanPeakButton, NormalButton;
  TControl CoilSerial;
  TControl TestResults, TestAgainButton;
  TControl BackButton, NextButton, CancelButton;

  ui::TTimer ChamberTimer;  // 1000 ms while the chamber page is shown
  ui::TTimer PurgeTimer;    // 1000 ms while an extended purge runs

  // The three procedures.
  void WizardSetup_InstallSample();
  void WizardSetup_ManualLocate();
  void WizardSetup_ConfigureRZMSystem();
  void WizardSetup_OvenSelect(bool select);
  void GetRegistryValues();
  void SaveRegistryValues();
  void TestRZMSystem();

  // Navigation (what the buttons do).
  void NextClick();
  void BackClick();
  void CancelClick();
  void ChamberClick();
  void AdvancedCenteringClick();
  void NormalCenteringClick();
  void ManualOffsetClick();
  void ScanClick(bool forCentre);
  void BrowseClick();

  // One tick of the chamber sequence (what the timer runs).
  void ChamberTick();
  // One tick of the extended purge; the main window's cancel button ends it with a seal.
  void PurgeTick();
  void CancelExtendedPurge();

  const std::string& PageName() const;

  // The moment-axis factor of the scan graph for the largest moment of a scan.
  static double ScanGraphScale(double maxMoment);

 protected:
  void OnShow() override;
  void OnHide() override;

 private:
  void Setup(int32_t type, const std::string& caption,
             std::vector<std::pair<std::string, TWizardPage>> pages);
  void EnterPage();
  void SetState(int32_t state);
  void ShowPageControls();
  void CloseWizard();
  void RunChamberState(int32_t chamberStatus, double temperature);
  void CloseChamber(int32_t chamberStatus);
  bool HeaterStickAndOvenStart();
  void StartExtendedPurge();
  void EndPurge(const std::string& text);
  // Next on a page: false keeps the page.
  int32_t NextOven();  // 0 stay, 1 next page, 2 skip the hardware page
  bool NextLocation();
  bool NextAltCentering();
  void NextDataFile();
  bool NextCoilset();
  void FillDataFilePage();
  bool RunTouchdown();

  bool StateFresh_ = false;  // the state was entered and has not run yet
  bool InTick_ = false;      // a tick runs (its waits pump messages, which could start another)
  bool MotorBusy_ = false;   // a motor operation runs; Cancel aborts it first
  bool CloseAfterBusy_ = false;
  // Extended purge progress.
  int32_t PurgeCycle_ = 0;
  int32_t PurgePhase_ = 0;  // 0 vent, 1 pump
  double PurgePhaseEndMs_ = 0;
};

// The sample offset the wizard takes: the coil's (what touchdowns and the data rows use) and the one
// the measure windows look at, together. UnsetValue disables touchdowns.
void SetWizardSampleOffset(double offset);

// The wizard while the option is installed (null otherwise).
TfrmInstallwizard* InstallWizard();
void CreateInstallWizard();
void DestroyInstallWizard();
// True while the wizard is shown: the measure windows refuse to start then.
bool InstallWizardVisible();
// Registers "install wizard", "manual locate wizard" and "configure wizard" for the menus, the main
// window's buttons and scripts.
void RegisterInstallWizardWindows();

// The wizard's warnings: a message box with OK.
void WizardWarning(const std::string& text);
// A field's text without the blanks and line ends around it.
std::string WizardTrimmed(const std::string& s);

// The main window's cancel button of the extended purge: seals the chamber at once.
void CancelExtendedPurgeClick();
// Adds that button (hidden until a purge runs) to the main window.
void AttachPurgeCancelButton();
bool ExtendedPurgeRunning();
