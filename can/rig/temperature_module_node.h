#pragma once
#include "can/rig/rig_node.h"

// The platform's temperature module (node 3 on the platform kind that has it). The option only
// lengthens its communication time-out (0x6055/1) and watches its "{11,9}" fault.
class TRigTemperatureModule : public TRigNode {
 public:
  explicit TRigTemperatureModule(uint8_t nodeId);

  static constexpr uint8_t kDefaultNode = 3;
  static constexpr uint32_t kPowerOnTimeout = 3000;

 protected:
  void Populate() override;
};
