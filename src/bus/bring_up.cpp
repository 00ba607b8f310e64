#include "bus/bring_up.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <vector>

#include "bus/bus_state.h"
#include "bus/calvon.h"
#include "bus/can_link.h"
#include "bus/module_errors.h"
#include "bus/platform_nodes.h"
#include "common/message_box.h"
#include "common/number_format.h"
#include "config/coil_config.h"
#include "config/data_map.h"
#include "config/install_folders.h"
#include "config/module_config.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/datafile.h"
#include "files/status.h"
#include "files/trace.h"
#include "locate/motor_bring_up.h"
#include "locate/sample_position.h"
#include "lockin/lockin_globals.h"
#include "lockin/orvx_bring_up.h"
#include "measure/measure_fault_hooks.h"
#include "measure/run_measure.h"
#include "option/host_services.h"
#include "option/menus.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "option/platform_channel.h"
#include "platform/responder.h"
#include "platform/thread.h"
#include "platform/window_actions.h"
#include "temperature/oven_bring_up.h"
#include "temperature/thermometer_bring_up.h"

TSystemData gSystemData;
TBringUpSteps gBringUpSteps;

namespace {

std::atomic<bool> gHardwareConnected{false};

// Bus objects (with their modules) that a thread was still running in when the hardware went: kept
// reachable for the life of the process and never freed.
std::mutex& KeptBusLock() {
  static auto* m = new std::mutex();
  return *m;
}
std::vector<TCAN*>& KeptBuses() {
  static auto* v = new std::vector<TCAN*>();
  return *v;
}
std::string gCaptionWords;
std::atomic<double> gSystemTemperature{300};

// The platform's temperature: the host's reading and, on Calvon, the platform controller's chamber
// temperature, which is the controller's own sensor and wins when it answers with a temperature. 300 K
// when neither can tell. A simulated controller makes no transfer and leaves the host's reading.
double ReadSystemTemperature() {
  double kelvin = 300;
  double host = 300;
  int32_t status = 0;
  if (HostGetTemperature(host, status) == 0 && std::isfinite(host) && host > 0) kelvin = host;
  if (gOption.PlatformKind.load() == kPlatformCalvon) {
    if (TCalvon* c = CalvonController(); c != nullptr && !c->IsSimulated()) {
      double chamber = 0;
      // A failed read has already been reported by the transfer; nothing but a temperature is taken.
      if (c->ReadSDO(kCalvonChamberTemperature, chamber) == 0 && std::isfinite(chamber) && chamber > 0)
        kelvin = chamber;
    }
  }
  return kelvin;
}

// A module that is neither simulated nor served by a module class in this build cannot be brought up.
// Saying so, and failing, keeps the option from calling itself Ready on hardware it never initialised.
int32_t ModuleNotAvailable(const std::string& module) {
  ShowStatus(2, module + " is not available in this version");
  return 1;
}

void ShowModuleLines(const TModuleInfo& info, const std::string& indent) {
  ShowStatus(0, indent + "Module name : " + info.Name);
  ShowStatus(0, indent + "HW Version  : " + info.HwVersion + "  Serial No. " + info.Serial);
  ShowStatus(0, indent + "SW Version  : " + info.SwVersion);
}

}  // namespace

bool BusKeptForLeftThreads(const TCAN* bus) {
  std::lock_guard lk(KeptBusLock());
  return bus != nullptr && std::find(KeptBuses().begin(), KeptBuses().end(), bus) != KeptBuses().end();
}

bool HardwareConnected() {
  return gHardwareConnected.load();
}

std::string BringUpCaptionWords() {
  return gCaptionWords;
}

void ResetBringUp() {
  gSystemData = TSystemData{};
  gBringUpSteps = TBringUpSteps{};
  gHardwareConnected = false;
  gCaptionWords.clear();
  gSystemTemperature = 300;
}

double SystemTemperatureAtBringUp() {
  return gSystemTemperature.load();
}

