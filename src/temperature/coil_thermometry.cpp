#include "temperature/coil_thermometry.h"

#include <cmath>
#include <mutex>
#include <string>

#include "bus/bus_state.h"
#include "common/clock.h"
#include "common/fields.h"
#include "common/number_format.h"
#include "common/wait.h"
#include "config/coil_config.h"
#include "config/settings.h"
#include "files/status.h"
#include "files/trace.h"
#include "lockin/orvx_module.h"
#include "option/host_services.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "option/platform_channel.h"
#include "temperature/calvon_thermometry.h"
#include "temperature/therm_thread.h"
#include "temperature/thermometer_tables.h"

TCoilThermometry gCoilThermometry;

namespace {

// The running thread (UI thread only: start and stop).
TThermThread* gThread = nullptr;
int64_t gNextThreadId = 1;

// Glacio's redirect of the platform's temperature channel to the option.
constexpr int32_t kGlacioRedirectChannel = 406;
constexpr int32_t kGlacioRedirectMode = 4;
// ZNTA's controller reports 2 in the second value of "CNTR_TEMP?" while it regulates on the channel.
constexpr int32_t kZntaControlOnChannel = 2;
constexpr double kMinResistance = 10.0;  // Ohm: a bridge reading at or below this is a short

bool Stopping() {
  return gOption.OptionState.load() == -1;
}

bool WholeSystemSimulated() {
  return (gOption.SimulationMask.load() & kSimAll) == kSimAll;
}

// Waits during the start (UI thread); false when the option is being removed meanwhile.
bool Pause(double ms) {
  WaitMs(ms);
  return !Stopping();
}

bool Send(const std::string& command) {
  std::string reply;
  return !SendPlatformCommand(command, reply, true);
}

bool ZntaControllerOnChannel() {
  std::string reply;
  if (QueryPlatform("CNTR_TEMP?", reply)) return false;
  const auto v = ParseReplyNumbers(reply, 1);
  return v[1] == kZntaControlOnChannel;
}

std::string RedirectCodeText(int32_t code) {
  switch (code) {
    case -1:
      return "(the host cannot redirect temperatures)";
    case -2:
      return "(the host's redirect call failed)";
    case 0:
      // The host took the redirect; what failed is the coil thermometer's own check after it.
      return "(accepted by the host, but the coil thermometer is not reporting)";
    default:
      return "(refused by the host)";
  }
}

void TableOff(TORVXModule* m) {
  if (m != nullptr) m->SetTableState(0);
}

int32_t StartFailed(const std::string& text) {
  ShowStatus(1, text);
  return -1;
}

void StartThread(const char* platform) {
  gThread = new TThermThread(gNextThreadId++);
  Trace(kTraceSequence, std::string("ThermThread Create (") + platform + ") " + std::to_string(gThread->Id));
  gCoilThermometry.FellBack = false;
  gCoilThermometry.ThreadRunning = true;
  gThread->ThermStart = true;
  gThread->Start();
}

// The platform set-up on ZNTA: the controller takes the coil temperature on a user channel and
// regulates on it. false when the controller does not take it.
bool SetUpZnta(int32_t channel, double t) {
  const std::string ch = std::to_string(channel);
  const std::string ix = std::to_string(CoilCal.UserTempIx);
  bool ok = Send("USERTEMP 0") && Send("TBLMODE " + ch + ",0") &&
            Send("TABLE " + ix + ",0,0,#0 0,0,250,250,500,500;") && Send("TBLMODE " + ch + ",1") &&
            Send("USERTEMP " + ch + "," + CoilCal.UserTemp) && Send("$ALT_TEMP " + ch + ",402,405");
  if (!ok || !Pause(1000)) return false;
  ok = Send(Format("MAPDAT %d -1 %g 30", channel - 1, t));
  if (!ok || !Pause(1000)) return false;
  return ZntaControllerOnChannel();
}

bool SetUpGlacio() {
  const int32_t code =
      HostRegisterRedirectEx(kGlacioRedirectChannel, kGlacioRedirectChannel, kGlacioRedirectMode);
  if (code == 0 && Pause(1000) && CoilThermometerAlive()) return true;
  // The caller's restore undoes the redirect.
  ShowStatus(1, "Unable to setup temperature redirection: code " + std::to_string(code) + " " +
                    RedirectCodeText(code));
  return false;
}

}  // namespace

void TCoilThermometry::Reset() {
  RedirectChannel = 0;
  ThreadRunning = false;
  FellBack = false;
  Passes = 0;
}

double CoilTemperature() {
  double t = 0;
  {
    std::lock_guard lk(gBus.PdoStatsLock);
    t = gBus.PdoSample;
  }
  if (t == 0) {
    int32_t status = 0;
    if (GetPlatformTemperature(t, status) != 0) t = 0;
  }
  return t;
}

bool CoilThermometerAlive() {
  double last = 0;
  {
    std::lock_guard lk(gBus.PdoStatsLock);
    last = gBus.PdoSampleTime;
  }
  if (CanTimeStamp() - last > kCoilReadingMaxAgeS) return false;
  switch (gOption.PlatformKind.load()) {
    case kPlatformGlacio:
      return gBus.TcmFault.load() != 15;
    case kPlatformZnta:
      return ZntaControllerOnChannel();
    default:
      return true;
  }
}

