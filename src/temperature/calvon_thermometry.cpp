#include "temperature/calvon_thermometry.h"

#include <array>
#include <string>

#include "bus/bus_state.h"
#include "bus/calvon.h"
#include "bus/can_link.h"
#include "bus/sdo_types.h"
#include "config/coil_config.h"
#include "files/status.h"
#include "option/option_globals.h"
#include "temperature/coil_thermometry.h"

namespace {

// The controller's receive PDO 2 communication parameters (it listens to the module's PDO 1 there).
constexpr int32_t kRxPdo2Params = 0x1401;
constexpr int32_t kPidValuesObject = 0x6025;
constexpr int32_t kPidFirstValueSub = 4;
// The controller needs at least this many PID tables beyond its own.
constexpr int32_t kMinPidTables = 5;

std::array<double, 16> PidValues(const TTempPIDParams& p) {
  return {p.NearKp,        p.NearTi,         p.NearTd,        p.MaxOutput,
          p.MinOutput,     p.MinRate,        p.RampKp,        p.RampTi,
          p.RampTd,        p.MaxIntegral,    p.BrakeTime,     p.FinalRampRate,
          p.StartRampTime, p.PIDMaxTempBand, p.OutOfRampMode, p.InitIntegralFactor};
}

int32_t WriteRaw32(int32_t index, int32_t sub, uint32_t value) {
  uint8_t bytes[4];
  PutU32(bytes, value);
  return TCAN::WriteSDO(gBus.CalvonNode.load(), index, sub, 4, bytes, 4);
}

// Loads one PID set into a slot of the controller: selects the slot, names it when it is empty, reads
// back its index and writes the values as reals from entry 4 on. 0, or the step that failed (1..4).
int32_t LoadPidSet(TCalvon& c, int32_t slot, const std::string& name, const TTempPIDParams& p,
                   int32_t& index) {
  int32_t count = 0;
  if (c.ReadSDO(kCalvonPidTableCount, count) != 0 || count <= kMinPidTables) return 1;
  if (c.SendSDO(kCalvonPidIndex, slot) != 0) return 2;
  std::string current;
  c.ReadText(kCalvonPidName, current);
  if (current.empty() && c.SendSDO(kCalvonPidName, name) != 0) return 2;
  if (c.ReadSDO(kCalvonPidIndex, index) != 0) return 3;
  int32_t sub = kPidFirstValueSub;
  for (double v : PidValues(p)) {
    uint8_t bytes[4];
    PutReal32(bytes, static_cast<float>(v));
    if (TCAN::WriteSDO(gBus.CalvonNode.load(), kPidValuesObject, sub++, 4, bytes, 4) != 0) return 4;
  }
  return 0;
}

}  // namespace

int32_t ConfigureCalvonThermometry() {
  TCalvon* c = CalvonController();
  const std::string fail =
      "Unable to configure " + gOption.ProductName + " coil thermometry, using system thermometer.";
  if (c == nullptr) {
    ShowStatus(1, fail);
    return 1;
  }
  // 1: the controller listens to the module's temperature PDO.
  const int32_t node = gBus.CalvonNode.load();
  uint8_t type = 255;
  if (WriteRaw32(kRxPdo2Params, 1, 0x180u + static_cast<uint32_t>(gBus.OrvxNode.load())) != 0 ||
      TCAN::WriteSDO(node, kRxPdo2Params, 2, 1, &type, 1) != 0) {
    ShowStatus(1, fail);
    return 1;
  }
  // 2: the option's temperature on.
  if (c->SendSDO(kCalvonOptionTemperature, 1) != 0) {
    ShowStatus(1, fail);
    return 1;
  }
  // 3: the PID sets.
  int32_t slowIndex = 0, fastIndex = 0;
  int32_t code = LoadPidSet(*c, 1, "NoOShootPID", CoilCal.NoOvershootPID, slowIndex);
  if (code == 0) code = LoadPidSet(*c, 0, "FastSettlePID", CoilCal.FastSettlePID, fastIndex);
  if (code == 0 && (c->SendSDO(kCalvonPidMode, 3) != 0 || c->SendSDO(kCalvonPidIndex, fastIndex) != 0))
    code = 5;
  if (code != 0) {
    ShowStatus(1, "Unable to configure " + gOption.ProductName + " coil thermometry (" +
                      std::to_string(code + 10) + ")");
    c->SendSDO(kCalvonOptionTemperature, 0);
    return 1;
  }
  // 4: regulate on the option's thermometer.
  if (c->SendSDO(kCalvonControlOnOption, 1) != 0) {
    ShowStatus(1, fail);
    c->SendSDO(kCalvonOptionTemperature, 0);
    c->SendSDO(kCalvonPidMode, 0);
    return 1;
  }
  // 5: the controller gives up on the coil thermometer a little after the option would.
  if (c->SendSDO(kCalvonCoilTimeout, static_cast<int32_t>(kCoilTemperatureTimeoutMs + 5000)) != 0)
    ShowStatus(1, "Unable to set " + gOption.ProductName + " coil temperature timeout, using default.");
  return 0;
}

void RestoreCalvonThermometry() {
  TCalvon* c = CalvonController();
  if (c == nullptr) return;
  if (const int32_t st = c->SendSDO(kCalvonOptionTemperature, 0); st != 0)
    PostStatus(1, "Failed to turn off option temperature.  Err: " + std::to_string(st));
  if (c->SendSDO(kCalvonPidMode, 0) != 0) PostStatus(1, "Failed to disable ORVX PID.");
  if (const int32_t st = c->SendSDO(kCalvonControlOnOption, 0); st != 0)
    PostStatus(1, "Failed to start controlling in system therm.  Err: " + std::to_string(st));
}
