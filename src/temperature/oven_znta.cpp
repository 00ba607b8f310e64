/*
 * Drives the oven on ZNTA by sending command strings to the platform controller and SDO writes to
 * the module. StartUp sets the coilset temperature, starts redirection and configures the data
 * channel and its limits. It then enables PDO reports and calls FinishStartUp. ShutDown stops the
 * module, restores fallback limits, stops redirection, clears the channel and gives back the
 * cryopump settings. Controller redirect callbacks are posted to the UI queue and reach
 * HandleRedirect, which reads the request with TakeRedirectRequest. Registration_ ties the
 * controller registration to the object's lifetime.
 */
#include "temperature/oven_znta.h"

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "common/number_format.h"
#include "common/unset.h"
#include "files/status.h"
#include "option/holdoff.h"
#include "option/host_services.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "option/platform_channel.h"
#include "platform/ui_loop.h"
#include "temperature/oven_redirect.h"
#include "temperature/oven_table.h"

namespace {

// Fails when the command failed.
bool Send(const std::string& command) {
  std::string reply;
  // The reply is discarded; callers treat a true result as failure.
  return SendPlatformCommand(command, reply, true);
}

// The controller may call from a thread of its own: the request only goes onto the UI queue, where it
// reaches whoever handles redirects then (nobody, once the oven is gone).
void RedirectFromController(void*, int32_t wParam, int32_t lParam) {
  // wParam and lParam are captured by value, so they outlive the callback; the context pointer is
  // ignored.
  ui::Post([wParam, lParam] { DeliverOvenRedirect(wParam, lParam); });
}

}  // namespace

TZntaOven::~TZntaOven() {
  UninitializeRedirection();
}

int32_t TZntaOven::InitializeRedirection() {
  // The call is idempotent: a second call returns 0 without registering again.
  if (Registration_ > 0) return 0;
  if (!PlatformLibraryLoaded()) return 1;
  const int32_t r = RegisterPlatformRedirects(&RedirectFromController, nullptr);
  // A registration of 0 or less counts as failure, and Registration_ stays 0.
  if (r <= 0) return 1;
  Registration_ = r;
  return 0;
}

int32_t TZntaOven::UninitializeRedirection() {
  // The library stays loaded after the option is gone: its registration goes with the oven.
  if (Registration_ > 0) UnregisterPlatformRedirects(Registration_);
  // Resetting to 0 lets a later InitializeRedirection register again.
  Registration_ = 0;
  return 0;
}

int32_t TZntaOven::StartRedirecting() {
  if (Send("$redir temp RzmOven 6 0 0;")) return 1;
  // Redirecting turns on only after the controller accepted the command; HandleRedirect ignores
  // requests until then.
  Redirecting = true;
  return 0;
}

int32_t TZntaOven::StopRedirecting() {
  if (Send("$redir temp rzmoven 0 0 0;")) return 1;
  Redirecting = false;
  return 0;
}

int32_t TZntaOven::SetLumivoTempSource(bool Activate) {
  return HostSetOptionTempSource(Activate ? 1 : 0, MapChannel);
}

int32_t TZntaOven::SetLumivoTempLimits(bool Activate) {
  // In simulation the lower limit stays 1.6. Otherwise it is the first number of the controller's
  // reply, and an unset value returns 1.
  double lo = 1.6;
  if ((gOption.SimulationMask.load() & kSimSystem) == 0) {
    std::string reply;
    if (QueryPlatform(
            "$LIMITS? TEMP 1 " + FormatFixed(OvenMinTemp, 2) + " " + FormatFixed(OvenMaxTemp, 2) + ";",
            reply))
      return 1;
    lo = ParseReplyNumbers(reply, 0)[0];
    if (IsUnset(lo)) return 1;
  }
  double hi = OvenMaxTemp;
  return HostSetOptionTempLimits(Activate ? 1 : 0, lo, hi, 0.01, 1000);
}

