#include "can/rig/in_process_rig.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "can/channel/virtual_bus.h"
#include "can/rig/rig.h"

namespace {

std::mutex gLock;
std::unique_ptr<TRig> gRig;
std::string gRigBus;  // the bus the running rig serves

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
  if (EnvNumber("ORVX_CAN_RIG_SAMPLE_MM", v)) options.SamplePosition = v;
  auto rig = std::make_unique<TRig>(options);
  if (!rig->Start(TVirtualBus::Named(bus)->OpenPort())) return false;
  gRig = std::move(rig);
  gRigBus = bus;
  return true;
}

void StopInProcessRig() {
  std::lock_guard lk(gLock);
  gRig.reset();
  gRigBus.clear();
}
