#pragma once
#include "can/rig/rig_node.h"

// The sample oven's module as a CANopen node: set point, rate, approach and move-to-target, the
// status word, heater mode and test current, temperature limits and the reverse heartbeat. Its
// identity texts are 16-bit characters, as the oven firmware sends them. Heating is added by the
// oven's own behaviour.
class TRigOven : public TRigNode {
 public:
  explicit TRigOven(uint8_t nodeId);

  static constexpr uint8_t kDefaultNode = 12;

 protected:
  void Populate() override;
};