int32_t TZntaOven::StartUp(bool bSet300) {
  if (IsSimulated()) {
    SetOvenTimer(1000, true);
    OvenSimTemp = 300;
    OvenSimTempRising = true;
    Active = true;
    PublishHostState();
    return 0;
  }
  // This is set first so that monitor passes skip the status checks until a redirect arrives.
  StartingUp = true;
  if ((gOption.SimulationMask.load() & kSimOrvx) == 0) {
    // The FORCE prefix is used when GetSequenceStatus reports nonzero.
    const std::string force = GetSequenceStatus() != 0 ? "FORCE " : "";
    if (Send(force + "TEMP 295 10 0;")) {
      ShowStatus(2, "Error!  Unable to set " + gOption.ProductName + " coilset control temperature to 295K.");
      return 1;
    }
  }
  HiVacErrCounter = 0;
  InitializeRedirection();
  InstallRedirectHandler(true);
  if (StartRedirecting() > 0) {
    ShowStatus(2, "Error!  Unable to start ZNTA temperature redirection.");
    return 1;
  }
  const std::string c = std::to_string(MapChannel);
  // Table mode is switched off while the table loads, then back on; with MapChannel 24 the first
  // command is "TBLMODE 24 0;". The first failure stops the sequence.
  for (const std::string& cmd :
       {"TBLMODE " + c + " 0;", "TABLE " + c + ",0,0,#0 0,0,1000,1000,2000,2000;", "TBLMODE " + c + " 1;"}) {
    if (Send(cmd)) {
      ShowStatus(2, "Error!  Unable to configure the oven temperature data channel.");
      return 1;
    }
  }
  if (Send("$ALT_TEMP " + c + " 1150 1200;")) {
    ShowStatus(2, "Error!  Unable to set oven temperature limits.");
    return 1;
  }
  // With a min of 300 and a max of 1000 this sends "$LIMITS TEMP 1 300.00 1000.00;".
  // Short-circuiting means TEMP 2 is not sent if TEMP 1 fails.
  if (Send("$LIMITS TEMP 1 " + FormatFixed(OvenMinTemp, 2) + " " + FormatFixed(OvenMaxTemp, 2) + ";") ||
      Send("$LIMITS TEMP 2 .01 1000;")) {
    ShowStatus(2, "Error!  Unable to configure ZNTA temperature limits.");
    return 1;
  }
  if (Send("MAP_ID " + c + " \"Oven\""))
    ShowStatus(1, "Warning!  Unable to configure ZNTA temperature limits.");
  Active = true;
  PublishHostState();
  EnablePdoReports();
  gBus.OvenMapChannel = MapChannel;
  // A FinishStartUp failure returns its code with Active already true.
  if (const int32_t st = FinishStartUp(); st != 0) return st;
  // Recovery calls StartUp(false), so LastSetPointSteps can restore the previous set point instead
  // of 300 K.
  if (bSet300 && Send("TEMP 300 20 0;"))
    ShowStatus(1, "Warning!  Unable to set oven temperature to 300K on startup.");
  ShowStatus(0, "Oven Ready");
  return 0;
}

int32_t TZntaOven::ShutDown() {
  bool error = false;
  // The source is reset first, in simulation too.
  if (SetLumivoTempSource(false) > 0) {
    ShowStatus(2, "Warning!  Failed to set Lumivo temperature source to normal.");
    error = true;
  }
  if (IsSimulated()) {
    // Nothing of the module is in use; the oven stops like the other variant's does.
    Active = false;
    PublishHostState();
    SetOvenTimer(0, false);
    SelectOven(false);
    return 0;
  }
  // A failed move-to-target stop only warns; a failed heater stop marks the shutdown as failed.
  if (SendSDO(kOvenMoveToTarget, 0) != 0)
    TCAN::ErrorStatus(2, "Warning! Unable to shut down oven move to target state!");
  if (SendSDO(kOvenHeaterMode, 0) != 0) {
    TCAN::ErrorStatus(1, "Error! Unable to shut down oven heater.");
    error = true;
  }
  UsingPDOs = false;
  gBus.OvenUsingPDOs = false;
  if (Send("$LIMITS TEMP 1 1.7 402.0 1.0;") || Send("$LIMITS TEMP 2 .01 20.0 .1;")) {
    ShowStatus(2, "Error!  Unable to configure ZNTA temperature limits.");
    error = true;
  }
  if (StopRedirecting() != 0) {
    ShowStatus(1, "Error!  Unable to stop ZNTA temperature redirection.");
    error = true;
  }
  // Each later step runs even if earlier ones failed, and the combined error goes to
  // FinishShutDown.
  const std::string c = std::to_string(MapChannel);
  if (Send("TBLMODE " + c + " 0;")) ShowStatus(1, "Warning!  Unable to configure ZNTA data Channel.");
  if (Send("$ALT_TEMP 0")) {
    ShowStatus(2, "Error!  Unable to turn off ZNTA alternate temperature display.");
    error = true;
  }
  if (Send("MAP_ID " + c + " \"\";")) ShowStatus(1, "Warning!  Unable to turn off oven data channel ID.");
  if (ConfigureCryopump() != 0) ShowStatus(1, "Warning!  Unable to remove ZNTA HiVac override.");
  Active = false;
  PublishHostState();
  return FinishShutDown(true, error);
}

