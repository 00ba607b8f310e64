#pragma once
#include <memory>
#include <string>

#include "can/channel/can_channel.h"

// A raw SocketCAN socket on one interface (e.g. "can0", "vcan0"): error frames on, kernel receive
// time stamps, non-blocking sends (a full transmit queue or bus-off makes Send fail, never block).
std::unique_ptr<ICanChannel> OpenSocketCanChannel(const std::string& ifname, std::string* error);
