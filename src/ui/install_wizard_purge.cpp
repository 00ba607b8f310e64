// The extended purge: vent and pump cycles on their own timer, ended by a seal. It runs on after the
// wizard closes; the main window's cancel button (and the wizard's destruction) seal at once.
#include "common/clock.h"
#include "config/settings.h"
#include "files/status.h"
#include "option/option_globals.h"
#include "ui/install_wizard.h"
#include "ui/install_wizard_hardware.h"
#include "ui/main_window.h"

namespace {

constexpr int32_t kChamberSeal = 0, kChamberVent = 2, kChamberPump = 3;

// The main window's cancel button of the purge; lives as long as the process, the window holds a pointer.
TControl gPurgeCancel;

void ShowPurgeCancel(bool on) {
  gPurgeCancel.Visible = on;
  gPurgeCancel.Enabled = on;
}

// A controller platform that is only simulated runs the purge ten times faster.
double PurgeWaitMs(double seconds) {
  const bool fast =
      gOption.PlatformKind.load() == kPlatformZnta && (gOption.SimulationMask.load() & kSimSystem) != 0;
  return seconds * 1000 * (fast ? 0.1 : 1);
}

}  // namespace

void TfrmInstallwizard::StartExtendedPurge() {
  PurgeRunning = true;
  ExtendedPurgeDone = false;
  PurgeCycle_ = 0;
  PurgePhase_ = 0;
  ShowPurgeCancel(true);
  if (gSettings.PurgeCycles <= 0) {
    PurgePhase_ = 1;  // no cycles: straight to the seal
    PurgePhaseEndMs_ = ElapsedMilliseconds();
    PurgeCycle_ = 0;
  } else {
    ShowStatus(-1, "Venting Chamber...");
    WizardHardware().Chamber(kChamberVent);
    PurgePhaseEndMs_ = ElapsedMilliseconds() + PurgeWaitMs(gSettings.PurgeVent);
  }
  PurgeTimer.SetEnabled(true);
}

void TfrmInstallwizard::PurgeTick() {
  if (!PurgeRunning) {
    PurgeTimer.SetEnabled(false);
    return;
  }
  if (ElapsedMilliseconds() < PurgePhaseEndMs_) return;
  TWizardHardware& hw = WizardHardware();
  if (PurgePhase_ == 0) {
    ShowStatus(-1, "Pumping Chamber...");
    hw.Chamber(kChamberPump);
    PurgePhase_ = 1;
    PurgePhaseEndMs_ = ElapsedMilliseconds() + PurgeWaitMs(gSettings.PurgePump);
    return;
  }
  if (++PurgeCycle_ < gSettings.PurgeCycles) {
    ShowStatus(-1, "Venting Chamber...");
    hw.Chamber(kChamberVent);
    PurgePhase_ = 0;
    PurgePhaseEndMs_ = ElapsedMilliseconds() + PurgeWaitMs(gSettings.PurgeVent);
    return;
  }
  ExtendedPurgeDone = true;
  EndPurge("Extended purge operation completed.");
}

void TfrmInstallwizard::EndPurge(const std::string& text) {
  ShowStatus(-1, "Sealing Chamber...");
  WizardHardware().Chamber(kChamberSeal);
  PurgeRunning = false;
  PurgeTimer.SetEnabled(false);
  ShowPurgeCancel(false);
  ShowStatus(0, text);
}

void TfrmInstallwizard::CancelExtendedPurge() {
  if (!PurgeRunning) return;
  EndPurge("Extended purge operation cancelled.");
}

void CancelExtendedPurgeClick() {
  if (TfrmInstallwizard* w = InstallWizard()) w->CancelExtendedPurge();
}

bool ExtendedPurgeRunning() {
  const TfrmInstallwizard* w = InstallWizard();
  return w != nullptr && w->PurgeRunning;
}

void AttachPurgeCancelButton() {
  ShowPurgeCancel(ExtendedPurgeRunning());
  gPurgeCancel.Text = "Cancel";
  if (TfrmRzmMain* m = MainWindow(); m != nullptr && m->FindControl("Cancel Extended Purge") == nullptr)
    m->AddControl("Cancel Extended Purge", TControlKind::Button, gPurgeCancel,
                  [] { CancelExtendedPurgeClick(); });
}
