#pragma once
#include <memory>
#include <string>

#include "can/channel/can_channel.h"

// An in-process CAN bus: every frame sent on one port is delivered to every other open port of the
// same bus (not back to its sender), in order. Lets the master and simulated nodes run in one
// process without a kernel CAN driver.
class TVirtualBus {
 public:
  // The bus of that name, created on first use; lives while a port or a caller holds it.
  static std::shared_ptr<TVirtualBus> Named(const std::string& name);
  virtual ~TVirtualBus() = default;
  virtual std::unique_ptr<ICanChannel> OpenPort() = 0;
};
