#include "can/rig/in_process_rig.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "can/channel/virtual_bus.h"
#include "can/rig/rig.h"

namespace {

std::mutex gLock;
std::unique_ptr<TRig> gRig;
std::string gRigBus;  // the bus the running rig serves

}  // namespace

bool StartInProcessRig(const std::string& bus) {
  std::lock_guard lk(gLock);
  // One rig per process: a second bus would get no modules, so it is refused, not answered "started".
  if (gRig) return bus == gRigBus;
  TRigOptions options;
  const char* variant = std::getenv("ORVX_CAN_RIG_VARIANT");
  options.Nimb = variant != nullptr && std::string(variant) == "nimb";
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
