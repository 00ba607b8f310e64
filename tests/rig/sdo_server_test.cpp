// The SDO server's protocol, frame by frame (CiA 301 byte layouts), on the measurement module node.
#include <gtest/gtest.h>

#include "can/rig/measurement_module_node.h"
#include "node_client.h"

namespace {

class RigSdoServer : public ::testing::Test {
 protected:
  // The client drives the node's SDO server directly, with no bus in between.
  TRigMeasurementModule Node{22, false};
  TNodeClient Client{Node};

  // The one answer to a raw request, checked to come from 0x580 + node with 8 bytes.
  std::array<uint8_t, 8> Ask(const std::vector<uint8_t>& request) {
    // Exactly one reply is expected; with none, a zeroed array is returned so that the comparison
    // fails instead of indexing an empty output.
    const TRigOutput out = Client.Request(request);
    EXPECT_EQ(out.size(), 1u);
    if (out.empty()) return {};
    EXPECT_EQ(out[0].Frame.Id, 0x580u + 22);
    EXPECT_EQ(out[0].Frame.Dlc, 8);
    return out[0].Frame.Data;
  }
};

std::array<uint8_t, 8> AbortFrame(uint16_t index, uint8_t sub, uint32_t code) {
  // This is the CiA 301 abort layout: command 0x80, little-endian index, subindex, then the 32-bit
  // code little-endian.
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

TEST_F(RigSdoServer, ExpeditedUploadAndDownloadFrames) {
  // u8 run control: upload answers 0x4F (1 byte), a 1-byte download 0x2F is confirmed with 0x60.
  EXPECT_EQ(Ask({0x2F, 0x00, 0x60, 0x06, 0x01}), (std::array<uint8_t, 8>{0x60, 0x00, 0x60, 0x06}));
  EXPECT_EQ(Ask({0x40, 0x00, 0x60, 0x06}), (std::array<uint8_t, 8>{0x4F, 0x00, 0x60, 0x06, 0x01}));
  // u16 measure mode: 0x4B; r32 drive field: 0x43 with the IEEE bytes of 1.0.
  EXPECT_EQ(Ask({0x40, 0x00, 0x60, 0x05}), (std::array<uint8_t, 8>{0x4B, 0x00, 0x60, 0x05, 0x01, 0x00}));
  EXPECT_EQ(Ask({0x23, 0x00, 0x60, 0x01, 0x00, 0x00, 0x80, 0x3F}),
            (std::array<uint8_t, 8>{0x60, 0x00, 0x60, 0x01}));
  EXPECT_EQ(Ask({0x40, 0x00, 0x60, 0x01}),
            (std::array<uint8_t, 8>{0x43, 0x00, 0x60, 0x01, 0x00, 0x00, 0x80, 0x3F}));
  // Size not indicated (0x22): the server takes what the object holds.
  EXPECT_EQ(Ask({0x22, 0x00, 0x60, 0x06, 0x07, 0xAA, 0xBB, 0xCC})[0], 0x60);
  // Without a size, the server stores as many bytes as the u8 object holds, so only 0x07 lands and
  // AA BB CC are ignored.
  EXPECT_EQ(Node.Dictionary().GetNumber(0x6000, 6), 7.0);
}

TEST_F(RigSdoServer, SegmentedUploadOfTheDeviceName) {
  const std::string name = "Veltrane ORVX II Module";
  // 0x41 starts a segmented upload with the size indicated; byte 4 holds the name's length.
  EXPECT_EQ(Ask({0x40, 0x08, 0x10, 0x00}),
            (std::array<uint8_t, 8>{0x41, 0x08, 0x10, 0x00, static_cast<uint8_t>(name.size())}));
  std::string got;
  for (uint8_t toggle = 0;; toggle ^= 1) {
    // Bit 4 of each segment request must alternate; in the reply, bits 3–1 count the unused bytes
    // and bit 0 marks the last segment, so the 23-byte name arrives as 7 + 7 + 7 + 2.
    const auto seg = Ask({static_cast<uint8_t>(0x60 | (toggle << 4))});
    ASSERT_EQ(seg[0] & 0x10, toggle << 4);
    const size_t n = 7 - ((seg[0] >> 1) & 7);
    got.append(seg.begin() + 1, seg.begin() + 1 + static_cast<long>(n));
    if (seg[0] & 1) break;
    // This bounds the loop if the server never sets the last-segment bit.
    ASSERT_LT(got.size(), name.size());
  }
  EXPECT_EQ(got, name);
}

TEST_F(RigSdoServer, SegmentedDownloadStoresOnlyWhenComplete) {
  const std::vector<uint8_t> name = {'P', 'T', '1', '0', '0', '0', '-', 'A', 'B', 0, 0, 0, 0, 0, 0, 0};
  // 0x21 starts a segmented download with the 16-byte size in bytes 4–7.
  EXPECT_EQ(Ask({0x21, 0x00, 0x68, 0x05, 16, 0, 0, 0})[0], 0x60);
  EXPECT_EQ(Ask({0x00, 'P', 'T', '1', '0', '0', '0', '-'})[0], 0x20);
  EXPECT_EQ(Node.Dictionary().GetBytes(0x6800, 5), std::vector<uint8_t>(16, 0)) << "nothing stored yet";
  // A segment with toggle 1 is confirmed with 0x30; the 7 + 7 + 2 bytes make up the announced 16.
  EXPECT_EQ(Ask({0x10, 'A', 'B', 0, 0, 0, 0, 0})[0], 0x30);
  EXPECT_EQ(Ask({0x0B, 0, 0})[0], 0x20);  // last segment: 2 bytes (n = 5), c = 1
  // Reading the name back through an upload confirms the stored bytes, including the zero padding.
  EXPECT_EQ(Client.Upload(0x6800, 5).Data, name);
}

TEST_F(RigSdoServer, RefusesWithTheCiaAbortCodes) {
  struct TCase {
    const char* What;
    std::vector<uint8_t> Request;
    std::array<uint8_t, 8> Answer;
  };
  const TCase cases[] = {
      {"object that does not exist", {0x40, 0x34, 0x12, 0x00}, AbortFrame(0x1234, 0, rig_abort::kNoObject)},
      {"subindex that does not exist",
       {0x40, 0x00, 0x60, 0x63},
       AbortFrame(0x6000, 0x63, rig_abort::kNoSubindex)},
      {"write of a read-only object",
       {0x2F, 0x03, 0x20, 0x00, 0x05},
       AbortFrame(0x2003, 0, rig_abort::kReadOnly)},
      {"read of the reset command", {0x40, 0xFF, 0x5F, 0x01}, AbortFrame(0x5FFF, 1, rig_abort::kWriteOnly)},
      {"4 bytes into a u8",
       {0x23, 0x00, 0x60, 0x06, 1, 2, 3, 4},
       AbortFrame(0x6000, 6, rig_abort::kLengthTooHigh)},
      {"1 byte into a r32", {0x2F, 0x00, 0x60, 0x01, 1}, AbortFrame(0x6000, 1, rig_abort::kLengthTooLow)},
      {"17 bytes into a 16-byte name",
       {0x21, 0x00, 0x68, 0x05, 17, 0, 0, 0},
       AbortFrame(0x6800, 5, rig_abort::kLengthTooHigh)},
      {"block upload", {0xA0, 0x08, 0x10, 0x00}, AbortFrame(0x1008, 0, rig_abort::kCommandSpecifier)},
      {"segment without a transfer", {0x60}, AbortFrame(0, 0, rig_abort::kCommandSpecifier)},
      {"wrong reset key",
       {0x23, 0xFF, 0x5F, 0x01, 1, 2, 3, 4},
       AbortFrame(0x5FFF, 1, rig_abort::kInvalidValue)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(Ask(c.Request), c.Answer);
  }
}

TEST_F(RigSdoServer, ToggleErrorAndClientAbortEndTheTransfer) {
  ASSERT_EQ(Ask({0x40, 0x08, 0x10, 0x00})[0], 0x41);
  // After a toggle error the server drops the transfer, so a later segment request finds no
  // transfer and is refused.
  EXPECT_EQ(Ask({0x70}), AbortFrame(0x1008, 0, rig_abort::kToggleBit)) << "first segment must have toggle 0";
  EXPECT_EQ(Ask({0x60})[0], 0x80) << "the transfer is over";

  ASSERT_EQ(Ask({0x40, 0x08, 0x10, 0x00})[0], 0x41);
  // A client abort (0x80) gets no reply, and it also ends the open transfer.
  EXPECT_TRUE(Client.Request({0x80, 0x08, 0x10, 0x00, 0, 0, 0x04, 0x05}).empty()) << "no answer to an abort";
  EXPECT_EQ(Ask({0x60})[0], 0x80);
}

TEST_F(RigSdoServer, SegmentedDownloadOfTheWrongLengthStoresNothing) {
  ASSERT_EQ(Ask({0x21, 0x01, 0x60, 0x06, 12, 0, 0, 0})[0], 0x60);  // 12 bytes announced for 44
  EXPECT_EQ(Ask({0x00, 1, 2, 3, 4, 5, 6, 7})[0], 0x20);
  // 0x13 means toggle 1, one unused byte and the last segment: 7 + 6 = 13 bytes against the 12
  // announced, so the server aborts.
  EXPECT_EQ(Ask({0x13, 8, 9, 10, 11, 12, 13, 14}), AbortFrame(0x6001, 6, rig_abort::kLengthTooHigh));
  // The object keeps its 44 zero bytes, because nothing is stored before a complete, correctly
  // sized transfer.
  EXPECT_EQ(Node.Dictionary().GetBytes(0x6001, 6), std::vector<uint8_t>(44, 0));
}
