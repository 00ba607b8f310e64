/*
 * Drives one node by building CAN frames and handing them straight to its HandleFrame, then
 * sorting the frames it returns. Upload and Download speak the SDO client side: expedited
 * transfers for up to 4 bytes, otherwise an initiate frame followed by segments of up to 7 bytes
 * with an alternating toggle bit. Each answer is taken from the node's SDO response identifier
 * 0x580 plus its id, and silence is reported as abort 0x05040000. Frames produced by Nmt gather in
 * Sent until TakeSent empties it, and ReadNumber and ReadText wrap Upload with gtest checks.
 */
#include "node_client.h"

#include <gtest/gtest.h>

#include <algorithm>

TRigOutput TNodeClient::Send(const TCanFrame& frame) {
  TRigOutput out;
  Node.HandleFrame(frame, out);
  return out;
}

TRigOutput TNodeClient::Request(const std::vector<uint8_t>& bytes) {
  TCanFrame frame;
  // The SDO request identifier is 0x600 plus the node id, and Dlc is always 8; bytes past the
  // eighth are dropped, and a shorter request leaves the rest of Data as the frame was built.
  frame.Id = 0x600u + Node.NodeId();
  frame.Dlc = 8;
  std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 8), frame.Data.begin());
  return Send(frame);
}

TRigOutput TNodeClient::TakeSent() {
  TRigOutput out;
  // Swapping hands back everything gathered and leaves Sent empty in one step.
  out.swap(Sent);
  return out;
}

void TNodeClient::Nmt(uint8_t command, uint8_t node) {
  TCanFrame frame;
  frame.Id = 0;
  frame.Dlc = 2;
  frame.Data[0] = command;
  frame.Data[1] = node;
  // Answers to NMT, such as the boot-up after a reset, are kept in Sent rather than returned, so
  // TakeSent finds them.
  for (auto& e : Send(frame)) Sent.push_back(e);
}

namespace {

// The single SDO answer to a request, or an empty frame with Id 0 when there is none.
TCanFrame Answer(const TRigOutput& out, uint8_t node) {
  // Only the first frame from the response identifier counts; emergencies or boot-ups in the same
  // output are skipped.
  for (const auto& e : out) {
    if (e.Frame.Id == 0x580u + node) return e.Frame;
  }
  return {};
}

// The four bytes 4 to 7, little-endian; the initiate upload reply carries its announced size in
// the same place.
uint32_t AbortCode(const TCanFrame& f) {
  return uint32_t{f.Data[4]} | uint32_t{f.Data[5]} << 8 | uint32_t{f.Data[6]} << 16 |
         uint32_t{f.Data[7]} << 24;
}

}  // namespace

TNodeClient::TUpload TNodeClient::Upload(uint16_t index, uint8_t sub) {
  TUpload result;
  const auto lo = static_cast<uint8_t>(index & 0xFF), hi = static_cast<uint8_t>(index >> 8);
  TCanFrame f = Answer(Request({0x40, lo, hi, sub}), Node.NodeId());
  if (f.Id == 0) {
    result.Abort = 0x05040000;  // no answer
    return result;
  }
  if (f.Data[0] == 0x80) {
    result.Abort = AbortCode(f);
    return result;
  }
  EXPECT_EQ(f.Data[1], lo);
  EXPECT_EQ(f.Data[2], hi);
  EXPECT_EQ(f.Data[3], sub);
  // With bit 1 set the value is in this frame; if bit 0 also is, bits 2 and 3 count the unused
  // bytes. For 0x4B, (0x4B >> 2) & 3 is 2, so n is 2.
  if (f.Data[0] & 0x02) {  // expedited
    const size_t n = (f.Data[0] & 0x01) ? 4 - ((f.Data[0] >> 2) & 3) : 4;
    result.Data.assign(f.Data.begin() + 4, f.Data.begin() + 4 + static_cast<long>(n));
    return result;
  }
  // A reply that is neither an abort nor expedited leads into the segmented exchange.
  const size_t size = AbortCode(f);  // same bytes: the announced size
  uint8_t toggle = 0;
  // The guard stops the loop after 100 segments if the node never marks a last one.
  for (int guard = 0; guard < 100; ++guard) {
    f = Answer(Request({static_cast<uint8_t>(0x60 | (toggle << 4))}), Node.NodeId());
    if (f.Id == 0 || f.Data[0] == 0x80) {
      result.Abort = f.Id == 0 ? 0x05040000 : AbortCode(f);
      return result;
    }
    EXPECT_EQ((f.Data[0] >> 4) & 1, toggle);
    // Bits 1 to 3 count the unused bytes and bit 0 marks the last segment: 0x0B gives 7 - 5 = 2
    // bytes and ends the loop.
    const size_t n = 7 - ((f.Data[0] >> 1) & 7);
    result.Data.insert(result.Data.end(), f.Data.begin() + 1, f.Data.begin() + 1 + static_cast<long>(n));
    toggle ^= 1;
    if (f.Data[0] & 0x01) break;
  }
  EXPECT_EQ(result.Data.size(), size);
  return result;
}

