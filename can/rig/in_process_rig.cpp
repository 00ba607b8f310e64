#include "can/rig/in_process_rig.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "can/channel/virtual_bus.h"
#include "can/rig/rig.h"

namespace {

std::mutex gLock;
std::unique_ptr<TRig> gRig;

}  // namespace

bool StartInProcessRig(const std::string& bus) {
  std::lock_guard lk(gLock);
  if (gRig) return true;
  TRigOptions options;
  const char* variant = std::getenv("ORVX_CAN_RIG_VARIANT");
  options.Nimb = variant != nullptr && std::string(variant) == "nimb";
  auto rig = std::make_unique<TRig>(options);
  if (!rig->Start(TVirtualBus::Named(bus)->OpenPort())) return false;
  gRig = std::move(rig);
  return true;
}

void StopInProcessRig() {
  std::lock_guard lk(gLock);
  gRig.reset();
}
