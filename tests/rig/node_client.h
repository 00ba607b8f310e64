#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "can/rig/rig_node.h"
#include "can/rig/rig_object_dictionary.h"

// A REAL32 object's value as the node's dictionary encodes it, and a REAL32 read back from a frame or
// block at byte `k` (the node tests of several modules use both).
inline std::vector<uint8_t> Real(double v) {
  return RigEncodeNumber(TRigType::R32, v);
}

inline float RealAt(const std::vector<uint8_t>& b, size_t k) {
  float f = 0;
  std::memcpy(&f, b.data() + k, 4);
  return f;
}

// Drives one rig node frame by frame as an SDO client and NMT master would, so node tests need no
// bus and no threads. Every answer is checked to come from the node's own SDO response identifier.
class TNodeClient {
 public:
  explicit TNodeClient(TRigNode& node) : Node(node) { Node.PowerOn(Sent); }

  struct TUpload {
    uint32_t Abort = 0;
    std::vector<uint8_t> Data;
  };
  TUpload Upload(uint16_t index, uint8_t sub);
  // Expedited up to 4 bytes unless `segmented`; returns the abort code (0 = written).
  uint32_t Download(uint16_t index, uint8_t sub, const std::vector<uint8_t>& data, bool segmented = false);
  void Nmt(uint8_t command, uint8_t node);
  // One raw SDO request; returns the node's answers to it.
  TRigOutput Request(const std::vector<uint8_t>& bytes);
  TRigOutput Send(const TCanFrame& frame);

  // Frames the node emitted on its own (boot-up, emergencies) since the last call.
  TRigOutput TakeSent();
  TRigOutput Sent;

 private:
  TRigNode& Node;
};

double ReadNumber(TNodeClient& client, uint16_t index, uint8_t sub, TRigType type);
std::string ReadText(TNodeClient& client, uint16_t index, uint8_t sub);