uint32_t TNodeClient::Download(uint16_t index, uint8_t sub, const std::vector<uint8_t>& data,
                               bool segmented) {
  const auto lo = static_cast<uint8_t>(index & 0xFF), hi = static_cast<uint8_t>(index >> 8);
  // 0x23 is an expedited write with the size given; 2 bytes make (4 - 2) << 2 = 8, so 0x2B. Any
  // reply other than 0x60 or an abort gives 0xFFFFFFFF.
  if (!segmented && !data.empty() && data.size() <= 4) {
    std::vector<uint8_t> req = {static_cast<uint8_t>(0x23 | ((4 - data.size()) << 2)), lo, hi, sub};
    req.insert(req.end(), data.begin(), data.end());
    const TCanFrame f = Answer(Request(req), Node.NodeId());
    if (f.Id == 0) return 0x05040000;
    return f.Data[0] == 0x80 ? AbortCode(f) : (f.Data[0] == 0x60 ? 0 : 0xFFFFFFFF);
  }
  // Empty data also takes this path: the loop still sends one segment with n = 0 marked last.
  const auto size = static_cast<uint32_t>(data.size());
  TCanFrame f =
      Answer(Request({0x21, lo, hi, sub, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                      static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)}),
             Node.NodeId());
  if (f.Id == 0) return 0x05040000;
  if (f.Data[0] == 0x80) return AbortCode(f);
  uint8_t toggle = 0;
  size_t pos = 0;
  do {
    const size_t n = std::min<size_t>(7, data.size() - pos);
    const bool last = pos + n >= data.size();
    // Toggle in bit 4, unused bytes in bits 1 to 3, last in bit 0; for 10 bytes the second segment
    // carries 3, so 0x10 | 0x08 | 1 = 0x19.
    std::vector<uint8_t> req = {static_cast<uint8_t>((toggle << 4) | ((7 - n) << 1) | (last ? 1 : 0))};
    req.insert(req.end(), data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + n));
    f = Answer(Request(req), Node.NodeId());
    if (f.Id == 0) return 0x05040000;
    if (f.Data[0] == 0x80) return AbortCode(f);
    if (f.Data[0] != (0x20 | (toggle << 4))) return 0xFFFFFFFF;
    pos += n;
    toggle ^= 1;
  } while (pos < data.size());
  return 0;
}

double ReadNumber(TNodeClient& client, uint16_t index, uint8_t sub, TRigType type) {
  const auto up = client.Upload(index, sub);
  EXPECT_EQ(up.Abort, 0u) << std::hex << index << "/" << int{sub};
  // A size mismatch fails the test but the bytes are still decoded.
  EXPECT_EQ(up.Data.size(), RigTypeSize(type)) << std::hex << index << "/" << int{sub};
  return RigDecodeNumber(type, up.Data);
}

std::string ReadText(TNodeClient& client, uint16_t index, uint8_t sub) {
  const auto up = client.Upload(index, sub);
  EXPECT_EQ(up.Abort, 0u) << std::hex << index << "/" << int{sub};
  std::string text(up.Data.begin(), up.Data.end());
  // The text ends at the first NUL; with no NUL the whole block is kept.
  return text.substr(0, text.find('\0'));
}
