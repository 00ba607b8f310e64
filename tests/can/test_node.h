#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "can/channel/can_channel.h"
#include "can/master/sdo_transfer.h"

// A scripted CANopen node on a virtual bus for tests: a plain SDO server over an object map
// (expedited and segmented, both directions), plus hooks to misbehave. Frames it receives are kept
// so tests can look at what the master sent.
class TTestNode {
 public:
  // Answers one SDO request: the frames to send back (none = stay silent). Default: Serve().
  using TResponder = std::function<std::vector<TSdoFrameData>(const TSdoFrameData& request)>;

  TTestNode(const std::string& bus, uint8_t node);
  ~TTestNode();

  void SetObject(uint16_t index, uint8_t subindex, std::vector<uint8_t> bytes);
  std::vector<uint8_t> Object(uint16_t index, uint8_t subindex) const;
  void SetResponder(TResponder responder);
  // The well-behaved SDO server; responders may fall back to it.
  std::vector<TSdoFrameData> Serve(const TSdoFrameData& request);

  void Send(uint32_t id, std::vector<uint8_t> bytes);
  void SendError(uint32_t errorClass, uint8_t detail1 = 0);
  // Waits (up to a generous bound) until a received frame matches; returns it.
  bool WaitFor(const std::function<bool(const TCanFrame&)>& match, TCanFrame* found = nullptr);
  std::vector<TCanFrame> Received() const;

  const uint8_t Node;

 private:
  void Run();

  std::unique_ptr<ICanChannel> Port;
  mutable std::mutex Lock;
  std::condition_variable Changed;
  std::map<std::pair<uint16_t, uint8_t>, std::vector<uint8_t>> Objects;
  std::vector<TCanFrame> Seen;
  TResponder Responder;
  // Server transfer state.
  enum class TMode { Idle, Uploading, Downloading } Mode = TMode::Idle;
  std::pair<uint16_t, uint8_t> Current{};
  std::vector<uint8_t> Buffer;
  size_t Position = 0;
  uint8_t Toggle = 0;
  std::atomic<bool> Stop{false};
  std::thread Worker;
};

// Little helpers for tests.
std::vector<uint8_t> Bytes(size_t count, uint8_t seed = 1);
TSdoFrameData Frame8(std::initializer_list<uint8_t> bytes);
