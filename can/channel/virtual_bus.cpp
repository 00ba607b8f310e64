#include "can/channel/virtual_bus.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "can/channel/can_clock.h"

namespace {

// A port keeps at most this many undelivered frames, like a controller's receive FIFO: a reader that
// stops reading loses frames (and sees one overrun error frame) instead of growing memory.
constexpr size_t kPortQueueLimit = 4096;
// The error frame a port reports after it dropped frames: controller problem, receive overflow
// (the same class and detail bits SocketCAN uses).
constexpr uint32_t kErrClassController = 0x00000004U;
constexpr uint8_t kErrCtrlRxOverflow = 0x01;

class TVirtualBusImpl;

class TVirtualPort final : public ICanChannel {
 public:
  explicit TVirtualPort(std::shared_ptr<TVirtualBusImpl> bus) : Bus(std::move(bus)) {}
  ~TVirtualPort() override;

  bool Send(const TCanFrame& frame) override;
  int Receive(TCanFrame& frame, double timeoutMs) override;
  void Close() override;
  double Now() const override { return CanClockSeconds(); }

  // Called by the bus with its lock held.
  void Deliver(const TCanFrame& frame);

 private:
  std::shared_ptr<TVirtualBusImpl> Bus;
  std::mutex Lock;
  std::condition_variable Arrived;
  std::deque<TCanFrame> Queue;
  bool Closed = false;
  bool Overflowed = false;
};

class TVirtualBusImpl final : public TVirtualBus, public std::enable_shared_from_this<TVirtualBusImpl> {
 public:
  std::unique_ptr<ICanChannel> OpenPort() override {
    auto port = std::make_unique<TVirtualPort>(shared_from_this());
    std::lock_guard lk(Lock);
    Ports.push_back(port.get());
    return port;
  }

  void Detach(TVirtualPort* port) {
    std::lock_guard lk(Lock);
    Ports.erase(std::remove(Ports.begin(), Ports.end(), port), Ports.end());
  }

  // Stamps the frame and hands it to every attached port but the sender, all under the bus lock so
  // that every port sees the frames of all senders in one order.
  void Broadcast(const TVirtualPort* sender, TCanFrame frame) {
    std::lock_guard lk(Lock);
    frame.TimeStamp = CanClockSeconds();
    for (TVirtualPort* port : Ports) {
      if (port != sender) port->Deliver(frame);
    }
  }

 private:
  std::mutex Lock;
  std::vector<TVirtualPort*> Ports;
};

TVirtualPort::~TVirtualPort() {
  Bus->Detach(this);
}

bool TVirtualPort::Send(const TCanFrame& frame) {
  {
    std::lock_guard lk(Lock);
    if (Closed) return false;
  }
  TCanFrame copy = frame;
  if (copy.Dlc > 8) copy.Dlc = 8;
  Bus->Broadcast(this, copy);
  return true;
}

void TVirtualPort::Deliver(const TCanFrame& frame) {
  {
    std::lock_guard lk(Lock);
    if (Closed) return;
    if (Queue.size() >= kPortQueueLimit) {
      Overflowed = true;
      return;
    }
    Queue.push_back(frame);
  }
  Arrived.notify_one();
}

int TVirtualPort::Receive(TCanFrame& frame, double timeoutMs) {
  std::unique_lock lk(Lock);
  const auto ready = [this] { return Closed || Overflowed || !Queue.empty(); };
  if (!ready()) {
    Arrived.wait_for(lk, CanRealDuration(timeoutMs), ready);
  }
  if (Closed) return -1;
  if (Overflowed) {
    Overflowed = false;
    frame = TCanFrame{};
    frame.Error = true;
    frame.Id = kErrClassController;
    frame.Dlc = 8;
    frame.Data[1] = kErrCtrlRxOverflow;
    frame.TimeStamp = CanClockSeconds();
    return 1;
  }
  if (Queue.empty()) return 0;
  frame = Queue.front();
  Queue.pop_front();
  return 1;
}

void TVirtualPort::Close() {
  {
    std::lock_guard lk(Lock);
    if (Closed) return;
    Closed = true;
    Queue.clear();
  }
  Arrived.notify_all();
  Bus->Detach(this);
}

struct TBusRegistry {
  std::mutex Lock;
  std::map<std::string, std::weak_ptr<TVirtualBusImpl>> Buses;
};

TBusRegistry& Registry() {
  static TBusRegistry registry;
  return registry;
}

}  // namespace

std::shared_ptr<TVirtualBus> TVirtualBus::Named(const std::string& name) {
  auto& registry = Registry();
  std::lock_guard lk(registry.Lock);
  auto& slot = registry.Buses[name];
  auto bus = slot.lock();
  if (!bus) {
    bus = std::make_shared<TVirtualBusImpl>();
    slot = bus;
  }
  // Forget buses nobody holds any more so the registry does not keep every name ever used.
  for (auto it = registry.Buses.begin(); it != registry.Buses.end();) {
    it = it->second.expired() ? registry.Buses.erase(it) : std::next(it);
  }
  return bus;
}
