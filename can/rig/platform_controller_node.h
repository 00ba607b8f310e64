#pragma once
#include "can/rig/rig_node.h"

// The platform controller (on the platform kind that has one): thermometry tables and settings,
// coil thermometry switches and control, chamber temperature and platform readings. Its transmit
// PDO 1 comes from the factory on identifier 406, which the option moves to 386.
class TRigPlatformController : public TRigNode {
 public:
  explicit TRigPlatformController(uint8_t nodeId);

  static constexpr uint8_t kDefaultNode = 2;
  static constexpr uint32_t kFactoryPdoCob = 406;

 protected:
  void Populate() override;
};
