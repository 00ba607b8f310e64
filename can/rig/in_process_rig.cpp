#include "can/rig/in_process_rig.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "can/channel/virtual_bus.h"
#include "can/rig/rig.h"
#include "can/rig/rig_control.h"

namespace {

constexpr double kDefaultSampleMm = 28.3;

std::mutex gLock;
std::unique_ptr<TRig> gRig;
std::string gRigBus;                // the bus the running rig serves
std::vector<TRigCommand> gPending;  // commands given before the rig started

// A number from the environment, read with '.' whatever the locale.
bool EnvNumber(const char* name, double& value) {
  const char* text = std::getenv(name);
  if (text == nullptr) return false;
  const char* end = text + std::strlen(text);
  const auto r = std::from_chars(text, end, value);
  return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

}  // namespace

bool StartInProcessRig(const std::string& bus) {
  std::lock_guard lk(gLock);
  // One rig per process: a second bus would get no modules, so it is refused, not answered "started".
  if (gRig) return bus == gRigBus;
  TRigOptions options;
  const char* variant = std::getenv("ORVX_CAN_RIG_VARIANT");
  options.Nimb = variant != nullptr && std::string(variant) == "nimb";
  // A test that runs the option faster than real time runs the motor as fast; and it may place a sample.
  double v = 0;
  if (EnvNumber("ORVX_CAN_RIG_TIME_SCALE", v) && v > 0 && v <= 1e6) options.MotorSetup.TimeScale = v;
  // A sample always sits somewhere: without a position given, where a sample on the standard rod
  // length sits (28.3 mm above the bottom stop).
  options.SamplePosition = kDefaultSampleMm;
  if (EnvNumber("ORVX_CAN_RIG_SAMPLE_MM", v)) options.SamplePosition = v;
  // The sample in the coils; a model line the rig cannot read is refused like a bad fault list.
  if (const char* model = std::getenv("ORVX_CAN_RIG_SAMPLE_MODEL")) {
    TRigSampleModel sample;
    std::string error;
    if (!TRigSampleModel::Parse(model, sample, error)) return false;
    options.SampleModel = model;
  }
  auto rig = std::make_unique<TRig>(options);
  // Faults chosen for the whole run, then those asked for before the start. A malformed variable is
  // refused rather than ignored: a test that meant to break a module must not pass on a healthy one.
  std::vector<TRigCommand> faults;
  if (const char* text = std::getenv("ORVX_CAN_RIG_FAULTS")) {
    std::string error;
    if (!ParseRigCommands(text, faults, error)) return false;
  }
  faults.insert(faults.end(), gPending.begin(), gPending.end());
  gPending.clear();
  if (!rig->Start(TVirtualBus::Named(bus)->OpenPort())) return false;
  std::string error;
  if (!ApplyRigCommands(*rig, faults, error)) return false;
  gRig = std::move(rig);
  gRigBus = bus;
  return true;
}

void StopInProcessRig() {
  std::lock_guard lk(gLock);
  gRig.reset();
  gRigBus.clear();
  gPending.clear();
}

std::string InProcessRigSample() {
  std::lock_guard lk(gLock);
  return gRig ? gRig->SampleReport() : std::string();
}

bool ControlInProcessRig(const std::string& commands, std::string& error) {
  std::vector<TRigCommand> parsed;
  if (!ParseRigCommands(commands, parsed, error)) return false;
  std::lock_guard lk(gLock);
  if (!gRig) {
    gPending.insert(gPending.end(), parsed.begin(), parsed.end());
    return true;
  }
  return ApplyRigCommands(*gRig, parsed, error);
}