int32_t ConnectRzm() {
  int32_t r = 0, rc = -1, rm = -1, ro = -1, rv = -1;
  try {
    ShowStatus(0, "Connecting to the CAN network");
    // The module classes of this build take the slots nobody filled before the bus creates them.
    RegisterOrvxModuleClass();
    RegisterMotorClass();
    RegisterMeasurementFaultHooks();
    RegisterPlatformNodeClasses();
    RegisterCoilThermometer();
    RegisterOvenClass();
    if (!gBus.Can) {
      gBus.Can = std::make_unique<TCAN>();
      gBus.Can->Create();
    }
    r = gBus.Can->InitComm();
    if (r != 0) ShowStatus(2, "Unable to connect to the CAN network");
    const int32_t mask = gOption.SimulationMask.load();
    if (gOption.PlatformKind.load() == kPlatformCalvon && r == 0 && !(mask & kSimSystem)) {
      ShowStatus(0, "Connecting to the Calvon");
      rc = gBringUpSteps.InitializeCalvon ? gBringUpSteps.InitializeCalvon()
                                          : ModuleNotAvailable("The Calvon platform controller");
      if (rc != 0) {
        ShowStatus(2, "Unable to connect to the Calvon");
        r = 1;
      }
    }
    if (r == 0) {
      if (gOption.IsNimb()) {
        rm = 0;
      } else {
        ShowStatus(0, "Initializing Motor module");
        TModuleInfo info;
        rm = gBringUpSteps.InitializeMotor ? gBringUpSteps.InitializeMotor(info)
                                           : ModuleNotAvailable("The Motor module");
        if (rm != 0) {
          ShowStatus(2, "Unable to initialize Motor module");
        } else {
          ShowModuleLines(info, "");
          SetHeaderModule(kHeaderMotor, {info.Name, info.HwVersion, info.Serial, info.SwVersion});
        }
      }
      {
        ShowStatus(0, "Initializing " + gOption.ProductName + " module");
        TModuleInfo info;
        if (gBringUpSteps.InitializeOrvx)
          ro = gBringUpSteps.InitializeOrvx(info);
        else
          ro = ModuleNotAvailable("The " + gOption.ProductName + " measurement module");
        if (ro != 0) {
          ShowStatus(2, "Unable to initialize " + gOption.ProductName + " module");
        } else {
          ShowModuleLines(info, "");
          SetHeaderModule(kHeaderOrvx, {info.Name, info.HwVersion, info.Serial, info.SwVersion});
        }
      }
      if (gOption.IsNimb() && !((mask & kSimSystem) && (mask & kSimOrvx))) {
        int32_t len = 0;
        uint8_t data[8] = {};
        const int32_t st = TCAN::ReadSDO(17, 0x6050, 2, len, data, sizeof data);
        if (st != 0)
          ShowStatus(1, "Unable to communicate with the DR module, CAN status= " + std::to_string(st));
      }
      if (gSettings.OvenType > 0 && gBringUpSteps.CheckForOven) {
        ShowStatus(0, "Searching for Oven module...");
        TModuleInfo info;
        rv = gBringUpSteps.CheckForOven(info);
        if (rv != 0) {
          ShowStatus(1, "Oven Module not found.");
        } else {
          ShowModuleLines(info, "  ");
          SetHeaderModule(kHeaderOven, {info.Name, info.HwVersion, info.Serial, info.SwVersion});
        }
      }
    }
    if (r == 0 && (ro == 0 || rm == 0 || rv == 0)) {
      r = gBus.Can->SetOperational();
      if (r != 0) ShowStatus(2, "Unable to initialize modules (SetOperational)");
    }
    if (ro == 0 && rm == 0 && !gOption.IsNimb() && gBringUpSteps.CheckTravelAndHome) {
      ShowStatus(0, "Checking motor limits and homing motor, please wait...");
      // The homing result is reported; it does not make the option Not Ready.
      const int32_t travel = gBringUpSteps.CheckTravelAndHome();
      if (travel == 1)
        ShowStatus(1, Format("Motor travel is less then %.2f mm. Measurement accuracy may be reduced.",
                             MotorCal.MinTravel));
      else if (travel == 2)
        ShowStatus(2, Format("Motor travel is less then %.2f mm. Motor may be blocked or disconnected.",
                             CoilCal.CoilCC / 2));
    }
  } catch (...) {
    r = 1;
  }
  gHardwareConnected = true;
  if (r == 0 && ro != -1) r = ro;
  if (r == 0 && rm != -1) r = rm;
  (void)rc;
  return r;
}

void DisconnectRzm(bool isReset) {
  // Every thread of the option drives or reads the modules, so each ends before they are released:
  // the measurement thread here, the coil thermometer, the locate thread (the motor's finaliser) and
  // the waveform recorder (the measurement module's). One that does not end within its bound may still
  // be inside a module: the bus object and its modules are then left allocated (leaked) instead of
  // being freed under it.
  bool threadLeft = !isReset && !StopRunMeasure();
  gHardwareConnected = false;
  // The thermometer thread reads the modules and the controller: it stops before they are released.
  if (gBringUpSteps.StopCoilThermometer && !gBringUpSteps.StopCoilThermometer()) threadLeft = true;
  if (gBringUpSteps.FinalizeMotor && !gBringUpSteps.FinalizeMotor(isReset)) threadLeft = true;
  if (gBringUpSteps.FinalizeOrvx && !gBringUpSteps.FinalizeOrvx(isReset)) threadLeft = true;
  if (gBringUpSteps.ShutdownOven) gBringUpSteps.ShutdownOven();
  if (gBringUpSteps.FinalizeTcm) gBringUpSteps.FinalizeTcm(false);
  // A thread given up on earlier (a centring scan's acquisition, an abandoned capture) that is still
  // running counts the same.
  if (TThread::LeftRunning() > 0) threadLeft = true;
  if (threadLeft) {
    if (TCAN* bus = gBus.Can.release()) {
      std::lock_guard lk(KeptBusLock());
      KeptBuses().push_back(bus);
    }
    return;
  }
  try {
    if (gBus.Can) gBus.Can->Free();
  } catch (...) {
  }
  gBus.Can.reset();
}

