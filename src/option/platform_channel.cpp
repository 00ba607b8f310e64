#include "option/platform_channel.h"

// The controller link is not wired yet: nothing reports a controller sequence, and commands to the
// controller are refused so that no caller mistakes them for delivered.
int32_t SendPlatformCommandSimple(const std::string&) {
  return 1;
}

int32_t ControllerSequenceStatus() {
  return 0;
}