int32_t TZntaOven::ConfigureCryopump() {
  std::string reply;
  if (QueryPlatform("HIVAC_CNF?;", reply)) {
    ShowStatus(2, "Error!  Unable to read ZNTA HiVac configuration.");
    return 1;
  }
  // The cryopump settings are restored only when the first HIVAC_CNF? number is 2; otherwise
  // nothing changes and 0 is returned.
  if (ParseReplyNumbers(reply, 0)[0] != 2) return 0;
  if (QueryPlatform("$CRYO_PRSCNF?", reply)) {
    ShowStatus(2, "Error!  Unable to read ZNTA HiVac configuration.");
    return 1;
  }
  const double first = ParseReplyNumbers(reply, 0)[0];
  // The first value read back is kept, and only the value after it is replaced.
  if (Send("$CRYO_PRSCNF " + FormatG(first) + " " + FormatG(OldCryoTimeout) + ";")) {
    ShowStatus(1, "Warning!  Unable to configure Cryopump timeout.");
    return 1;
  }
  if (Send("$CRYO_TIMO 1 " + std::to_string(OldCryoPrepumpMinTime) + " " +
           std::to_string(OldCryoPrepumpMaxTime) + ";")) {
    ShowStatus(1, "Warning!  Unable to configure Cryopump prepump time.");
    return 1;
  }
  return 0;
}

int32_t TZntaOven::TakeRedirectRequest() {
  std::string reply;
  if (QueryPlatform("TEMP?", reply)) return 1;
  // All three numbers must be present; a reply of "350 10 1" gives a set point of 350, a rate of
  // 10 and approach 1.
  const auto v = ParseReplyNumbers(reply, 2);
  if (IsUnset(v[0]) || IsUnset(v[1]) || IsUnset(v[2])) return 1;
  int32_t approach = 0;
  TruncToInt32(v[2], approach);
  LastSetTemp = {v[0], v[1], approach};
  // The copy kept for the host is updated under its own lock.
  std::lock_guard lk(gOvenHost.Lock);
  gOvenHost.LastSetTemp = LastSetTemp;
  return 0;
}

int32_t TZntaOven::CheckStatusWord(int32_t status) {
  // Only 3 to 7 pass: standby (2) and error (8) fail, while heater test (7) passes.
  if (status >= 3 && status <= 7) return 0;
  ShowStatus(2, "Error, unexpected oven error or standby status.");
  return 1;
}

int32_t TZntaOven::CheckChamber() {
  int32_t ts = 0, fs = 0, chamber = 0, reserved = 0;
  GetPlatformStatus(ts, fs, chamber, reserved);
  // The warning is shown at most 10 times per StartUp, which resets the counter. The result is
  // always 0, so a Hi-Vac error never stops a pass.
  if (chamber > 13 && HiVacErrCounter < 10) {
    ShowStatus(2, "Warning!  A Hi-vac error has been detected.  Oven will attempt to continue.");
    ++HiVacErrCounter;
  }
  return 0;
}

std::vector<std::pair<std::string, std::function<int32_t()>>> TZntaOven::LastSetPointSteps() {
  // The steps resend the last request in the same order as HandleRedirect. RecoveryAttempt runs
  // them after Initialize and StartUp.
  return {
      {"Failed to set last temperature after error recovery.",
       [this] { return SendSDO(kOvenSetPoint, LastSetTemp.Temperature); }},
      {"Failed to set last temperature rate after error recovery.",
       [this] { return SendSDO(kOvenRate, LastSetTemp.Rate); }},
      {"Failed to set last temperature approach after error recovery.",
       [this] { return SendSDO(kOvenApproach, LastSetTemp.ApproachMode); }},
      {"Failed to set temperature control after error recovery.",
       [this] { return SendSDO(kOvenMoveToTarget, 1); }},
  };
}
