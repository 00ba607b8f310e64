#pragma once
#include <array>
#include <cstdint>

// One classic CAN frame as it crosses a channel. Id is the 11-bit identifier (29-bit when Extended);
// Error marks a bus error frame (the error class is in Id, details in Data, as SocketCAN reports them).
struct TCanFrame {
  uint32_t Id = 0;
  uint8_t Dlc = 0;
  std::array<uint8_t, 8> Data{};
  bool Rtr = false;
  bool Extended = false;
  bool Error = false;
  double TimeStamp = 0.0;  // seconds, on the channel's clock
};
