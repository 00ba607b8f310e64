#pragma once
#include "can/rig/rig_node.h"

// The lock-in measurement module as a CANopen node: its parameter table (drive, averaging, gain,
// results, statistics, nulling, bridge, thermometer tables, waveform recorder), five transmit PDOs
// and one receive PDO. Measuring itself is added by the measurement module's own behaviour.
class TRigMeasurementModule : public TRigNode {
 public:
  // nimb: the dilution-refrigerator probe's variant of the module (other name, node 29 by default).
  TRigMeasurementModule(uint8_t nodeId, bool nimb);

  static constexpr uint8_t kDefaultNode = 22;
  static constexpr uint8_t kDefaultNimbNode = 29;
  // Size of the result block (object 0x6001/6).
  static constexpr size_t kResultBlockSize = 44;

 protected:
  void Populate() override;
};
