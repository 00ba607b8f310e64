/*
 * Sets up the oven node: its parameter rows, identity, emergency texts and calibration memory, and
 * in Populate the hooks that make a heating oven behave. Populate clears the started and streaming
 * flags on every call. The hooks check set points against the limit objects, note the first
 * move-to-target, report the running marker and compute the status word on each read.
 */
#include "can/rig/oven_node.h"

#include "can/rig/rig_parameter_row.h"

using namespace rig_types;

namespace {

// At power-on the set point and the minimum are both 300 K and the maximum is 1000 K, so the
// default set point is accepted. The stored status 2 is what a node without heating reads back.
const TRigParameterRow kParameters[] = {
    {0x6000, 1, R32, 300.0, "temperature set point"},
    {0x6000, 2, R32, 20.0, "set-point rate"},
    {0x6000, 3, U8, 0, "approach mode"},
    {0x6000, 4, U8, 0, "move to target"},
    {0x6001, 1, R32, 0.0, "running marker"},
    {0x6001, 2, R32, 0.0, "reading 2"},
    {0x6001, 5, U16, 2, "status word"},
    {0x6002, 1, U8, 0, "heater mode"},
    {0x6002, 2, R32, 0.0, "heater test current"},
    {0x6002, 3, R32, 0.0, "heater setting 3"},
    {0x6003, 1, R32, 300.0, "minimum temperature"},
    {0x6003, 2, R32, 1000.0, "maximum temperature"},
    {0x6003, 3, R32, 0.0, "limit 3"},
    {0x6003, 4, R32, 0.0, "limit 4"},
    {0x6005, 1, U8, 0, "reverse heartbeat"},
    {0x6005, 2, U32, 0, "heartbeat time-out"},
    {0x6004, 1, R32, 0.0, "reading 4/1"},
    {0x6004, 2, R32, 0.0, "reading 4/2"},
    {0x6004, 3, R32, 0.0, "reading 4/3"},
    {0x6004, 4, R32, 0.0, "reading 4/4"},
    {0x6004, 5, R32, 0.0, "reading 4/5"},
    {0x6010, 1, U8, 0, "setting 10/1"},
    {0x6200, 1, R32, 0.0, "setting 200/1"},
    {0x6400, 1, R32, 0.0, "setting 400/1"},
    {0x6400, 2, R32, 0.0, "setting 400/2"},
    {0x6400, 3, R32, 0.0, "setting 400/3"},
    {0x6400, 4, R32, 0.0, "setting 400/4"},
    {0x6500, 2, U8, 0, "setting 500/2"},
};

}  // namespace

TRigOven::TRigOven(uint8_t nodeId, bool heats, double timeScale)
    : TRigNode(nodeId, "Oven"), Heats_(heats), TimeScale_(timeScale > 0 ? timeScale : 1.0) {
  Identity.DeviceName = "Veltrane Oven Module";
  Identity.HardwareVersion = "Rev A";
  Identity.SoftwareVersion = "01.00.07";
  Identity.WideText = true;
  Identity.DeviceType = 0x00030191;
  Descriptions = {
      "{1,0} Module restarted",
      "{10,1} Heater stick unplugged",
      "{10,2} Over temperature %f K",
      "{9,3} Reverse heartbeat time-out",
  };
  CalibrationMemory().SetMemory(
      1, {SromText("HEADER:DEVICE_NAME", "Oven Module"), SromText("HEADER:PART_NUMBER", "4096-300"),
          SromText("HEADER:SERIAL_NUMBER", "OV0099"), SromNumber("CALIBRATION:CALIB_FREQ", 7, 40.0)});
}

void TRigOven::Populate() {
  for (const TRigParameterRow& row : kParameters) Param(row.Index, row.Sub, row.Type, row.Value, row.Name);
  Started_ = false;
  Streaming_ = false;
  if (!Heats_) return;
  TRigObjectDictionary& od = Dictionary();
  // The temperature streams once the option has set up the module's first transmit PDO, so that a
  // rig whose oven nobody uses keeps the bus quiet.
  if (TRigObject* transmission = od.Find(0x1800, 2)) {
    transmission->OnWrite = [this](TRigObject&, const std::vector<uint8_t>&) -> uint32_t {
      Streaming_ = true;
      return 0;
    };
  }
  if (TRigObject* setPoint = od.Find(0x6000, 1)) {
    // Both limits are inclusive. With the defaults, 300 and 1000 are accepted and 1200 is refused
    // with kInvalidValue.
    setPoint->OnWrite = [this](TRigObject& o, const std::vector<uint8_t>& data) -> uint32_t {
      const double v = RigDecodeNumber(o.Type, data);
      TRigObjectDictionary& d = Dictionary();
      return v >= d.GetNumber(0x6003, 1) && v <= d.GetNumber(0x6003, 2) ? 0 : rig_abort::kInvalidValue;
    };
  }
  if (TRigObject* move = od.Find(0x6000, 4)) {
    move->OnWrite = [this](TRigObject& o, const std::vector<uint8_t>& data) -> uint32_t {
      // Writing 0 does not clear Started_; only Populate does. So the marker keeps reading the
      // temperature after heating is switched off.
      if (RigDecodeNumber(o.Type, data) != 0) Started_ = true;
      return 0;
    };
  }
  // Reads 0 after a restart; the module's own running temperature once it was given a target.
  if (TRigObject* marker = od.Find(0x6001, 1)) {
    marker->OnRead = [this](TRigObject& o) -> uint32_t {
      o.Value = RigEncodeNumber(o.Type, Started_ ? Reading() : 0.0);
      return 0;
    };
  }
  if (TRigObject* status = od.Find(0x6001, 5)) {
    status->OnRead = [this](TRigObject& o) -> uint32_t {
      // The status is computed at each read, so the stored default is never seen while the node
      // heats.
      o.Value = RigEncodeNumber(o.Type, StatusWord());
      return 0;
    };
  }
}
