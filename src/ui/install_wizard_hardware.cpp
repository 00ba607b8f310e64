/*
 * Builds the table of replaceable calls that the install wizard uses, and keeps one shared copy of
 * it. RealHardware fills every slot with a lambda that forwards to the platform channel, the
 * motor, the locate routines or the coil routines. WizardHardware fills the table the first time
 * it is asked for, which it detects by an empty SystemData slot. ResetWizardHardware puts all
 * slots back, so a slot replaced by a caller keeps its fake until the next reset. CoilMaxAmplitude
 * turns a coil's field per current and its drive current into the amplitude limit that
 * ApplyCoilRatios stores.
 */
#include "ui/install_wizard_hardware.h"

#include <cmath>

#include "bus/motor.h"
#include "bus/motor_table.h"
#include "config/coil_config.h"
#include "config/install_folders.h"
#include "config/module_config.h"
#include "locate/motor_positioning.h"
#include "lockin/orvx_module.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "option/platform_channel.h"
#include "temperature/coil_thermometry.h"

namespace {

// The one table that all wizard code reaches through WizardHardware; it starts empty, so the first
// call fills it.
TWizardHardware gHardware;

// Room-temperature rate for opening the chamber: slow enough for every platform to accept.
constexpr double kOpenRateKPerMin = 10;
// Passed as the last argument of every SetPlatformTemperature call made through the table.
constexpr int32_t kApproachFastSettle = 0;

TWizardHardware RealHardware() {
  using namespace motor_param;
  TWizardHardware h;
  h.SystemData = [](TFields& rec) { return GetSystemData(rec); };
  h.Chamber = [](int32_t command) { return SetChamber(command); };
  h.Pressure = [] { return GetPlatformPressure(); };
  h.SetTemperature = [](double k) {
    return SetPlatformTemperature(k, kOpenRateKPerMin, kApproachFastSettle);
  };
  h.PlatformCommand = [](const std::string& command) {
    std::string reply;
    return SendPlatformCommand(command, reply, true);
  };
  h.Field = [] {
    double f = 0;
    int32_t status = 0;
    // A failed field read reports 0 Oe rather than whatever f holds, so callers can compare the
    // magnitude against a minimum without a separate status.
    return GetPlatformField(f, status) == 0 ? f : 0.0;
  };
  h.ChamberHiVac = [] { return ChamberInHiVac(); };
  h.MotorAmplitudeZero = [] {
    // With no motor object, this call and the other motor calls below do nothing.
    if (TMotor* m = Motor()) m->SetAmplitude(0);
  };
  h.MotorVelocityLimit = [](double v) {
    if (TMotor* m = Motor()) m->SendSDO(kVelocity, v);
  };
  h.MoveMotor = [](double direction, double target) { return MoveMotorTo(0.05, direction, target); };
  h.MotorPosition = [] {
    double p = 0;
    if (TMotor* m = Motor()) m->ReadSDO(kActualPosition, p);
    return p;
  };
  h.MotorOff = [] {
    if (TMotor* m = Motor()) m->SendSDO(kMode, static_cast<int32_t>(kMotorOff));
  };
  h.MotorSimulated = [] {
    const TMotor* m = Motor();
    // Counts as simulated when there is no motor, when the motor says so, or when the option's
    // simulation mask has the motor bit set.
    return m == nullptr || m->IsSimulated() || (gOption.SimulationMask.load() & kSimMotor) != 0;
  };
  h.Touchdown = [](double& center) { return Touchdown(center); };
  h.CalibrateTravel = [](bool redefineTop) { return CalibrateTravel(redefineTop); };
  h.CenterScan = [](double& center, double& offset, const TScanRequest& r, TScanOutcome& o) {
    return CenterScan(center, offset, r, o);
  };
  // A coil file that is not there is a failed load; the loader itself falls back to defaults.
  h.LoadCoil = [](const std::filesystem::path& file) {
    std::error_code ec;
    const std::filesystem::path found = FindFileCaseBlind(file);
    // The error_code overload keeps is_regular_file from throwing; a missing or non-regular file
    // yields 2 without calling the loader.
    if (!std::filesystem::is_regular_file(found, ec)) return 2;
    return LoadCoilConfiguration(found);
  };
  h.ApplyCoilRatios = [] {
    // A non-positive modulation ratio becomes 1 and a non-positive trim ratio copies the
    // modulation one, so the module and the amplitude limit never get a zero or negative ratio.
    if (CoilCal.modBoverI <= 0) CoilCal.modBoverI = 1;
    if (CoilCal.trimBoverI <= 0) CoilCal.trimBoverI = CoilCal.modBoverI;
    if (TORVXModule* m = OrvxModule()) m->SetCoilsBoverI(CoilCal.modBoverI, CoilCal.trimBoverI);
    // Uses the ratio after the fix-up above; e.g. 2.37 Oe/A at 3 A gives floor(71.1) × 0.1 = 7.1
    // Oe.
    ModCal.maxAmplitude = CoilMaxAmplitude(CoilCal.modBoverI, CoilCal.MaxDriveCurrent);
  };
  h.RestartThermometer = [] {
    StopCoilThermometry();
    return StartCoilThermometry();
  };
  h.CoilSetResponds = [] {
    TORVXModule* m = OrvxModule();
    if (m == nullptr) return false;
    if (m->GetMeasureStatus() < 0) return false;
    // A simulated module is taken to respond without reading its thermometer; a real one must give
    // a finite reading above zero.
    if (m->IsSimulated()) return true;
    double t = 0;
    return m->ReadThermometer(t) == 0 && std::isfinite(t) && t > 0;
  };
  return h;
}

}  // namespace

TWizardHardware& WizardHardware() {
  // Only an empty SystemData triggers the fill; a table with SystemData set and other slots empty
  // is left as it is.
  if (!gHardware.SystemData) gHardware = RealHardware();
  return gHardware;
}

void ResetWizardHardware() {
  gHardware = RealHardware();
}

double CoilMaxAmplitude(double modBoverI, double maxDriveCurrent) {
  // Rounds down to 0.1 Oe and ignores the sign of the ratio; a zero or negative current gives 0 or
  // less.
  return std::floor(std::fabs(modBoverI) * maxDriveCurrent * 10) * 0.1;
}
