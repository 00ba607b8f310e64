/*
 * Checks the master's SDO client against a TTestNode: expedited and segmented transfers, aborts
 * from the node, protocol faults and the abort code the master sends for each, argument checks,
 * one-at-a-time access from several threads, and time-outs. Read and Write wrap ReadSdo and
 * WriteSdo, putting sentinel values in length and abort so each test sees what the master wrote.
 * Scripted responders replace the node's built-in server to produce bad or missing answers. The
 * node still records every frame, so NodeSawAbort can find the master's abort. SdoTimeout reuses
 * the fixture with a 30 ms timeout.
 */
#include <gtest/gtest.h>

#include <future>

#include "can/channel/can_clock.h"
#include "can/channel/virtual_bus.h"
#include "can/master/can_master.h"
#include "test_node.h"

namespace {

constexpr uint8_t kSdoNode = 5;

// A master and one scripted node on a bus of their own.
class SdoClient : public ::testing::Test {
 protected:
  // The bus name includes both suite and test name, so SdoClient and SdoTimeout never share a bus
  // even for equal test names.
  explicit SdoClient(double timeoutMs = 2000.0) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Bus = std::string("sdo-") + info->test_suite_name() + "-" + info->name();
    Node = std::make_unique<TTestNode>(Bus, kSdoNode);
    TCanMasterConfig config;
    config.SdoTimeoutMs = timeoutMs;
    Master = std::make_unique<TCanMaster>(TVirtualBus::Named(Bus)->OpenPort(), config);
    EXPECT_EQ(Master->Start(), VX_OK);
  }

  uint16_t Read(uint16_t index, uint8_t sub, std::vector<uint8_t>* out, uint32_t* abort) {
    uint8_t buffer[VX_SDO_MAX_DATA];
    // Sentinels the master must overwrite: after a failed read, length has to be 0.
    uint32_t length = 12345;
    *abort = 0x08000022;
    const uint16_t status = Master->ReadSdo(kSdoNode, 1, index, sub, &length, buffer, abort);
    // Length is clamped to the buffer size before copying.
    out->assign(buffer, buffer + std::min<uint32_t>(length, VX_SDO_MAX_DATA));
    if (status != VX_OK) {
      EXPECT_EQ(length, 0U) << "a failed read reports no data";
    }
    return status;
  }

  uint16_t Write(uint16_t index, uint8_t sub, const std::vector<uint8_t>& bytes, uint32_t* abort) {
    *abort = 0x08000022;
    return Master->WriteSdo(kSdoNode, 1, index, sub, static_cast<uint32_t>(bytes.size()), bytes.data(),
                            abort);
  }

  // True once the node has seen the master abort the transfer with `code`.
  bool NodeSawAbort(uint32_t code) {
    return Node->WaitFor([&](const TCanFrame& f) {
      // Bytes 4 to 7 hold the abort code little-endian; command byte 0x80 on 0x600 + node is an
      // abort sent by the master.
      const uint32_t c =
          f.Data[4] | (f.Data[5] << 8) | (f.Data[6] << 16) | (static_cast<uint32_t>(f.Data[7]) << 24);
      return f.Id == 0x600U + kSdoNode && f.Data[0] == 0x80 && c == code;
    });
  }

  std::string Bus;
  std::unique_ptr<TTestNode> Node;
  std::unique_ptr<TCanMaster> Master;
};

// Expedited (1..4 bytes) and segmented (0, 5..255 bytes) transfers, both directions.
TEST_F(SdoClient, UploadsAndDownloadsEveryLengthClass) {
  // 1 to 4 bytes go expedited; 7 and 14 fill exactly one and two 7-byte segments, while 8 and 15
  // each need one more.
  for (size_t length : {1, 2, 4, 5, 7, 8, 14, 15, 100, 255}) {
    SCOPED_TRACE(length);
    const auto value = Bytes(length, static_cast<uint8_t>(length));
    uint32_t abort = 0;
    ASSERT_EQ(Write(0x2100, 3, value, &abort), VX_OK);
    EXPECT_EQ(Node->Object(0x2100, 3), value);
    std::vector<uint8_t> back;
    ASSERT_EQ(Read(0x2100, 3, &back, &abort), VX_OK);
    EXPECT_EQ(back, value);
  }
  uint32_t abort = 0;
  ASSERT_EQ(Write(0x2101, 0, {}, &abort), VX_OK) << "an empty object goes segmented";
  EXPECT_TRUE(Node->Object(0x2101, 0).empty());
}

