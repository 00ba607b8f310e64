#pragma once
#include "can/rig/rig_node.h"

// The linear motor module as a CANopen node: mode, positions (metres on the module's side),
// velocity and acceleration, oscillation, the 20-byte results block, the PID set with its
// configuration marker, current limits and drive readings. Moving is added by the motor's behaviour.
class TRigMotor : public TRigNode {
 public:
  explicit TRigMotor(uint8_t nodeId);

  static constexpr uint8_t kDefaultNode = 10;
  static constexpr size_t kResultsBlockSize = 20;

 protected:
  void Populate() override;
};
