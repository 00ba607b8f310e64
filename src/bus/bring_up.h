#pragma once
#include <cstdint>
#include <functional>
#include <string>

class TCAN;

// Bringing the option's hardware up and down: the full start after install (settings, bus, modules,
// readiness), the hardware part alone (also used by a module reset) and its reverse.

// What the bring-up records for the data-file header and the log. The serials of the modules in use
// are kept with the calibrations (gInUse, config/module_config.h).
struct TSystemData {
  std::string ByAppForFile;  // the application header line
  std::string InUseForce;    // the "FORCE ON" text of the settings
};
extern TSystemData gSystemData;

// The steps that module classes contribute. Each is optional: a module whose step is empty is not
// part of this build or configuration and counts as "not initialised" (-1), never as a failure.
// Initialisers return 0 on success and fill `name`, `hw`, `sw`, `serial` for the log.
struct TModuleInfo {
  std::string Name, HwVersion, SwVersion, Serial;
};
struct TBringUpSteps {
  std::function<int32_t()> InitializeCalvon;  // platform controller (Calvon)
  std::function<int32_t(TModuleInfo&)> InitializeMotor;
  std::function<int32_t(TModuleInfo&)> InitializeOrvx;  // measurement module
  std::function<int32_t(TModuleInfo&)> CheckForOven;
  std::function<int32_t()> InitializeTcm;         // temperature module (Glacio)
  std::function<int32_t()> CheckTravelAndHome;    // 0 fine, 1 short travel, 2 blocked
  std::function<int32_t()> StartCoilThermometer;  // 0 = started
  // The stop and the finalisers answer false when a thread of theirs did not end within its bound and
  // was left running: the bus and its modules are then kept allocated.
  std::function<bool()> StopCoilThermometer;  // first thing at shutdown and reset
  std::function<bool(bool isReset)> FinalizeMotor;
  std::function<bool(bool isReset)> FinalizeOrvx;
  std::function<void(bool isReset)> FinalizeTcm;
  std::function<void()> ShutdownOven;
};
extern TBringUpSteps gBringUpSteps;

// Set at the end of ConnectRzm, cleared at the start of DisconnectRzm.
bool HardwareConnected();

// The full start, run by the main window's first poll tick. Ends with OnlineState 0 (Ready) or 2
// (Not Ready, everything simulated from then on).
void InitializeRzm();
// The hardware part: 0 when the hardware is usable.
int32_t ConnectRzm();
// Ends the option's threads, finalises the modules and frees the bus. When a thread did not end within
// its bound (or one given up on earlier still runs), the bus and its modules are kept allocated instead.
void DisconnectRzm(bool isReset);
// The bus object was kept allocated by DisconnectRzm because a thread was left running in it.
bool BusKeptForLeftThreads(const TCAN* bus);

// The words the bring-up appends to the main window's caption (" Simulation", " [No Datafile]" …).
std::string BringUpCaptionWords();
void ResetBringUp();
// The system temperature (K) read by the last full start: the host's, on Calvon the platform
// controller's chamber temperature when it answers, else 300.
double SystemTemperatureAtBringUp();
