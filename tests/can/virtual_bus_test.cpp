/*
 * Tests the in-process virtual CAN bus. Ports opened on buses of the same name receive what the
 * other ports send, in send order and stamped no later than their own clock, but never their own
 * frames. Buses are found by name, so each test uses its own name to stay apart from the rest.
 * Closing a port wakes its blocked reader, and the port then refuses sends and receives. A port
 * that stops reading loses frames and gets one error frame, and an overlong DLC arrives as 8.
 * OpenCanChannel turns "virtual:name" into a port of that bus and refuses bad specs with a
 * message.
 */
#include "can/channel/virtual_bus.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

// Only Data[0] is set; the other bytes keep TCanFrame's defaults.
TCanFrame Frame(uint32_t id, uint8_t dlc, uint8_t first = 0) {
  TCanFrame f;
  f.Id = id;
  f.Dlc = dlc;
  f.Data[0] = first;
  return f;
}

TEST(VirtualBus, DeliversToEveryOtherPortInOrderButNotBackToSender) {
  auto bus = TVirtualBus::Named("vb-order");
  auto a = bus->OpenPort();
  auto b = bus->OpenPort();
  auto c = bus->OpenPort();
  // b and c must each get a's five frames in order, while a gets only b's frame.
  for (uint8_t i = 0; i < 5; ++i) ASSERT_TRUE(a->Send(Frame(0x180 + i, 1, i)));
  ASSERT_TRUE(b->Send(Frame(0x701, 1, 0x7F)));

  for (auto* port : {b.get(), c.get()}) {
    for (uint8_t i = 0; i < 5; ++i) {
      TCanFrame got;
      ASSERT_EQ(port->Receive(got, 100), 1);
      EXPECT_EQ(got.Id, 0x180U + i);
      EXPECT_EQ(got.Data[0], i);
      EXPECT_LE(got.TimeStamp, port->Now());
    }
  }
  TCanFrame got;
  ASSERT_EQ(a->Receive(got, 100), 1);
  EXPECT_EQ(got.Id, 0x701U) << "the sender gets only the other port's frame";
  // With a time-out of 0, Receive returns 0 at once when nothing is queued.
  EXPECT_EQ(a->Receive(got, 0), 0);
  EXPECT_EQ(b->Receive(got, 0), 0);
}

TEST(VirtualBus, SameNameIsSameBusOtherNameIsolated) {
  auto a = TVirtualBus::Named("vb-same")->OpenPort();
  auto b = TVirtualBus::Named("vb-same")->OpenPort();
  auto other = TVirtualBus::Named("vb-other")->OpenPort();
  ASSERT_TRUE(a->Send(Frame(0x123, 2)));
  TCanFrame got;
  EXPECT_EQ(b->Receive(got, 100), 1);
  EXPECT_EQ(other->Receive(got, 0), 0);
}

TEST(VirtualBus, CloseWakesBlockedReceiverAndRefusesSends) {
  auto bus = TVirtualBus::Named("vb-close");
  auto a = bus->OpenPort();
  auto b = bus->OpenPort();
  auto blocked = std::async(std::launch::async, [&] {
    TCanFrame got;
    // A time-out of 1e9 would block for good unless Close wakes it, which makes Receive return -1.
    return b->Receive(got, 1e9);
  });
  b->Close();
  EXPECT_EQ(blocked.get(), -1);
  EXPECT_FALSE(b->Send(Frame(0x100, 0)));
  EXPECT_TRUE(a->Send(Frame(0x100, 0))) << "other ports keep working";
  TCanFrame got;
  EXPECT_EQ(b->Receive(got, 0), -1);
}

TEST(VirtualBus, ReaderThatStopsReadingLosesFramesNotMemoryAndSeesOverrun) {
  auto bus = TVirtualBus::Named("vb-overrun");
  auto a = bus->OpenPort();
  auto b = bus->OpenPort();
  // 20000 unread frames overrun b's queue: b keeps some frames, loses the rest and sees exactly
  // one error frame.
  for (int i = 0; i < 20000; ++i) ASSERT_TRUE(a->Send(Frame(0x200, 8)));
  int frames = 0;
  int errors = 0;
  TCanFrame got;
  while (b->Receive(got, 0) == 1) {
    (got.Error ? errors : frames)++;
  }
  EXPECT_LT(frames, 20000);
  EXPECT_GT(frames, 0);
  EXPECT_EQ(errors, 1);
}

TEST(VirtualBus, OverlongDlcIsClippedToEight) {
  auto bus = TVirtualBus::Named("vb-dlc");
  auto a = bus->OpenPort();
  auto b = bus->OpenPort();
  ASSERT_TRUE(a->Send(Frame(0x300, 15)));
  TCanFrame got;
  ASSERT_EQ(b->Receive(got, 100), 1);
  EXPECT_EQ(got.Dlc, 8);
}

TEST(OpenCanChannel, RefusesMalformedOrUnknownSpecsWithAReason) {
  for (const char* address : {"", "virtual", "virtual:", "socketcan:", "serial:ttyS0",
                              "socketcan:no-such-if0", "socketcan:name-much-too-long-for-linux"}) {
    std::string error;
    EXPECT_EQ(OpenCanChannel(address, &error), nullptr) << address;
    EXPECT_FALSE(error.empty()) << address;
  }
}

TEST(OpenCanChannel, VirtualSpecOpensAPortOfThatBus) {
  std::string error;
  auto a = OpenCanChannel("virtual:vb-open", &error);
  ASSERT_NE(a, nullptr) << error;
  auto b = TVirtualBus::Named("vb-open")->OpenPort();
  ASSERT_TRUE(a->Send(Frame(0x77, 0)));
  TCanFrame got;
  EXPECT_EQ(b->Receive(got, 100), 1);
  EXPECT_EQ(got.Id, 0x77U);
}

}  // namespace
