/*
 * Brings the oven module into a known idle state and returns 0 or the first failing status code.
 * In simulation only the local fields are set. On hardware it connects the node, makes it
 * operational and refuses a module whose status word reads error. It then writes six default
 * parameters and loads the stick configuration, the emergency texts and the SROM lines. The
 * temperature PDO is created once per object. Both paths end by selecting the oven and publishing
 * its state to the host.
 */
#include "temperature/oven_hw_base.h"

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "files/status.h"
#include "temperature/oven_table.h"

int32_t TOvenHWBase::Initialize(int32_t CanId) {
  SetNameAndVersions();
  EmergencyDescription.resize(1);
  // In simulation the bus is not touched: the max temperature comes from SimulatedMaxTemp instead
  // of the module.
  if (IsSimulated()) {
    UsingPDOs = Redirecting = false;
    gBus.OvenUsingPDOs = false;
    MapChannel = 24;
    gBus.OvenMapChannel = MapChannel;
    OvenMaxTemp = SimulatedMaxTemp();
    LoadHeaterStickConfiguration(Stick);
    SelectOven(true);
    PublishHostState();
    return 0;
  }
  if (!BusOpen()) {
    TCAN::ErrorStatus(2, "Unable to initialize Oven module (NotInitialized)");
    return kBusNotOpen;
  }
  // A ConnectNode failure is passed back unchanged with no message of its own.
  int32_t st = ConnectNode(CanId);
  if (st != 0) return st;
  OvenAlive = true;
  st = TCAN::SetNodeOperational(CanId);
  if (st != 0) {
    TCAN::ErrorStatus(2, "Unable to initialize Oven module (SetOperational)");
    return st;
  }
  int32_t status = 0;
  st = ReadSDO(kOvenStatusWord, status);
  if (st != 0) {
    TCAN::ErrorStatus(2, "Unable to determine oven status.");
    return st;
  }
  if (status == kOvenError) {
    // The module says it cannot heat: going on would leave an oven that looks ready but is not.
    ShowStatus(2, "Oven is in error state, cannot continue.");
    return kOvenError;
  }
  ReadTemperatureLimits();
  // The heater is switched off and move-to-target stopped before the set point of 300 K and the
  // rate are written. The first failed write returns its status, and any later parameters stay
  // unwritten.
  const struct {
    int32_t Param;
    double Value;
    const char* Failure;
  } writes[] = {
      {kOvenHeaterMode, 0, "Unable to initialize oven heater, oven cannot continue."},
      {kOvenMoveToTarget, 0, "Unable to initialize oven move to target state, oven cannot continue."},
      {kOvenSetPoint, 300, "Unable to initialize oven temp set point, oven cannot continue."},
      {kOvenApproach, 0, "Unable to initialize oven approach mode, oven cannot continue."},
      {kOvenRate, 20, "Unable to initialize oven rate, oven cannot continue."},
      {kOvenHeartbeatTimeout, 20, "Unable to set timeout for reverse heartbeat, oven cannot continue."},
  };
  for (const auto& w : writes) {
    st = SendSDO(w.Param, w.Value);
    if (st != 0) {
      TCAN::ErrorStatus(2, w.Failure);
      return st;
    }
  }
  UsingPDOs = Redirecting = false;
  gBus.OvenUsingPDOs = false;
  MapChannel = 24;
  gBus.OvenMapChannel = MapChannel;
  LoadHeaterStickConfiguration(Stick);
  LoadEmcyDescription(nodeId, EmergencyDescription);
  // The list is allocated once and reused, so a re-initialization during recovery starts from an
  // empty list.
  if (!OvenSromData) OvenSromData = std::make_unique<std::vector<std::string>>();
  OvenSromData->clear();
  // A calibration memory that cannot be read only warns, whether or not the PDO is set up now.
  int32_t result = 0;
  if (LoadSromData(nodeId, 1, *OvenSromData) != 0) {
    OvenSromData->clear();
    ShowStatus(1, "Warning!  Error loading oven SROM data.");
  }
  if (OvenSromData->empty()) ShowStatus(1, "Warning!  Oven SROM is empty.");
  // PDOsCreated keeps a repeated Initialize from creating the PDO a second time.
  if (!PDOsCreated) {
    // 0x180 + node id is the CANopen default identifier of a node's first transmit PDO, so node 5
    // gives 0x185.
    result = TCAN::CreatePDO(nodeId, 1, 8, 0x180 + static_cast<uint32_t>(nodeId));
    if (result != 0) {
      ShowStatus(2, "Error!  Could not create Oven PDO.  Err: " + std::to_string(result));
    } else {
      // Transmission type 255: the module sends its temperature on its own.
      const uint8_t asynchronous = 0xFF;
      result = TCAN::WriteSDO(nodeId, 0x1800, 2, 1, &asynchronous, 1);
      if (result != 0)
        TCAN::ErrorStatus(2, "Unable to create oven PDOs, oven cannot continue.");
      else
        PDOsCreated = true;
    }
  }
  // This is reached even when the PDO setup failed, so the caller gets that failure code from an
  // oven that is already selected.
  SelectOven(true);
  PublishHostState();
  return result;
}