void InitializeRzm() {
  gOption.OnlineState = 1;
  gBus.OrvxFault = 0;
  gBus.MotorFault = 0;
  gSystemData = TSystemData{};
  gSystemData.ByAppForFile = gOption.AppHeaderLine;
  gInUse.InUseORVX = gInUse.InUseMOTOR = gInUse.InUseOVEN = "Simulating";
  ResetLockinGlobals();
  gCaptionWords.clear();
  // 2-3: the settings (the module limits start from them); tracing switches on the debug log.
  LoadSettings();
  ApplySettingsToModCal();
  gSystemData.InUseForce = gSettings.ForcedHardware;
  if (TraceFlags.load() != 0 || DebugMode.load() != 0) {
    ShowOptionWindow("debug log");
    AddDebugLogMenu();
  }
  // 4-6: the hardware.
  int32_t result = ConnectRzm();
  if (gBringUpSteps.InitializeTcm) gBringUpSteps.InitializeTcm();
  PollModuleErrors(0);
  // 7: a failed start leaves the option Not Ready and simulated.
  if (result != 0) {
    const bool calvon = gOption.PlatformKind.load() == kPlatformCalvon;
    OptionMessageBox("Unable to initialize the " + gOption.ProductName +
                         ".\n\rCheck connectors and power cycle\n\r" +
                         (calvon ? "the Calvon.\n\r" : "the Modular Control System.\n\r") +
                         "[Additional information in " + gOption.ProductName + " Log]",
                     kMsgWarning, ui::kButtonsOK);
    // Whatever did come up is released while it is still known as hardware (a motor left on, a
    // temperature module left with the option's time-out, a board never given back), then the option
    // runs on simulated modules from a simulated bus.
    DisconnectRzm(false);
    gOption.SimulationMask = gOption.SimulationMask.load() | kSimAll;
    ConnectRzm();
  }
  // 8: the system temperature (300 K when neither the host nor the platform controller can tell).
  gSystemTemperature = ReadSystemTemperature();
  // 9: the coil thermometer.
  if (!gOption.IsNimb()) {
    ShowStatus(0, "Initializing coil thermometer, please wait...");
    const int32_t mask = gOption.SimulationMask.load();
    if ((!(mask & kSimOrvx) || mask == 0) && gBringUpSteps.StartCoilThermometer &&
        gBringUpSteps.StartCoilThermometer() != 0) {
      ShowStatus(1, "Unable to initialize coil thermometer.  Using system thermometer.");
      OptionMessageBox("Unable to initialize ORVX thermometer.\n\rUsing system thermometer.", kMsgError,
                       ui::kButtonsOK);
    }
  }
  // 10-11: the caption tells the operator what is simulated.
  {
    int32_t mask = gOption.SimulationMask.load();
    if (gOption.IsNimb()) mask &= ~kSimMotor;
    if (mask != 0) {
      if (!gSystemData.InUseForce.empty()) {
        gCaptionWords += " SemiSim, Live = " + gSystemData.InUseForce + " ";
        ShowStatus(
            1, gOption.ProductName + " Running in Semi-simulation mode, Live = " + gSystemData.InUseForce);
      } else {
        gCaptionWords += " Simulation";
        ShowStatus(1, gOption.ProductName + " Running in Simulation mode");
      }
    }
    gCaptionWords += " [No Datafile]";
  }
  // 12: a simulated motor holds the sample at the coil centre.
  if (gOption.SimulationMask.load() & kSimMotor) CenterPosition = 15.0;
  // 13: the global data map.
  LoadDataMapFile(2);
  // 14: readiness. A missing install folder keeps the option Not Ready whatever the hardware did.
  std::error_code ec;
  const bool folderMissing = !std::filesystem::is_directory(gPaths.OptionFolder, ec);
  if (result != 0 || folderMissing) {
    ShowStatus(0, gOption.ProductName + " Not Ready");
    gOption.OnlineState = 2;
  } else {
    ShowStatus(0, gOption.ProductName + " Ready");
    gOption.OnlineState = 0;
  }
  // The measurement thread lives as long as the hardware: it carries out every run from now on.
  StartRunMeasure();
  // 15: a dilution refrigerator must be controlling the temperature.
  if (gOption.IsNimb() && !(gOption.SimulationMask.load() & kSimSystem)) {
    double a = 0, b = 0, c = 0, d = 0;
    const int32_t r = GetPlatformTempLimits(a, b, c, d);
    if (r != 0 || a >= 0.1) ShowStatus(1, "The Dilution Refrigerator is not controlling the temperature.");
  }
}
