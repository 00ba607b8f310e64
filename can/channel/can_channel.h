#pragma once
#include <memory>
#include <string>

#include "can/channel/can_frame.h"

// A place where CAN frames are sent and received: a SocketCAN interface or a port of the in-process
// virtual bus. Send and Receive may be called from different threads; Close wakes a blocked Receive.
class ICanChannel {
 public:
  virtual ~ICanChannel() = default;
  // false when the frame could not be queued (channel closed, bus-off, socket error).
  virtual bool Send(const TCanFrame& frame) = 0;
  // 1 = a frame was received, 0 = time-out (timeoutMs real milliseconds: the time scale does not
  // apply to the bus), -1 = channel closed.
  virtual int Receive(TCanFrame& frame, double timeoutMs) = 0;
  virtual void Close() = 0;
  // The channel clock in seconds (the clock of received frames' TimeStamp).
  virtual double Now() const = 0;
};

// Opens "virtual:<bus name>" (in-process virtual bus) or "socketcan:<ifname>" (Linux SocketCAN).
// Returns null (and a reason in *error) when it cannot.
std::unique_ptr<ICanChannel> OpenCanChannel(const std::string& address, std::string* error);
