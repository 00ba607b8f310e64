/*
 * Sets up and releases the temperature module's CAN node. Initialize adds and finds the node,
 * loads its emergency descriptions, reads the module's 4-byte time-out object, remembers that
 * value and writes the option's own value. Finalize writes the remembered value back and deletes
 * the node. The atomic flags record what Initialize actually did, and Finalize clears them with
 * exchange, so a second Finalize does nothing.
 */
#include "bus/tcm.h"

#include <array>

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "bus/sdo_types.h"
#include "option/option_globals.h"
#include "platform/can/can_library.h"

namespace {

const TModuleClass kTcmClass{"TCM", {}, 0, 0};

bool TcmSimulated() {
  return (gOption.SimulationMask.load() & kSimTcm) != 0;
}

}  // namespace

TTCM::TTCM() : TModule(kTcmClass) {
  nodeId = TBusGlobals::TcmNode;
}

int32_t TTCM::Initialize(int32_t CanId) {
  nodeId = CanId;
  gBus.TcmFault = 0;
  // Returns before touching the bus, so NodeAdded_ keeps its current value.
  if (TcmSimulated() || !BusOpen()) return 1;
  if (TCAN::AddNode(CanId) != 0) {
    TCAN::ErrorStatus(2, "Unable to initialize TCM module (AddNode)");
    return 1;
  }
  // This is set before SearchNode so that a node that was added but not found is still deleted by
  // Finalize.
  NodeAdded_ = true;
  if (TCAN::SearchNode(CanId) != 0) {
    TCAN::ErrorStatus(2, "Unable to initialize TCM module (SearchNode)");
    return 1;
  }
  LoadEmcyDescription(CanId, EmergencyDescription);
  gBus.TcmFaultEmcy = FindEmcyDescription("{11,9}");

  std::array<uint8_t, VX_SDO_MAX_DATA> data{};
  int32_t len = 0;
  bool changed = false;
  // Only a 4-byte reply is taken as the old time-out; any other reply skips the write.
  if (TCAN::ReadSDO(CanId, kTcmTimeoutIndex, kTcmTimeoutSub, len, data.data(), VX_SDO_MAX_DATA) == 0 &&
      len == 4) {
    SavedTimeout_ = GetU32(data.data());
    uint8_t value[4];
    PutU32(value, kTcmOptionTimeout);
    changed = TCAN::WriteSDO(CanId, kTcmTimeoutIndex, kTcmTimeoutSub, 4, value, 4) == 0;
  }
  TimeoutChanged_ = changed;
  // A failed change only warns at level 1; Initialize still returns 0.
  if (!changed) TCAN::ErrorStatus(1, "Unable to reset the timeout on the TCM module.");
  return 0;
}

int32_t TTCM::Finalize(bool) {
  gBus.TcmFault = 0;
  if (!NodeAdded_.exchange(false)) return 0;
  if (TimeoutChanged_.exchange(false)) {
    uint8_t value[4];
    PutU32(value, SavedTimeout_.load());
    TCAN::WriteSDO(nodeId, kTcmTimeoutIndex, kTcmTimeoutSub, 4, value, 4);
  }
  TCAN::DeleteNode(nodeId);
  return 0;
}

TTCM* TemperatureModule() {
  if (!gBus.Can) return nullptr;
  // dynamic_cast yields null when the Tcm slot holds a module of another type.
  return dynamic_cast<TTCM*>(gBus.Can->Tcm.get());
}