void RestoreSystemThermometer() {
  const int32_t channel = gCoilThermometry.RedirectChannel.exchange(0);
  ThermometerMapChannel = 0;
  if (channel == 0 || WholeSystemSimulated()) return;
  switch (gOption.PlatformKind.load()) {
    case kPlatformZnta:
      Send("USERTEMP 0");
      Send("TBLMODE " + std::to_string(channel) + ",0");
      Send("$ALT_TEMP 0");
      break;
    case kPlatformCalvon:
      RestoreCalvonThermometry();
      break;
    case kPlatformGlacio:
      HostUnregisterRedirect();
      // The host needs a moment before the system thermometer is in charge again; this also runs
      // while the option is being removed, so it must not end early then.
      SleepMs(1000);
      break;
    default:
      break;
  }
}

int32_t StartCoilThermometry() {
  TORVXModule* m = OrvxModule();
  if (gOption.IsNimb() || (gOption.SimulationMask.load() & kSimOrvx) || m == nullptr) {
    gCoilThermometry.RedirectChannel = 0;
    return 0;
  }
  if (CoilCal.UserTempIx <= 0) {
    gCoilThermometry.RedirectChannel = 0;
    return -1;
  }
  // 1: the bridge.
  double r = 0;
  int32_t st = m->SetTableNumber(1, 0);
  if (st == 0) st = m->SetTableState(0);
  if (st == 0) st = m->SetBridgeState(1);
  if (st == 0 && !Pause(100)) return -1;
  if (st == 0) st = m->SetBridgeIVmode(1);
  if (st == 0 && !Pause(100)) return -1;
  if (st == 0) st = m->SetBridgeState(4);
  if (st == 0 && !Pause(200)) return -1;
  if (st == 0) st = m->SetBridgeVoltage(9000);
  if (st == 0 && !Pause(1000)) return -1;
  if (st == 0) st = m->ReadBridgeResistance(r);
  if (st != 0) return StartFailed(Format("Unable to read ORVX coilset thermometer. CAN error = %d", st));
  // 2: a short or an open lead.
  if (!(r > kMinResistance))
    return StartFailed(Format("Invalid ORVX coilset resistance reading = %g Ohms, ", r));
  // 3: the calibration.
  if (!Pause(1000)) return -1;
  if (CoilCal.ThermCal.empty())
    return StartFailed("ORVX Coilset thermometer calibration data is missing from the Coil config file.");
  st = LoadThermometerTable(*m, CoilCal.ThermCal, gSettings.CoilSerial);
  if (st == 0 && !Pause(1000)) return -1;
  if (st == 0) st = m->SetTableState(1);
  if (st != 0)
    return StartFailed(Format("Unable to enable ORVX thermometer calibration. CAN error = %d", st));
  // 4: the temperature it gives.
  if (!Pause(1000)) return -1;
  double t = 0;
  st = m->ReadThermometer(t);
  if (st != 0)
    return StartFailed(Format("Unable to read ORVX coilset thermometer temperature. CAN error = %d", st));
  if (!(t > 0) || !std::isfinite(t))
    return StartFailed(Format("Invalid ORVX coilset thermometer temperature = %g", t));
  // 5: the magneto-resistance correction; without it the coil thermometer is read but not handed over.
  m->SetMrTableState(0);
  if (!CoilCal.MRCal.empty()) {
    int32_t code = m->SetTableNumber(2, 0);
    if (code == 0) code = LoadMagnetoResistanceTable(*m, CoilCal.MRCal, gSettings.CoilSerial);
    if (code == 0) code = m->SetMrTableState(1);
    if (code != 0) {
      ShowStatus(1, Format("Unable to load ORVX magneto-resistance thermometer calibration [code %d]. MR "
                           "Correction will not be applied",
                           code));
      return 0;
    }
  }
  // 6: the platform.
  const int32_t channel = CoilCal.UserTempIx;
  const int32_t platform = gOption.PlatformKind.load();
  gCoilThermometry.RedirectChannel = channel;
  bool ok = false;
  if (platform == kPlatformCalvon) {
    ShowStatus(0, "Initializing coil thermometer, please wait...");
    ok = ConfigureCalvonThermometry() == 0;
    if (ok) {
      StartThread("Calvon");
      return 0;
    }
    gCoilThermometry.RedirectChannel = 0;
    TableOff(m);
    return -1;
  }
  if (platform == kPlatformZnta) {
    ThermometerMapChannel = channel;
    ok = SetUpZnta(channel, t);
  } else if (platform == kPlatformGlacio) {
    ok = SetUpGlacio();
  }
  TFields record{};
  if (ok) ok = GetSystemData(record) == 0;
  if (!ok) {
    ShowStatus(1, "Unable to setup temperature control, using system thermometer");
    RestoreSystemThermometer();
    TableOff(m);
    return -1;
  }
  StartThread("ZNTA/Glacio");
  return 0;
}

bool StopCoilThermometry() {
  if (gOption.IsNimb()) return true;
  bool ended = true;
  if (gThread != nullptr) {
    Trace(kTraceSequence, "ThermThread Destroy " + std::to_string(gThread->Id));
    ended = TThread::Release(gThread, TThread::RealTimeBound(kThermThreadStopBoundMs));
    gThread = nullptr;
    if (!ended) ShowStatus(2, "The coil thermometer thread did not stop");
  }
  gCoilThermometry.ThreadRunning = false;
  RestoreSystemThermometer();
  TORVXModule* m = OrvxModule();
  if (m == nullptr || m->IsSimulated()) return ended;
  // These also run while the option is being removed: the pauses must not end early.
  m->SetTableState(0);
  SleepMs(100);
  m->SetBridgeVoltage(0);
  SleepMs(100);
  m->SetBridgeCurrent(0);
  SleepMs(100);
  m->SetBridgeState(1);
  return ended;
}
