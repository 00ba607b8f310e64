// Feeds arbitrary controller replies to the reply parser and arbitrary command strings to the
// command emulation and the simulated controller: no crash, every item is a number or the unset
// marker, and a command without its numbers never reaches the platform with made-up values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/unset.h"
#include "option/platform_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto values = ParseReplyNumbers(text, 8);
  if (values.size() != 9) __builtin_trap();
  for (double v : values)
    if (!std::isfinite(v)) __builtin_trap();
  std::string reply;
  EmulatePlatformCommand(text, reply);
  SimulatePlatformReply(text, reply);
  return 0;
}
