/*
 * Sets up the simulated temperature module node with its identity, its emergency descriptions and
 * a calibration memory holding a name and serial, then publishes one parameter, the communication
 * time-out.
 */
#include "can/rig/temperature_module_node.h"

TRigTemperatureModule::TRigTemperatureModule(uint8_t nodeId) : TRigNode(nodeId, "TCM") {
  Identity.DeviceName = "Veltrane Temperature Module";
  Identity.HardwareVersion = "Rev A";
  Identity.SoftwareVersion = "03.01.04";
  Identity.DeviceType = 0x00040191;
  Descriptions = {
      "{1,0} Module restarted",
      "{11,2} Thermometer %d out of range",
      "{11,9} Host communication time-out",
      "{9,3} Reverse heartbeat time-out",
  };
  CalibrationMemory().SetMemory(
      1, {SromText("HEADER:DEVICE_NAME", "Temperature Module"), SromText("HEADER:SERIAL_NUMBER", "TC0342")});
}

void TRigTemperatureModule::Populate() {
  // The parameter 0x6055/1 starts at kPowerOnTimeout (3000).
  Param(0x6055, 1, TRigType::U32, kPowerOnTimeout, "communication time-out");
}