TEST_F(SdoClient, AbortFromNodeGivesItsCodeAndBusyHasItsOwnStatus) {
  struct TCase {
    uint32_t Code;
    uint16_t Status;
    uint32_t Reported;
  };
  // Code 0x08000022 gets its own status, VX_BUSY; a zero code is still a failure and is reported
  // as 0x08000000.
  for (const TCase c :
       {TCase{0x06020000, VX_ERR_SDO_ABORT, 0x06020000}, TCase{0x06090011, VX_ERR_SDO_ABORT, 0x06090011},
        TCase{0x08000022, VX_BUSY, 0x08000022},
        TCase{0, VX_ERR_SDO_ABORT, 0x08000000}}) {  // no reason given: still a failure
    // Answers every request with an abort carrying the case's code, echoing the index and subindex
    // bytes.
    Node->SetResponder([&](const TSdoFrameData& r) {
      return std::vector<TSdoFrameData>{
          Frame8({0x80, r[1], r[2], r[3], static_cast<uint8_t>(c.Code), static_cast<uint8_t>(c.Code >> 8),
                  static_cast<uint8_t>(c.Code >> 16), static_cast<uint8_t>(c.Code >> 24)})};
    });
    std::vector<uint8_t> out;
    uint32_t abort = 0;
    EXPECT_EQ(Read(0x2003, 0, &out, &abort), c.Status);
    EXPECT_EQ(abort, c.Reported);
    EXPECT_EQ(Write(0x2003, 0, {1}, &abort), c.Status);
    EXPECT_EQ(abort, c.Reported);
  }
}

TEST_F(SdoClient, MissingObjectOfTheWellBehavedNodeIsAnAbort) {
  std::vector<uint8_t> out;
  uint32_t abort = 0;
  // The built-in server answers an unknown object with 0x06020000, which comes back as the abort
  // code.
  EXPECT_EQ(Read(0x4321, 9, &out, &abort), VX_ERR_SDO_ABORT);
  EXPECT_EQ(abort, 0x06020000U);
}

// Answers that break the protocol end the transfer at once with our abort, sent to the node too.
TEST_F(SdoClient, ProtocolFaultsAbortWithTheRightCode) {
  struct TCase {
    const char* What;
    TTestNode::TResponder Responder;
    uint32_t Code;
  };
  const std::vector<TCase> cases = {
      {"wrong toggle in the first upload segment",
       [](const TSdoFrameData& r) -> std::vector<TSdoFrameData> {
         // The initiate announces 20 bytes, but the first segment has toggle bit 0x10 set where 0
         // is due.
         if (r[0] == 0x40) return {Frame8({0x41, r[1], r[2], r[3], 20, 0, 0, 0})};
         return {Frame8({0x10, 1, 2, 3, 4, 5, 6, 7})};
       },
       0x05030000},
      {"download answered as an upload",
       [](const TSdoFrameData& r) -> std::vector<TSdoFrameData> {
         // 0x43 is an expedited upload answer, which does not fit a download initiate.
         return {Frame8({0x43, r[1], r[2], r[3], 1})};
       },
       0x05040001},
      {"more segments than the announced size",
       [](const TSdoFrameData& r) -> std::vector<TSdoFrameData> {
         // Three bytes are announced, but the segment carries seven and has no end bit.
         if (r[0] == 0x40) return {Frame8({0x41, r[1], r[2], r[3], 3, 0, 0, 0})};
         return {Frame8({static_cast<uint8_t>(r[0] & 0x10), 1, 2, 3, 4, 5, 6, 7})};
       },
       0x06070010},
      {"object longer than the 255-byte buffer",
       [](const TSdoFrameData& r) -> std::vector<TSdoFrameData> {
         // Bytes 4 and 5 announce 0x0100 = 256 bytes, one more than the 255-byte buffer holds.
         return {Frame8({0x41, r[1], r[2], r[3], 0x00, 0x01, 0, 0})};
       },
       0x05040005},
      {"upload segments that carry nothing and never end",
       [](const TSdoFrameData& r) -> std::vector<TSdoFrameData> {
         if (r[0] == 0x40) return {Frame8({0x40, r[1], r[2], r[3]})};
         // No size is announced; 0x0E puts 7 in bits 1 to 3, so each segment carries 7 - 7 = 0
         // bytes and never sets the end bit.
         return {Frame8({static_cast<uint8_t>((r[0] & 0x10) | 0x0E), 0, 0, 0, 0, 0, 0, 0})};
       },
       0x06070010},
      {"endless unsized upload",
       [](const TSdoFrameData& r) -> std::vector<TSdoFrameData> {
         if (r[0] == 0x40) return {Frame8({0x40, r[1], r[2], r[3]})};
         // Never-ending 7-byte segments pass 255 bytes on the 37th segment, since 36 × 7 = 252.
         return {Frame8({static_cast<uint8_t>(r[0] & 0x10), 1, 2, 3, 4, 5, 6, 7})};
       },
       0x05040005},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Node->SetResponder(c.Responder);
    std::vector<uint8_t> out;
    uint32_t abort = 0;
    // Only the case named as a download writes; all others read.
    const uint16_t status = std::string(c.What).find("download") != std::string::npos
                                ? Write(0x2200, 1, {9}, &abort)
                                : Read(0x2200, 1, &out, &abort);
    EXPECT_EQ(status, VX_ERR_PROTOCOL) << std::hex << abort;
    EXPECT_EQ(abort, c.Code);
    // Run hands aborts to Serve rather than the responder, so the master's abort also returns the
    // node's server to idle.
    EXPECT_TRUE(NodeSawAbort(c.Code));
  }
  // An empty responder brings back the built-in server; a 9-byte segmented write then shows the
  // faults left no state behind in the master.
  Node->SetResponder({});
  uint32_t abort = 0;
  EXPECT_EQ(Write(0x2200, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, &abort), VX_OK)
      << "the next transfer is clean " << std::hex << abort;
}

