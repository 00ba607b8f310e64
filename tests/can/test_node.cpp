/*
 * Implements the scripted CANopen node used by the master tests. A worker thread started in the
 * constructor receives from the virtual bus, appends every frame to Seen under Lock and wakes
 * WaitFor. Eight-byte requests on 0x600 + Node are answered on 0x580 + Node, either by the
 * scripted responder or by Serve. Serve is a small server over the Objects map that tracks one
 * transfer at a time in Mode, Current, Buffer, Position and Toggle. The destructor sets Stop,
 * closes the port and joins the worker.
 */
#include "test_node.h"

#include <algorithm>

#include "can/channel/can_clock.h"
#include "can/channel/virtual_bus.h"

namespace {

constexpr double kWaitBoundMs = 5000.0;  // only reached when a test fails

// Command 0x80, index low byte first, the subindex, then the code little-endian.
TSdoFrameData AbortFrame(uint16_t index, uint8_t sub, uint32_t code) {
  return {0x80,
          static_cast<uint8_t>(index),
          static_cast<uint8_t>(index >> 8),
          sub,
          static_cast<uint8_t>(code),
          static_cast<uint8_t>(code >> 8),
          static_cast<uint8_t>(code >> 16),
          static_cast<uint8_t>(code >> 24)};
}

}  // namespace

std::vector<uint8_t> Bytes(size_t count, uint8_t seed) {
  std::vector<uint8_t> out(count);
  // Values wrap modulo 256; Bytes(3, 5) gives 5, 12, 19.
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(seed + i * 7);
  return out;
}

TSdoFrameData Frame8(std::initializer_list<uint8_t> bytes) {
  // Bytes not given stay zero, so Frame8({0x60, a, b, c}) is a full 8-byte frame.
  TSdoFrameData f{};
  std::copy(bytes.begin(), bytes.end(), f.begin());
  return f;
}

TTestNode::TTestNode(const std::string& bus, uint8_t node)
    : Node(node), Port(TVirtualBus::Named(bus)->OpenPort()), Worker([this] { Run(); }) {}

TTestNode::~TTestNode() {
  // Stop ends Run's loop after its current 50 ms receive; a negative receive result ends it as
  // well.
  Stop = true;
  Port->Close();
  Worker.join();
}

void TTestNode::SetObject(uint16_t index, uint8_t subindex, std::vector<uint8_t> bytes) {
  std::lock_guard lk(Lock);
  Objects[{index, subindex}] = std::move(bytes);
}

std::vector<uint8_t> TTestNode::Object(uint16_t index, uint8_t subindex) const {
  std::lock_guard lk(Lock);
  auto it = Objects.find({index, subindex});
  return it == Objects.end() ? std::vector<uint8_t>{} : it->second;
}

void TTestNode::SetResponder(TResponder responder) {
  std::lock_guard lk(Lock);
  Responder = std::move(responder);
}

void TTestNode::Send(uint32_t id, std::vector<uint8_t> bytes) {
  TCanFrame f;
  f.Id = id;
  // Beyond eight bytes the rest is dropped.
  f.Dlc = static_cast<uint8_t>(std::min<size_t>(bytes.size(), 8));
  std::copy(bytes.begin(), bytes.begin() + f.Dlc, f.Data.begin());
  Port->Send(f);
}

void TTestNode::SendError(uint32_t errorClass, uint8_t detail1) {
  TCanFrame f;
  f.Error = true;
  f.Id = errorClass;
  f.Dlc = 8;
  // The error class travels in Id and the detail in Data[1].
  f.Data[1] = detail1;
  Port->Send(f);
}

bool TTestNode::WaitFor(const std::function<bool(const TCanFrame&)>& match, TCanFrame* found) {
  std::unique_lock lk(Lock);
  // checked survives between predicate wakeups, so each frame is tested once per call; it starts
  // at 0, so frames received before the call can match too. Returns false after kWaitBoundMs.
  size_t checked = 0;
  const bool ok = Changed.wait_for(lk, CanRealDuration(kWaitBoundMs), [&] {
    for (; checked < Seen.size(); ++checked) {
      if (match(Seen[checked])) {
        if (found) *found = Seen[checked];
        return true;
      }
    }
    return false;
  });
  return ok;
}

std::vector<TCanFrame> TTestNode::Received() const {
  std::lock_guard lk(Lock);
  return Seen;
}

