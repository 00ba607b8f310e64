/*
 * Builds the platform controller node: the constructor fills in its identity, its emergency
 * descriptions and one calibration memory, and Populate creates its object dictionary. Populate
 * adds one parameter per row of kParameters, then two text objects and the sixteen PID values.
 * Last, it writes the factory identifier into transmit PDO 1's communication object.
 */
#include "can/rig/platform_controller_node.h"

#include <algorithm>

#include "can/rig/rig_parameter_row.h"

using namespace rig_types;

namespace {

// The controller has its own PID tables and room for the option's.
constexpr double kPidTables = 8;

// Each row is index, subindex, type, default value and name, and becomes one parameter in the
// order listed. 0x6800/5 is missing here because it is a text object, added apart in Populate. The
// default of 0x6025/0 is kPidTables, so that subindex reads 8.
const TRigParameterRow kParameters[] = {
    {0x6800, 1, U8, 0, "thermometry table 1"},
    {0x6800, 6, U8, 0, "thermometry table 6"},
    {0x6800, 7, U8, 0, "thermometry table 7"},
    {0x6800, 8, U8, 0, "thermometry table 8"},
    {0x6800, 4, U8, 0, "thermometry table 4"},
    {0x6801, 1, U8, 0, "thermometry setting 1"},
    {0x6801, 2, R32, 0.0, "thermometry setting 2"},
    {0x6801, 3, R32, 0.0, "thermometry setting 3"},
    {0x6038, 1, U8, 0, "coil thermometry switch 1"},
    {0x6038, 2, U8, 0, "coil thermometry switch 2"},
    {0x6038, 4, U32, 0, "coil thermometry time-out"},
    {0x6000, 1, R32, 0.0, "platform reading 1"},
    {0x6000, 2, U16, 0, "platform status 2"},
    {0x6000, 3, R32, 300.0, "chamber temperature"},
    {0x6000, 4, U16, 0, "platform status 4"},
    {0x6010, 9, R32, 0.0, "platform reading"},
    {0x6025, 0, U8, kPidTables, "PID tables"},
    {0x6025, 2, U8, 0, "PID table selected"},
    {0x6025, 3, U8, 0, "PID mode"},
    {0x610B, 1, R32, 0.0, "reading 10B/1"},
    {0x610B, 6, R32, 0.0, "reading 10B/6"},
    {0x610B, 5, R32, 0.0, "reading 10B/5"},
    {0x6024, 1, R32, 0.0, "reading 24/1"},
    {0x6024, 2, R32, 0.0, "reading 24/2"},
    {0x6024, 3, R32, 0.0, "reading 24/3"},
    {0x6024, 4, R32, 0.0, "reading 24/4"},
    {0x6020, 1, R32, 0.0, "setting 20/1"},
    {0x6020, 2, R32, 0.0, "setting 20/2"},
    {0x6020, 3, U8, 0, "setting 20/3"},
    {0x6020, 4, U8, 0, "setting 20/4"},
    {0x6021, 1, R32, 0.0, "setting 21/1"},
    {0x6021, 2, R32, 0.0, "setting 21/2"},
    {0x6021, 3, U8, 0, "setting 21/3"},
    {0x6021, 5, U8, 0, "setting 21/5"},
};

// The PID values of the selected table: sixteen reals from subindex 4 on.
constexpr uint8_t kPidFirstValueSub = 4, kPidValues = 16;

}  // namespace

TRigPlatformController::TRigPlatformController(uint8_t nodeId) : TRigNode(nodeId, "Calvon Controller") {
  Identity.DeviceName = "Veltrane Calvon Controller";
  Identity.HardwareVersion = "Rev D";
  Identity.SoftwareVersion = "04.02.01";
  Identity.DeviceType = 0x00050191;
  // Receive PDO 2 is where it takes the measurement module's streamed coil temperature.
  Identity.ReceivePdos = std::max(Identity.ReceivePdos, 2);
  // These are the texts the node can raise as emergencies; TRig::RaiseEmergency finds one by its
  // tag, and a tag that matches neither is refused.
  Descriptions = {"{1,0} Module restarted", "{9,3} Reverse heartbeat time-out"};
  // Memory 1 holds two text items, which a client reads back through the calibration protocol as
  // the device name and the serial number.
  CalibrationMemory().SetMemory(
      1, {SromText("HEADER:DEVICE_NAME", "Calvon Controller"), SromText("HEADER:SERIAL_NUMBER", "CV2001")});
}

void TRigPlatformController::Populate() {
  for (const TRigParameterRow& row : kParameters) Param(row.Index, row.Sub, row.Type, row.Value, row.Name);
  TextParam(0x6800, 5, TRigType::String, 255, "", "thermometry table name");
  TextParam(0x6025, 1, TRigType::String, 255, "", "PID table name");
  // k runs 0..15, so the values sit on subindices 4 to 19 of 0x6025, after the selected table and
  // the mode.
  for (uint8_t k = 0; k < kPidValues; ++k)
    Param(0x6025, static_cast<uint8_t>(kPidFirstValueSub + k), R32, 0.0, "PID value");
  // This runs after every object has been added, so the COB-ID of transmit PDO 1 (0x1800/1) starts
  // at 406 on each populate. A default in the row table would not set it.
  Dictionary().SetNumber(0x1800, 1, kFactoryPdoCob);
}