TEST_F(SdoClient, ConcurrentTransfersToOneNodeRunOneAtATime) {
  // Each subindex holds 40 different bytes, so a read answered with another subindex's data is
  // caught.
  for (uint8_t sub = 0; sub < 4; ++sub) Node->SetObject(0x2300, sub, Bytes(40, sub));
  std::vector<std::future<bool>> readers;
  for (uint8_t sub = 0; sub < 4; ++sub) {
    // Four threads each read their subindex 20 times; the node's server keeps a single transfer
    // state, so interleaved segmented uploads would fail or return wrong data.
    readers.push_back(std::async(std::launch::async, [this, sub] {
      for (int i = 0; i < 20; ++i) {
        std::vector<uint8_t> out;
        uint32_t abort = 0;
        if (Read(0x2300, sub, &out, &abort) != VX_OK || out != Bytes(40, sub)) return false;
      }
      return true;
    }));
  }
  for (auto& r : readers) EXPECT_TRUE(r.get());
}

TEST_F(SdoClient, BadArgumentsAreRefusedWithoutTraffic) {
  uint8_t buffer[VX_SDO_MAX_DATA];
  uint32_t length = 0, abort = 0;
  const std::vector<uint8_t> big(256, 1);
  // Node 0 and 128, a 2 as the second argument, null length or abort pointers, 256 data bytes and
  // null data with a non-zero length are each refused, and no frame reaches the node.
  EXPECT_EQ(Master->ReadSdo(0, 1, 0x1000, 0, &length, buffer, &abort), VX_ERR_ARGUMENT);
  EXPECT_EQ(Master->ReadSdo(128, 1, 0x1000, 0, &length, buffer, &abort), VX_ERR_ARGUMENT);
  EXPECT_EQ(Master->ReadSdo(kSdoNode, 2, 0x1000, 0, &length, buffer, &abort), VX_ERR_ARGUMENT);
  EXPECT_EQ(Master->ReadSdo(kSdoNode, 1, 0x1000, 0, nullptr, buffer, &abort), VX_ERR_ARGUMENT);
  EXPECT_EQ(Master->ReadSdo(kSdoNode, 1, 0x1000, 0, &length, buffer, nullptr), VX_ERR_ARGUMENT);
  EXPECT_EQ(Master->WriteSdo(kSdoNode, 1, 0x2000, 0, 256, big.data(), &abort), VX_ERR_ARGUMENT);
  EXPECT_EQ(Master->WriteSdo(kSdoNode, 1, 0x2000, 0, 4, nullptr, &abort), VX_ERR_ARGUMENT);
  EXPECT_TRUE(Node->Received().empty());
}

// Time-outs: the node stays silent, or stops in the middle.
class SdoTimeout : public SdoClient {
 protected:
  // 30 ms keeps the time-out cases quick.
  SdoTimeout() : SdoClient(30.0) {}
};

