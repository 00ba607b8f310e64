// The rig serving the in-process virtual bus: which nodes boot where, and start/stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "can/channel/virtual_bus.h"
#include "can/rig/in_process_rig.h"
#include "can/rig/rig.h"

namespace {

std::string NewBus() {
  static std::atomic<int> counter{0};
  return "rig-bus-" + std::to_string(++counter);
}

// Boot-up messages (0x700 + node, one byte 0) seen on `port` until it stays quiet for 200 ms.
std::set<int> BootedNodes(ICanChannel& port) {
  std::set<int> nodes;
  TCanFrame frame;
  while (port.Receive(frame, 200) == 1) {
    if (frame.Id > 0x700 && frame.Id < 0x780 && frame.Dlc == 1 && frame.Data[0] == 0) {
      nodes.insert(static_cast<int>(frame.Id - 0x700));
    }
  }
  return nodes;
}

}  // namespace

TEST(RigOnBus, ModulesBootAtTheirNodesPerVariant) {
  struct TCase {
    const char* What;
    TRigOptions Options;
    std::set<int> Nodes;
  };
  TRigOptions nimb;
  nimb.Nimb = true;
  TRigOptions moved;
  moved.MotorNode = 11;
  moved.Oven = false;
  TRigOptions clash;
  clash.OvenNode = 10;  // the motor keeps node 10
  const TCase cases[] = {{"ORVX II", {}, {2, 3, 10, 12, 22}},
                         {"NIMB", nimb, {2, 3, 12, 29}},
                         {"moved motor, no oven", moved, {2, 3, 11, 22}},
                         {"two modules on one node", clash, {2, 3, 10, 22}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string bus = NewBus();
    auto listener = TVirtualBus::Named(bus)->OpenPort();
    TRig rig(c.Options);
    ASSERT_TRUE(rig.Start(TVirtualBus::Named(bus)->OpenPort()));
    EXPECT_EQ(BootedNodes(*listener), c.Nodes);
    const auto ids = rig.NodeIds();
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), c.Nodes);
  }
}

TEST(RigOnBus, AnswersUntilStoppedAndCanStartAgain) {
  const std::string bus = NewBus();
  auto client = TVirtualBus::Named(bus)->OpenPort();
  TRig rig;
  EXPECT_FALSE(rig.Start(nullptr));
  ASSERT_TRUE(rig.Start(TVirtualBus::Named(bus)->OpenPort()));
  EXPECT_FALSE(rig.Start(TVirtualBus::Named(bus)->OpenPort())) << "already running";
  BootedNodes(*client);

  TCanFrame request;
  request.Id = 0x600 + 3;
  request.Dlc = 8;
  request.Data = {0x40, 0x55, 0x60, 0x01, 0, 0, 0, 0};
  // A running rig answers however late a loaded machine lets it; a stopped one has no thread left to
  // answer, so a short look is enough to see that nothing comes.
  const auto answered = [&](double waitMs) {
    client->Send(request);
    TCanFrame frame;
    while (client->Receive(frame, waitMs) == 1) {
      if (frame.Id == 0x583) return true;
    }
    return false;
  };
  EXPECT_TRUE(answered(30'000));
  rig.Stop();
  EXPECT_FALSE(rig.Running());
  EXPECT_FALSE(answered(300));
  ASSERT_TRUE(rig.Start(TVirtualBus::Named(bus)->OpenPort()));
  EXPECT_TRUE(answered(30'000));
}

TEST(RigOnBus, ADelayedAnswerComesAfterAPromptOne) {
  const std::string bus = NewBus();
  auto client = TVirtualBus::Named(bus)->OpenPort();
  TRig rig;
  ASSERT_TRUE(rig.Start(TVirtualBus::Named(bus)->OpenPort()));
  BootedNodes(*client);
  // The delay is far longer than the rig can take between the two requests, however loaded the
  // machine.
  ASSERT_TRUE(rig.SetResponseDelay(22, 3000));
  for (const uint32_t node : {22u, 10u}) {
    TCanFrame request;
    request.Id = 0x600 + node;
    request.Dlc = 8;
    request.Data = {0x40, 0x00, 0x20, 0x00, 0, 0, 0, 0};
    ASSERT_TRUE(client->Send(request));
  }
  std::vector<uint32_t> order;
  TCanFrame frame;
  while (order.size() < 2 && client->Receive(frame, 60'000) == 1) order.push_back(frame.Id);
  EXPECT_EQ(order, (std::vector<uint32_t>{0x58A, 0x596}));
}

// The library's rig: one per process, on the bus it was first started on.
TEST(RigInProcess, ServesOneBusAndRefusesASecond) {
  const std::string first = NewBus();
  const std::string second = NewBus();
  auto client = TVirtualBus::Named(first)->OpenPort();
  ASSERT_TRUE(StartInProcessRig(first));
  EXPECT_TRUE(StartInProcessRig(first)) << "already serving that bus";
  EXPECT_FALSE(StartInProcessRig(second)) << "no modules would answer there";
  EXPECT_EQ(BootedNodes(*client), (std::set<int>{2, 3, 10, 12, 22}));
  StopInProcessRig();
  auto other = TVirtualBus::Named(second)->OpenPort();
  ASSERT_TRUE(StartInProcessRig(second)) << "free again once stopped";
  EXPECT_EQ(BootedNodes(*other), (std::set<int>{2, 3, 10, 12, 22}));
  StopInProcessRig();
}
