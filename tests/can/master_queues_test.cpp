/*
 * Drives a TCanMaster against a TTestNode on a per-test virtual bus and checks what the master's
 * receive queues deliver: PDOs, emergencies, sync items and events. It also covers queue limits
 * and overrun reporting, the NMT and PDO frames the master sends, and its behaviour around
 * bus-off. Tests push frames from the node, then poll the queues with Eventually or WaitEvent. An
 * emergency sent after other frames often serves as a marker: once it is queued, the frames before
 * it have been handled. The second fixture installs callbacks that drain the queues on the library
 * thread through the global gProbe.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "can/channel/can_clock.h"
#include "can/channel/virtual_bus.h"
#include "can/master/can_master.h"
#include "test_node.h"

namespace {

constexpr uint8_t kNode = 7;

// Polls until `ready` holds (bounded far above what a loaded machine needs; the bound is only reached
// when a test fails).
template <class Pred>
bool Eventually(Pred ready) {
  // 30,000 polls of about 1 ms each bound the wait at roughly 30 seconds; the check after the loop
  // gives the predicate one last chance at the deadline.
  for (int i = 0; i < 30'000; ++i) {
    if (ready()) return true;
    CanSleepMs(1);
  }
  return ready();
}

class MasterQueues : public ::testing::Test {
 protected:
  MasterQueues() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The bus is named after the test, so each test gets its own virtual bus and no frames from
    // another test reach this master.
    Bus = std::string("mq-") + info->name();
    Node = std::make_unique<TTestNode>(Bus, kNode);
  }

  void StartMaster(TCanMasterConfig config = {}) {
    // The SDO timeout is forced to 2000 ms whatever the caller passed; the caller's other
    // settings, such as queue limits, stay as given.
    config.SdoTimeoutMs = 2000.0;
    Master = std::make_unique<TCanMaster>(TVirtualBus::Named(Bus)->OpenPort(), config);
    ASSERT_EQ(Master->Start(), VX_OK);
  }

  // Every event now waiting (those WaitEvent drained but did not take first), oldest first.
  std::vector<TEventItem> Events() {
    // Events WaitEvent set aside come first, since they were taken from the master earlier than
    // anything still in its queue.
    std::vector<TEventItem> out(Kept.begin(), Kept.end());
    Kept.clear();
    TEventItem e;
    while (Master->GetEvent(e) == VX_OK) out.push_back(e);
    return out;
  }

  // Waits until an event of `kind` shows up and takes the oldest such one (kind 0 when none came).
  // Every other event it drained on the way stays for later calls, in order.
  TEventItem WaitEvent(uint8_t kind) {
    TEventItem found;
    Eventually([&] {
      TEventItem e;
      while (Master->GetEvent(e) == VX_OK) Kept.push_back(e);
      const auto it =
          std::find_if(Kept.begin(), Kept.end(), [kind](const TEventItem& k) { return k.Kind == kind; });
      if (it == Kept.end()) return false;
      found = *it;
      Kept.erase(it);
      return true;
    });
    return found;
  }

  // Events already taken from the master but not yet handed to the test, oldest first.
  std::deque<TEventItem> Kept;

  std::string Bus;
  std::unique_ptr<TTestNode> Node;
  std::unique_ptr<TCanMaster> Master;
};

TEST_F(MasterQueues, CreatedPdosQueueWithNodeNumberLengthDataAndTime) {
  StartMaster();
  ASSERT_EQ(Master->CreatePdo(kNode, 1, 8, 0x180 + kNode), VX_OK);
  ASSERT_EQ(Master->CreatePdo(kNode, 3, 4, 0x180 + kNode), VX_OK);
  TPdoItem item;
  EXPECT_EQ(Master->ReadPdo(item), VX_EMPTY);

  const double before = CanClockSeconds();
  Node->Send(0x400 + kNode, {9, 9, 9});                  // a PDO nobody created: ignored
  Node->Send(0x180 + kNode, {1, 2, 3, 4, 5, 6, 7, 8});   // PDO 1
  Node->Send(0x380 + kNode, {0xA, 0xB, 0xC, 0xD, 0xE});  // PDO 3, longer than created: kept
  // The ignored frame queues nothing, so the first item must be PDO 1: the queue keeps arrival
  // order.
  ASSERT_TRUE(Eventually([&] { return Master->ReadPdo(item) == VX_OK; }));
  EXPECT_EQ(item.Node, kNode);
  EXPECT_EQ(item.Pdo, 1);
  EXPECT_EQ(item.Length, 8);
  EXPECT_EQ(item.Data, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_GE(item.TimeStamp, before);
  EXPECT_LE(item.TimeStamp, CanClockSeconds()) << "same clock as the library's time stamp";
  ASSERT_TRUE(Eventually([&] { return Master->ReadPdo(item) == VX_OK; }));
  EXPECT_EQ(item.Pdo, 3);
  EXPECT_EQ(item.Length, 5);
  // Five bytes received set Length to 5 and leave the unused tail of Data at zero.
  EXPECT_EQ(item.Data, (std::array<uint8_t, 8>{0xA, 0xB, 0xC, 0xD, 0xE, 0, 0, 0}));
  EXPECT_EQ(Master->ReadPdo(item), VX_EMPTY);
}

TEST_F(MasterQueues, ShortPdoIsDroppedWithAnEventAndDeletedNodeLosesItsPdos) {
  StartMaster();
  ASSERT_EQ(Master->CreatePdo(kNode, 2, 8, 0x180 + kNode), VX_OK);
  Node->Send(0x280 + kNode, {1, 2, 3});
  // A 3-byte frame for PDO 2, which was created with length 8, is dropped; the event carries the
  // node, the PDO number and the received length in Detail1, Detail2 and Detail3.
  const TEventItem e = WaitEvent(VX_EVENT_PDO_LENGTH);
  EXPECT_EQ(e.Detail1, kNode);
  EXPECT_EQ(e.Detail2, 2);
  EXPECT_EQ(e.Detail3, 3);

  ASSERT_EQ(Master->DeleteNode(kNode), VX_OK);
  Node->Send(0x280 + kNode, {1, 2, 3, 4, 5, 6, 7, 8});
  Node->Send(0x80 + kNode, {0, 0xFF, 0});  // marker: once it is queued, the PDO was handled
  TEmergencyItem marker;
  ASSERT_TRUE(Eventually([&] { return Master->GetEmergency(marker) == VX_OK; }));
  TPdoItem item;
  // Because the emergency came after the PDO frame, an empty PDO queue here shows the PDO was
  // dropped rather than still on its way.
  EXPECT_EQ(Master->ReadPdo(item), VX_EMPTY);
}

TEST_F(MasterQueues, PdoArgumentsOutOfRangeAreRefused) {
  StartMaster();
  const uint8_t data[8] = {};
  // Node 0, PDO number 5, length 9 and a too-wide identifier are each refused; WritePdo refuses
  // PDO 0 and a null data pointer.
  EXPECT_EQ(Master->CreatePdo(0, 1, 8, 0x180), VX_ERR_ARGUMENT);
  EXPECT_EQ(Master->CreatePdo(kNode, 5, 8, 0x180 + kNode), VX_ERR_ARGUMENT);
  EXPECT_EQ(Master->CreatePdo(kNode, 1, 9, 0x180 + kNode), VX_ERR_ARGUMENT);
  EXPECT_EQ(Master->CreatePdo(kNode, 4, 8, 0x600), VX_ERR_ARGUMENT) << "COB identifier beyond 11 bits";
  EXPECT_EQ(Master->WritePdo(kNode, 0, data), VX_ERR_ARGUMENT);
  EXPECT_EQ(Master->WritePdo(kNode, 1, nullptr), VX_ERR_ARGUMENT);
}

TEST_F(MasterQueues, EmergenciesQueueWithTheirFieldsAndShortOnesAreDropped) {
  StartMaster();
  Node->Send(0x80 + kNode, {0x00});  // too short to carry code and register
  Node->Send(0x80 + kNode, {0x00, 0xFF, 0x11, 1, 2, 3, 4, 5});
  Node->Send(0x80 + kNode, {0x10, 0x82, 0x01});
  TEmergencyItem e;
  ASSERT_TRUE(Eventually([&] { return Master->GetEmergency(e) == VX_OK; }));
  EXPECT_EQ(e.Node, kNode);
  // ErrorCode is read little-endian from bytes 0 and 1: {0x00, 0xFF} gives 0xFF00 and {0x10, 0x82}
  // below gives 0x8210; byte 2 is Register and bytes 3 to 7 are Further.
  EXPECT_EQ(e.ErrorCode, 0xFF00);
  EXPECT_EQ(e.Register, 0x11);
  EXPECT_EQ(e.Further, (std::array<uint8_t, 5>{1, 2, 3, 4, 5}));
  ASSERT_TRUE(Eventually([&] { return Master->GetEmergency(e) == VX_OK; }));
  EXPECT_EQ(e.ErrorCode, 0x8210);
  // A 3-byte emergency still queues, with Further all zero.
  EXPECT_EQ(e.Further, (std::array<uint8_t, 5>{}));
  EXPECT_EQ(Master->GetEmergency(e), VX_EMPTY);
}

TEST_F(MasterQueues, NmtCommandsGoOutAsCanopenFrames) {
  StartMaster();
  struct TCase {
    uint16_t (TCanMaster::*Call)(uint8_t);
    uint8_t Node, Command;
  };
  for (const TCase c :
       {TCase{&TCanMaster::SetOperational, 0, 0x01}, TCase{&TCanMaster::SetOperational, 12, 0x01},
        TCase{&TCanMaster::SetPreOperational, 12, 0x80}, TCase{&TCanMaster::SetPreOperational, 0, 0x80}}) {
    // Each case calls through a member pointer; the expected frame has identifier 0, two bytes,
    // the command byte and the target node byte, node 0 included.
    ASSERT_EQ((Master.get()->*c.Call)(c.Node), VX_OK);
    EXPECT_TRUE(Node->WaitFor([&](const TCanFrame& f) {
      return f.Id == 0 && f.Dlc == 2 && f.Data[0] == c.Command && f.Data[1] == c.Node;
    })) << int(c.Command)
        << " " << int(c.Node);
  }
  // Node 128 is out of range and refused.
  EXPECT_EQ(Master->SetOperational(128), VX_ERR_ARGUMENT);
}

TEST_F(MasterQueues, WritePdoSendsTheNodesReceivePdo) {
  StartMaster();
  const uint8_t data[8] = {0, 0, 0, 0, 0, 0, 0, 42};
  // Node 15 is 0x0F, so PDO 1 goes out on 0x200 + 0x0F = 0x20F and PDO 2 on 0x30F, with the eight
  // data bytes unchanged.
  ASSERT_EQ(Master->WritePdo(15, 1, data), VX_OK);
  ASSERT_EQ(Master->WritePdo(15, 2, data), VX_OK);
  EXPECT_TRUE(
      Node->WaitFor([](const TCanFrame& f) { return f.Id == 0x20F && f.Dlc == 8 && f.Data[7] == 42; }));
  EXPECT_TRUE(Node->WaitFor([](const TCanFrame& f) { return f.Id == 0x30F; }));
}

TEST_F(MasterQueues, SyncFramesBecomeSyncItems) {
  StartMaster();
  EXPECT_EQ(Master->CheckSync(), VX_EMPTY);
  // Identifier 0x080 without a node number is sync; an empty frame and a one-byte frame each give
  // one sync item.
  Node->Send(0x080, {});
  Node->Send(0x080, {3});
  ASSERT_TRUE(Eventually([&] { return Master->CheckSync() == VX_OK; }));
  ASSERT_TRUE(Eventually([&] { return Master->CheckSync() == VX_OK; }));
  EXPECT_EQ(Master->CheckSync(), VX_EMPTY);
}

TEST_F(MasterQueues, BusOffIsAnEventSendsFailAtOnceAndRecoveryIsAnEvent) {
  StartMaster();
  // The object gives the SDO read after recovery something to answer.
  Node->SetObject(0x2000, 0, {0});
  Node->SendError(0x040);  // bus-off
  EXPECT_EQ(WaitEvent(VX_EVENT_BUS_OFF).Kind, VX_EVENT_BUS_OFF);
  uint8_t buffer[VX_SDO_MAX_DATA];
  uint32_t length = 0, abort = 0;
  // While bus-off, an SDO read and an NMT command fail with VX_ERR_SEND at once, without waiting
  // out the 2000 ms SDO timeout.
  EXPECT_EQ(Master->ReadSdo(kNode, 1, 0x2000, 0, &length, buffer, &abort), VX_ERR_SEND);
  EXPECT_EQ(Master->SetOperational(0), VX_ERR_SEND);
  Node->SendError(0x100);  // the controller restarted
  EXPECT_EQ(WaitEvent(VX_EVENT_BUS_RECOVERED).Kind, VX_EVENT_BUS_RECOVERED);
  // After the recovery event the same read succeeds, so the bus-off state has been cleared.
  EXPECT_EQ(Master->ReadSdo(kNode, 1, 0x2000, 0, &length, buffer, &abort), VX_OK);
}

TEST_F(MasterQueues, ErrorFramesBecomeEvents) {
  StartMaster();
  // SendError puts the detail in the frame's second data byte; the controller event passes it on
  // as Detail1.
  Node->SendError(0x004, 0x10);  // controller: receive error passive
  const TEventItem controller = WaitEvent(VX_EVENT_CONTROLLER);
  EXPECT_EQ(controller.Detail1, 0x10);
  Node->SendError(0x004, 0x01);  // controller: receive overflow
  // A receive-overflow detail gives an overrun event rather than a controller event, with Detail1
  // 4.
  EXPECT_EQ(WaitEvent(VX_EVENT_OVERRUN).Detail1, 4);
  Node->SendError(0x020);  // no acknowledge
  // A no-acknowledge error gives a bus error event whose Detail1 is the error class itself, 0x20.
  const TEventItem busError = WaitEvent(VX_EVENT_BUS_ERROR);
  EXPECT_EQ(busError.Detail1, 0x20);
}

TEST_F(MasterQueues, HeartbeatsGiveStateChangesAndSilenceGivesNodeLost) {
  StartMaster();
  // Two seconds without a heartbeat count as lost: the two heartbeats below go out back to back, far
  // closer together than that even on a loaded machine, and the loss comes well inside the bound of
  // the wait for it.
  ASSERT_EQ(Master->AddNode(kNode, 500, 4), VX_OK);
  Node->Send(0x700 + kNode, {0x00});  // boot-up
  Node->Send(0x700 + kNode, {0x05});  // operational
  // Boot-up and operational each give a NODE_STATE event, and Detail2 carries the reported state
  // byte: 0, then 5.
  TEventItem e = WaitEvent(VX_EVENT_NODE_STATE);
  EXPECT_EQ(e.Detail1, kNode);
  EXPECT_EQ(e.Detail2, 0);
  e = WaitEvent(VX_EVENT_NODE_STATE);
  EXPECT_EQ(e.Detail2, 5);
  EXPECT_EQ(e.Detail3, 0);
  // With no further heartbeat the node is lost; Detail2 keeps the last state seen, 5.
  e = WaitEvent(VX_EVENT_NODE_LOST);
  EXPECT_EQ(e.Detail1, kNode);
  EXPECT_EQ(e.Detail2, 5);
}

TEST_F(MasterQueues, QueuesStayBoundedKeepTheNewestAndReportOneOverrun) {
  TCanMasterConfig config;
  config.PdoQueueLimit = 16;
  config.EventQueueLimit = 8;
  StartMaster(config);
  ASSERT_EQ(Master->CreatePdo(kNode, 1, 1, 0x180 + kNode), VX_OK);
  // 200 one-byte PDOs go out against a limit of 16, and each carries its own index so the
  // survivors can be identified.
  for (int i = 0; i < 200; ++i) Node->Send(0x180 + kNode, {static_cast<uint8_t>(i)});
  for (int i = 0; i < 50; ++i) Node->Send(0x080 + kNode, {0, 0, 0});  // emergencies (limit 256)
  TEmergencyItem marker;
  // The first emergency follows all 200 PDO frames, so the PDO queue is final once it arrives.
  ASSERT_TRUE(Eventually([&] { return Master->GetEmergency(marker) == VX_OK; }));
  std::vector<uint8_t> values;
  TPdoItem item;
  while (Master->ReadPdo(item) == VX_OK) values.push_back(item.Data[0]);
  ASSERT_EQ(values.size(), 16U);
  EXPECT_EQ(values.back(), 199);
  // Keeping the newest 16 of 0..199 leaves 184..199.
  EXPECT_EQ(values.front(), 184);
  // Draining the 49 remaining emergencies, which are under their limit of 256 so none are lost,
  // lets every earlier frame be handled before events are counted.
  ASSERT_TRUE(Eventually([&] { return Master->GetEmergency(marker) == VX_EMPTY; }));
  const auto events = Events();
  // However many PDOs were dropped, exactly one overrun event with Detail1 1 reports it.
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const TEventItem& e) { return e.Kind == VX_EVENT_OVERRUN && e.Detail1 == 1; }),
            1);

  // Fifty bus errors against an event limit of 8 overflow the event queue; the emergency after
  // them marks when all have been handled.
  for (int i = 0; i < 50; ++i) Node->SendError(0x020);
  Node->Send(0x80 + kNode, {0, 0, 0});
  ASSERT_TRUE(Eventually([&] { return Master->GetEmergency(marker) == VX_OK; }));
  const auto flooded = Events();
  // The event queue never holds more than its limit, and an overrun event with Detail1 3 shows
  // that it overflowed.
  EXPECT_LE(flooded.size(), 8U);
  EXPECT_TRUE(std::any_of(flooded.begin(), flooded.end(),
                          [](const TEventItem& e) { return e.Kind == VX_EVENT_OVERRUN && e.Detail1 == 3; }));
}

// ---- Callbacks on the library thread -------------------------------------------------------------

struct TCallbackProbe {
  // Lock guards every field below; Changed wakes WaitProbe after each change.
  std::mutex Lock;
  std::condition_variable Changed;
  // The callbacks are plain functions with no context argument, so they reach the master through
  // this field and the global gProbe.
  TCanMaster* Master = nullptr;
  std::thread::id CallbackThread;
  int Pdos = 0, Emergencies = 0, Events = 0, Syncs = 0;
  // 0xFFFF marks a status not yet set; a test waits for SdoStatus to leave it.
  uint16_t SdoStatus = 0xFFFF;
  uint16_t StopStatus = 0xFFFF;
  std::vector<uint8_t> SdoData;
  // When set, the next PDO callback runs an SDO read and Stop from inside the callback, then
  // clears it.
  bool ReadSdoInCallback = false;
};
TCallbackProbe* gProbe = nullptr;

template <class Take>
void Drain(int TCallbackProbe::*counter, Take take) {
  // Takes every item until the queue reports empty, then records the count and the calling thread
  // under the lock, so nothing is taken while holding it.
  int taken = 0;
  while (take()) ++taken;
  std::lock_guard lk(gProbe->Lock);
  gProbe->CallbackThread = std::this_thread::get_id();
  gProbe->*counter += taken;
  gProbe->Changed.notify_all();
}

void OnPdo(uint32_t, uint32_t) {
  TPdoItem item;
  Drain(&TCallbackProbe::Pdos, [&] { return gProbe->Master->ReadPdo(item) == VX_OK; });
  if (gProbe->ReadSdoInCallback) {
    uint8_t buffer[VX_SDO_MAX_DATA];
    uint32_t length = 0, abort = 0;
    // The read runs inside the callback on the library thread; the test expects it to complete,
    // while Stop from the same thread is refused.
    const uint16_t status = gProbe->Master->ReadSdo(kNode, 1, 0x2000, 0, &length, buffer, &abort);
    const uint16_t stop = gProbe->Master->Stop();
    std::lock_guard lk(gProbe->Lock);
    gProbe->StopStatus = stop;
    gProbe->SdoStatus = status;
    gProbe->SdoData.assign(buffer, buffer + length);
    // Cleared so only the first PDO callback runs the read.
    gProbe->ReadSdoInCallback = false;
    gProbe->Changed.notify_all();
  }
}
void OnEmergency(uint32_t, uint32_t) {
  TEmergencyItem item;
  Drain(&TCallbackProbe::Emergencies, [&] { return gProbe->Master->GetEmergency(item) == VX_OK; });
}
void OnEvent(uint32_t, uint32_t) {
  TEventItem item;
  Drain(&TCallbackProbe::Events, [&] { return gProbe->Master->GetEvent(item) == VX_OK; });
}
void OnSync(uint32_t, uint32_t) {
  Drain(&TCallbackProbe::Syncs, [&] { return gProbe->Master->CheckSync() == VX_OK; });
}

class MasterCallbacks : public MasterQueues {
 protected:
  void SetUp() override {
    // gProbe must point at Probe before the master starts, and Probe.Master must be set before
    // DefineCallbacks, so no callback finds either unset.
    gProbe = &Probe;
    StartMaster();
    Probe.Master = Master.get();
    ASSERT_EQ(Master->DefineCallbacks(OnPdo, OnEmergency, OnEvent, OnSync), VX_OK);
  }
  void TearDown() override {
    // Probe belongs to this derived class and is destroyed before the base's Master, so the master
    // is reset here while the probe its callbacks write to still exists.
    Master.reset();
    gProbe = nullptr;
  }
  template <class Pred>
  bool WaitProbe(Pred done) {
    std::unique_lock lk(Probe.Lock);
    // Returns false if done never holds within about 30 seconds.
    return Probe.Changed.wait_for(lk, CanRealDuration(30'000), [&] { return done(Probe); });
  }
  TCallbackProbe Probe;
};

TEST_F(MasterCallbacks, RunOnTheLibraryThreadAndDrainEveryQueue) {
  ASSERT_EQ(Master->CreatePdo(kNode, 1, 2, 0x180 + kNode), VX_OK);
  for (int i = 0; i < 5; ++i) Node->Send(0x180 + kNode, {1, 2});
  for (int i = 0; i < 3; ++i) Node->Send(0x80 + kNode, {0, 0xFF, 0});
  Node->Send(0x700 + kNode, {0});
  Node->Send(0x080, {});
  // Five PDOs, three emergencies, one heartbeat event and one sync; each callback drains its whole
  // queue, so the counts add up everything taken.
  ASSERT_TRUE(WaitProbe([](const TCallbackProbe& p) {
    return p.Pdos == 5 && p.Emergencies == 3 && p.Events == 1 && p.Syncs == 1;
  }));
  std::lock_guard lk(Probe.Lock);
  // The callbacks ran on a thread other than the test's, and that thread was recorded.
  EXPECT_NE(Probe.CallbackThread, std::this_thread::get_id());
  EXPECT_NE(Probe.CallbackThread, std::thread::id{});
  TPdoItem item;
  // The PDO callback already emptied the queue.
  EXPECT_EQ(Master->ReadPdo(item), VX_EMPTY);
}

TEST_F(MasterCallbacks, SdoTransferFromACallbackCompletesAndStopFromItIsRefused) {
  Node->SetObject(0x2000, 0, Bytes(20));
  {
    // The flag is set under the lock before the PDO that triggers the callback is sent.
    std::lock_guard lk(Probe.Lock);
    Probe.ReadSdoInCallback = true;
  }
  ASSERT_EQ(Master->CreatePdo(kNode, 1, 1, 0x180 + kNode), VX_OK);
  Node->Send(0x180 + kNode, {1});
  ASSERT_TRUE(WaitProbe([](const TCallbackProbe& p) { return p.SdoStatus != 0xFFFF; }));
  EXPECT_EQ(Probe.SdoStatus, VX_OK);
  // Twenty bytes need a segmented upload, so several frames were exchanged while the library
  // thread was inside the callback.
  EXPECT_EQ(Probe.SdoData, Bytes(20));
  EXPECT_EQ(Probe.StopStatus, VX_ERR_THREAD);
}

}  // namespace
