/*
 * Splits the address at its first colon into a kind and a name, then hands the name to the virtual
 * bus registry or to the SocketCAN opener.
 */
#include "can/channel/can_channel.h"
#include "can/channel/socketcan_channel.h"
#include "can/channel/virtual_bus.h"

std::unique_ptr<ICanChannel> OpenCanChannel(const std::string& address, std::string* error) {
  const auto colon = address.find(':');
  const std::string kind = address.substr(0, colon);
  const std::string name = colon == std::string::npos ? std::string() : address.substr(colon + 1);
  // A missing colon, an empty name such as "virtual:", or an unknown kind falls through to the
  // error below.
  if (colon != std::string::npos && !name.empty()) {
    if (kind == "virtual") return TVirtualBus::Named(name)->OpenPort();
    if (kind == "socketcan") return OpenSocketCanChannel(name, error);
  }
  if (error) *error = "unknown CAN channel \"" + address + "\" (use virtual:<bus> or socketcan:<interface>)";
  return nullptr;
}
