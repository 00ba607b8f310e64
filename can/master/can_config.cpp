/*
 * Builds the library configuration from a getenv-like lookup. It starts from the struct's defaults
 * and overrides only the variables that are set and valid.
 */
#include "can/master/can_config.h"

#include <charconv>
#include <cstdlib>

TCanLibraryConfig ReadCanLibraryConfig(const std::function<const char*(const char*)>& lookup,
                                       std::string* problems) {
  TCanLibraryConfig config;
  auto note = [&](const std::string& text) {
    if (problems) *problems += (problems->empty() ? "" : "; ") + text;
  };
  if (const char* channel = lookup("ORVX_CAN_CHANNEL"); channel != nullptr && *channel != '\0') {
    config.Channel = channel;
  }
  if (const char* timeout = lookup("ORVX_CAN_SDO_TIMEOUT_MS"); timeout != nullptr && *timeout != '\0') {
    const std::string text(timeout);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must parse as a number in 1..600000, so "250ms" or "0" is refused and noted.
    if (ec == std::errc() && end == text.data() + text.size() && value >= 1.0 && value <= 600000.0) {
      config.SdoTimeoutMs = value;
    } else {
      note("ORVX_CAN_SDO_TIMEOUT_MS \"" + text + "\" ignored (1..600000 ms)");
    }
  }
  if (const char* rig = lookup("ORVX_CAN_RIG"); rig != nullptr) {
    // Any set value other than exactly "1", an empty one included, turns the rig off.
    config.StartRig = std::string(rig) == "1";
  }
  return config;
}

TCanLibraryConfig CanLibraryConfigFromEnvironment() {
  // No problems string is passed, so refused values are dropped without a note.
  return ReadCanLibraryConfig([](const char* name) -> const char* { return std::getenv(name); });
}