TEST_F(SdoTimeout, SilentOrStalledNodeTimesOutWithTheTimeoutCode) {
  struct TCase {
    const char* What;
    TTestNode::TResponder Responder;
    bool Upload;
  };
  // The counter sits in a shared_ptr, so every copy of the lambda, in this vector and in the node,
  // counts the same segments.
  const std::vector<TCase> cases = {
      {"silent", [](const TSdoFrameData&) { return std::vector<TSdoFrameData>{}; }, true},
      {"upload stops after two segments",
       [n = std::make_shared<int>(0)](const TSdoFrameData& r) -> std::vector<TSdoFrameData> {
         // 50 announced bytes need eight segments (7 × 7 = 49); after two the node goes quiet.
         if (r[0] == 0x40) return {Frame8({0x41, r[1], r[2], r[3], 50, 0, 0, 0})};
         if (++*n > 2) return {};
         return {Frame8({static_cast<uint8_t>(r[0] & 0x10), 1, 2, 3, 4, 5, 6, 7})};
       },
       true},
      {"download stops after the initiate", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.Responder) {
      Node->SetResponder(c.Responder);
    } else {
      // The initiate (command 1) is acknowledged with 0x60, and the segments that follow get no
      // answer.
      Node->SetResponder([](const TSdoFrameData& r) -> std::vector<TSdoFrameData> {
        if ((r[0] >> 5) == 1) return {Frame8({0x60, r[1], r[2], r[3]})};
        return {};
      });
    }
    std::vector<uint8_t> out;
    uint32_t abort = 0;
    // Thirty bytes force a segmented download, so the stall comes after the initiate.
    const uint16_t status = c.Upload ? Read(0x2400, 0, &out, &abort) : Write(0x2400, 0, Bytes(30), &abort);
    EXPECT_EQ(status, VX_ERR_SDO_TIMEOUT);
    // On time-out the master reports 0x05040000 and sends the same code to the node.
    EXPECT_EQ(abort, 0x05040000U);
    EXPECT_TRUE(NodeSawAbort(0x05040000));
  }
}

TEST_F(SdoTimeout, WrongIndexAnswerIsNotTakenAndEndsInTimeout) {
  Node->SetResponder([](const TSdoFrameData& r) {
    // 0x4F is an expedited one-byte answer (0x43 | 3 << 2) whose index low byte is off by one, so
    // the master ignores it and waits out the 30 ms.
    return std::vector<TSdoFrameData>{Frame8({0x4F, static_cast<uint8_t>(r[1] + 1), r[2], r[3], 0xAA})};
  });
  std::vector<uint8_t> out;
  uint32_t abort = 0;
  EXPECT_EQ(Read(0x2500, 0, &out, &abort), VX_ERR_SDO_TIMEOUT);
  EXPECT_EQ(abort, 0x05040000U);
  // The same, with the subindex off by one.
  Node->SetResponder([](const TSdoFrameData& r) {
    return std::vector<TSdoFrameData>{
        Frame8({0x4F, r[1], static_cast<uint8_t>(r[2]), static_cast<uint8_t>(r[3] + 1), 1})};
  });
  EXPECT_EQ(Read(0x2500, 0, &out, &abort), VX_ERR_SDO_TIMEOUT) << "wrong subindex";
}

TEST_F(SdoTimeout, LateAnswerOfAnEarlierTransferNeverLandsInTheNextOne) {
  Node->SetObject(0x2600, 0, {0x11});
  // A silent responder makes the first read time out with its request left unanswered.
  Node->SetResponder([](const TSdoFrameData&) { return std::vector<TSdoFrameData>{}; });
  std::vector<uint8_t> out;
  uint32_t abort = 0;
  ASSERT_EQ(Read(0x2600, 0, &out, &abort), VX_ERR_SDO_TIMEOUT);
  // The node wakes up and answers the old request between transfers (the emergency behind it
  // shows when the master has handled it) ...
  Node->Send(0x580 + kSdoNode, {0x4F, 0x00, 0x26, 0x00, 0x99, 0, 0, 0});
  Node->Send(0x80 + kSdoNode, {0x00, 0xFF, 0, 0, 0, 0, 0, 0});
  TEmergencyItem emergency;
  // Polls for up to about 5 s.
  for (int i = 0; i < 5000 && Master->GetEmergency(emergency) != VX_OK; ++i) CanSleepMs(1);
  ASSERT_EQ(emergency.ErrorCode, 0xFF00);
  // ... and a short frame and a stray abort for another object arrive during the next one.
  Master->SetSdoTimeout(2000.0);
  Node->SetResponder([&](const TSdoFrameData& r) {
    // Before the real answer, the responder sends a frame of only three bytes and an abort for
    // object 0x1234; both have to be ignored.
    Node->Send(0x580 + kSdoNode, {0x4F, r[1], r[2]});
    Node->Send(0x580 + kSdoNode, {0x80, 0x34, 0x12, 0, 0, 0, 0x02, 0x06});
    // Run calls the responder without holding the node's lock, so Serve can be called from here.
    return Node->Serve(r);
  });
  ASSERT_EQ(Read(0x2600, 0, &out, &abort), VX_OK);
  EXPECT_EQ(out, std::vector<uint8_t>{0x11});
}

}  // namespace
