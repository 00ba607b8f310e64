// Keeping a DC run centred and its modules answering: automatic re-centring, a centring handed over by
// the locate step, and the reset of modules that stopped answering.
#include "bus/bus_state.h"
#include "config/settings.h"
#include "locate/center_scan.h"
#include "locate/locate_thread.h"
#include "locate/motor_positioning.h"
#include "locate/sample_position.h"
#include "measure/offline_reset.h"
#include "measure/recentre.h"
#include "measure/run_measure.h"
#include "measure/run_requests.h"
#include "option/option_globals.h"

bool TRunMeasure::ModulesOffline() const {
  return ModuleOffline.load() || MotorOffline.load();
}

void TRunMeasure::MarkModulesOffline() {
  ModuleOffline = true;
  MotorOffline = true;
}

void TRunMeasure::RecentreIfDue() {
  if (NeedsRecentre(RunCentreSettings(TRunKind::DC))) {
    double center = fMeasure.fCenter;
    if (Recentre("run DC TD", center, [this] { return IsDCCancelled(); }) == 0) fMeasure.fCenter = center;
    if (IsDCCancelled()) return;
    StartDC();
  }
  if (CentreRequest.load()) {
    CentreOnRequest();
    if (IsDCCancelled()) return;
    StartDC();
  }
}

void TRunMeasure::CentreOnRequest() {
  const int32_t kind = CentreRequestKind.load();
  const int32_t state = MeasureState.exchange(3);
  double center = CenterPosition.load();
  int32_t r = 1;
  // The run accepts the centring handed to it: a cancel of some earlier locate is not this one's.
  if (!IsDCCancelled()) LocateAbort = false;
  if (kind == kLocateTouchdown) {
    r = Touchdown(center);
  } else if (kind == kLocateAcScan || kind == kLocateDcScan) {
    double offset = 0;
    TScanOutcome outcome;
    r = CenterScan(center, offset, TScanRequest{.Type = kind, .Interactive = true}, outcome);
  }
  if (r == 0) {
    CenterPosition = center;
    fMeasure.fCenter = center;
    UpdateDatafile(kind, center);
  } else {
    PostStatus(1, "Unable to center sample");
  }
  MeasureState = state;
  CentreRequest = false;
}

void TRunMeasure::ResetModulesAndReconnect() {
  if (!ModulesOffline()) return;
  if (gSettings.AutoReset != 0) PostStatus(2, "Modules Unable to Communicate, Resetting...");
  // The modules are reset and initialised again in place, on the UI thread that owns them; the
  // objects the other threads hold stay valid throughout.
  const int32_t r = ResetOfflineModules();
  if (r == kResetDone) {
    PostStatus(0, gOption.ProductName + " Ready");
    gOption.OnlineState = 0;
  } else if (r == kResetFailed) {
    PostStatus(2, "Unable to initialize the " + gOption.ProductName + " option.");
    gOption.OnlineState = 2;
  }
}
