/*
 * Runs the Calvon and Glacio oven, where redirection is only a flag and the set point comes from
 * gOvenHost.LastSetTemp under its lock. StartUp parks the platform at 295 K, marks the oven
 * active, publishes the host state, registers the redirect, enables PDO reports and the request
 * handler, then runs the shared FinishStartUp. ShutDown turns these back off and parks at 295 K
 * again.
 */
#include "temperature/oven_cn.h"

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "config/settings.h"
#include "files/status.h"
#include "option/host_services.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "temperature/oven_table.h"

namespace {
constexpr double kParkTemp = 295;
}  // namespace

TCnOven::TCnOven() {
  OvenMaxTemp = 1100;
}

int32_t TCnOven::StartRedirecting() {
  Redirecting = true;
  return 0;
}

int32_t TCnOven::StopRedirecting() {
  Redirecting = false;
  return 0;
}

int32_t TCnOven::SetLumivoTempSource(bool Activate) {
  if (Activate)
    StartRedirecting();
  else
    StopRedirecting();
  return HostSetOptionTempSource(Activate ? 1 : 0, gOption.OptionHandle);
}

// The host's limits are read first. Unless an active oven is being activated, p1 and p3 go back
// with the oven maximum as the top. An active oven instead gets its own span, e.g. 300 to 1100 K,
// with 0.01.
int32_t TCnOven::SetLumivoTempLimits(bool Activate) {
  double p1 = 0, p2 = 0, p3 = 0, p4 = 0;
  HostGetTempLimits(p1, p2, p3, p4);
  if (gSettings.OvenType <= 0) return 0;
  if (Activate && Active) {
    double lo = OvenMinTemp, hi = OvenMaxTemp;
    return HostSetOptionTempLimits(2, lo, hi, 0.01, 1000);
  }
  double lo = p1, hi = OvenMaxTemp;
  return HostSetOptionTempLimits(1, lo, hi, p3, 1000);
}

int32_t TCnOven::StartUp(bool bSet300) {
  // A simulated oven skips the park, the redirect registration, PDO reports and the heartbeat: it
  // sets a 1 s oven timer and a simulated 300 K that starts out rising.
  if (IsSimulated()) {
    SetOvenTimer(1000, true);
    OvenSimTemp = 300;
    OvenSimTempRising = true;
    Active = true;
    PublishHostState();
    InitializeRedirection();
    SetLumivoTempLimits(true);
    return 0;
  }
  StartingUp = true;
  // The park is skipped when the ORVX simulation bit is set; a failed park returns before anything
  // is marked active.
  if ((gOption.SimulationMask.load() & kSimOrvx) == 0 && SetPlatformTemperature(kParkTemp, 10, 0) != 0) {
    ShowStatus(2, "Error!  Unable to set " + gOption.ProductName + " coilset control temperature to 295K.");
    return 1;
  }
  HiVacErrCounter = 0;
  InitializeRedirection();
  Active = true;
  PublishHostState();
  SetLumivoTempLimits(true);
  HostRegisterRedirect(406, 396);
  EnablePdoReports();
  InstallRedirectHandler(true);
  // FinishStartUp's status is returned as is; then, with bSet300, the platform is asked for 300 K
  // at rate 10, and that failure is returned too.
  if (const int32_t st = FinishStartUp(); st != 0) return st;
  if (bSet300) {
    const int32_t r = SetPlatformTemperature(300, 10, 0);
    if (r != 0) {
      ShowStatus(1, "Warning!  Unable to set oven temperature to 300K on startup.");
      return r;
    }
  }
  ShowStatus(0, "Oven Ready");
  return 0;
}

int32_t TCnOven::ShutDown() {
  bool error = false;
  // Every step runs even after an earlier failure; a failed move-to-target only warns, while
  // heater, source and limit failures mark error.
  if (SendSDO(kOvenMoveToTarget, 0) != 0)
    TCAN::ErrorStatus(2, "Warning! Unable to shut down oven move to target state!");
  if (SendSDO(kOvenHeaterMode, 0) != 0) {
    TCAN::ErrorStatus(1, "Error! Unable to shut down oven heater.");
    error = true;
  }
  Active = false;
  PublishHostState();
  if (SetLumivoTempSource(false) > 0) {
    ShowStatus(2, "Warning!  Failed to set Lumivo temperature source to normal.");
    error = true;
  }
  const int32_t limits = SetLumivoTempLimits(false);
  HostRegisterRedirect(406, 406);
  if (limits > 0) {
    ShowStatus(2, "Warning!  Failed to set Lumivo temperature limits to normal.");
    error = true;
  }
  UsingPDOs = false;
  gBus.OvenUsingPDOs = false;
  StopRedirecting();
  UninitializeRedirection();
  // A shutdown error returns 1 before HiVacReached is cleared and the 295 K park is requested.
  if (FinishShutDown(!IsSimulated(), error) != 0) return 1;
  HiVacReached = false;
  SetPlatformTemperature(kParkTemp, 20, 0);
  return 0;
}

int32_t TCnOven::TakeRedirectRequest() {
  std::lock_guard lk(gOvenHost.Lock);
  LastSetTemp = gOvenHost.LastSetTemp;
  return 0;
}

// Word 2 is standby and passes with a message; words from 1 to kOvenError minus 1 pass silently;
// everything else returns fault code 2.
int32_t TCnOven::CheckStatusWord(int32_t status) {
  if (status == 2) {
    ShowStatus(0, "Oven Standby");
    return 0;
  }
  // Anything the module does not list as working (an unknown word included) stops the pass.
  if (status == 0 || status == kOvenError || status < 0 || status > kOvenError) {
    ShowStatus(2, "Error, unexpected oven error or standby status.");
    return 2;
  }
  return 0;
}

int32_t TCnOven::CheckChamber() {
  int32_t ts = 0, fs = 0, chamber = 0, reserved = 0;
  GetPlatformStatus(ts, fs, chamber, reserved);
  // HiVacReached latches once chamber state 7 is seen; any later state other than 7 then fails the
  // pass with 5.
  if (chamber == 7) HiVacReached = true;
  if (HiVacReached.load() && chamber != 7) {
    ShowStatus(2, "Error!  A chamber Hi-vac error has been detected.  Oven shutting down.");
    return 5;
  }
  return 0;
}

std::vector<std::pair<std::string, std::function<int32_t()>>> TCnOven::LastSetPointSteps() {
  // The set point is copied under the lock and sent after releasing it, so the platform call never
  // holds gOvenHost.Lock.
  return {{"", [] {
             TTempRec last;
             {
               std::lock_guard lk(gOvenHost.Lock);
               last = gOvenHost.LastSetTemp;
             }
             return SetPlatformTemperature(last.Temperature, last.Rate, last.ApproachMode);
           }}};
}