std::vector<TSdoFrameData> TTestNode::Serve(const TSdoFrameData& r) {
  std::lock_guard lk(Lock);
  // The index is little-endian in bytes 1 and 2; the top three bits of byte 0 pick the command.
  const uint16_t index = static_cast<uint16_t>(r[1] | (r[2] << 8));
  const uint8_t sub = r[3];
  const uint8_t command = r[0] >> 5;
  switch (command) {
    case 2: {  // upload initiate
      auto it = Objects.find({index, sub});
      if (it == Objects.end()) return {AbortFrame(index, sub, 0x06020000)};
      const auto& data = it->second;
      if (!data.empty() && data.size() <= 4) {
        // Bits 2 and 3 count unused bytes: three bytes give 0x43 | (1 << 2) = 0x47. An empty
        // object is not expedited and goes the segmented way with size 0.
        TSdoFrameData f = Frame8({static_cast<uint8_t>(0x43 | ((4 - data.size()) << 2)), r[1], r[2], sub});
        std::copy(data.begin(), data.end(), f.begin() + 4);
        Mode = TMode::Idle;
        return {f};
      }
      Mode = TMode::Uploading;
      Current = {index, sub};
      Buffer = data;
      Position = 0;
      Toggle = 0;
      const auto size = static_cast<uint32_t>(data.size());
      return {
          Frame8({0x41, r[1], r[2], sub, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), 0, 0})};
    }
    case 3: {  // upload segment
      if (Mode != TMode::Uploading) return {AbortFrame(index, sub, 0x05040001)};
      // Segment requests carry data rather than an index, so the abort names the current
      // transfer's object.
      if (((r[0] >> 4) & 1) != Toggle) return {AbortFrame(Current.first, Current.second, 0x05030000)};
      const size_t n = std::min<size_t>(7, Buffer.size() - Position);
      const bool last = Position + n >= Buffer.size();
      TSdoFrameData f{};
      // For 20 bytes the segments carry 7, 7 and 6; the last has toggle 0, (7 - 6) << 1 = 2 and
      // the end bit, giving 0x03.
      f[0] = static_cast<uint8_t>((Toggle << 4) | ((7 - n) << 1) | (last ? 1 : 0));
      std::copy(Buffer.begin() + static_cast<long>(Position),
                Buffer.begin() + static_cast<long>(Position + n), f.begin() + 1);
      Position += n;
      Toggle ^= 1;
      if (last) Mode = TMode::Idle;
      return {f};
    }
    case 1: {  // download initiate
      if (r[0] & 0x02) {
        // Bit 0x02 marks expedited; with the size bit 0x01 set, bits 2 and 3 count unused bytes,
        // so 0x2F carries 4 - 3 = 1 byte, and without it all four are taken.
        const size_t n = (r[0] & 0x01) ? 4 - ((r[0] >> 2) & 3) : 4;
        Objects[{index, sub}] = std::vector<uint8_t>(r.begin() + 4, r.begin() + 4 + static_cast<long>(n));
        Mode = TMode::Idle;
      } else {
        Mode = TMode::Downloading;
        Current = {index, sub};
        Buffer.clear();
        Toggle = 0;
      }
      return {Frame8({0x60, r[1], r[2], sub})};
    }
    case 0: {  // download segment
      if (Mode != TMode::Downloading) return {AbortFrame(index, sub, 0x05040001)};
      if (((r[0] >> 4) & 1) != Toggle) return {AbortFrame(Current.first, Current.second, 0x05030000)};
      // Bits 1 to 3 count unused bytes: 0x0A leaves 7 - 5 = 2 data bytes.
      const size_t n = 7 - ((r[0] >> 1) & 7);
      Buffer.insert(Buffer.end(), r.begin() + 1, r.begin() + 1 + static_cast<long>(n));
      const uint8_t answer = static_cast<uint8_t>(0x20 | (Toggle << 4));
      Toggle ^= 1;
      if (r[0] & 1) {
        Objects[Current] = Buffer;
        Mode = TMode::Idle;
      }
      return {Frame8({answer})};
    }
    case 4:  // abort from the client
      // A client abort resets the server to idle and gets no reply.
      Mode = TMode::Idle;
      return {};
    default:
      // Any other command gets the same abort code as a segment out of phase.
      return {AbortFrame(index, sub, 0x05040001)};
  }
}

void TTestNode::Run() {
  while (!Stop.load()) {
    TCanFrame frame;
    const int got = Port->Receive(frame, 50.0);
    if (got < 0) break;
    if (got == 0) continue;
    TResponder responder;
    {
      std::lock_guard lk(Lock);
      Seen.push_back(frame);
      // The responder is copied under the lock and called without it, so a responder can call
      // Serve or SetObject, which take Lock, without deadlock.
      responder = Responder;
    }
    Changed.notify_all();
    // Every frame is recorded and signalled before filtering; only eight-byte non-error frames on
    // 0x600 + Node get an answer.
    if (frame.Error || frame.Id != 0x600U + Node || frame.Dlc != 8) continue;
    // A server never answers an abort; scripted responders only see requests.
    const bool abort = frame.Data[0] == 0x80;
    // Aborts go to Serve even when a responder is set, so the server returns to idle.
    const auto answers = responder && !abort ? responder(frame.Data) : Serve(frame.Data);
    for (const auto& a : answers) Send(0x580U + Node, std::vector<uint8_t>(a.begin(), a.end()));
  }
}
