// Bus traffic that arrives while SDO transfers are pending: the thread waiting for its answer reads
// the bus itself, so everything else it meets must still reach the queues and the callbacks, in
// order, once each, with the callbacks on the library thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>

#include "can/channel/can_clock.h"
#include "can/channel/virtual_bus.h"
#include "can/master/can_master.h"
#include "test_node.h"

namespace {

// Node ids of the two scripted nodes; the COB-IDs below are a function base plus these, e.g. 0x180
// + 7 = 0x187 for the first node's PDO.
constexpr uint8_t kFirst = 7;
constexpr uint8_t kSecond = 8;

// Holds what the callbacks have drained from the master, all guarded by Lock; Changed is notified
// after each batch so WaitProbe can re-check. Threads records each thread a callback ran on, so a
// test can tell whether they all came from one thread.
struct TTrafficProbe {
  std::mutex Lock;
  std::condition_variable Changed;
  TCanMaster* Master = nullptr;
  std::set<std::thread::id> Threads;
  std::map<uint8_t, std::vector<uint8_t>> Pdos;         // node -> first data byte of each PDO
  std::map<uint8_t, std::vector<uint8_t>> Emergencies;  // node -> first manufacturer byte
  std::vector<TEventItem> Events;
  int Syncs = 0;
};
// The callbacks are plain functions with no context argument, so they reach the fixture's probe
// through this pointer, set in the constructor and cleared in the destructor.
TTrafficProbe* gTraffic = nullptr;

// Takes everything `take` yields and files it under the probe's lock.
template <class T, class Take, class File>
void Collect(Take take, File file) {
  // Items are drained into a local vector before the lock is taken, so the master's read calls run
  // without Probe.Lock held and only the filing happens under it.
  std::vector<T> items;
  T item{};
  while (take(item)) items.push_back(item);
  std::lock_guard lk(gTraffic->Lock);
  gTraffic->Threads.insert(std::this_thread::get_id());
  for (const T& i : items) file(i);
  gTraffic->Changed.notify_all();
}

// Drains every queued PDO on each call and files only byte 0, which the responders set to a
// running request counter, so a loss, repeat or reordering shows in the sequence.
void TrafficOnPdo(uint32_t, uint32_t) {
  Collect<TPdoItem>([](TPdoItem& i) { return gTraffic->Master->ReadPdo(i) == VX_OK; },
                    [](const TPdoItem& i) { gTraffic->Pdos[i.Node].push_back(i.Data[0]); });
}
// Further[0] is filed; the first test expects it to equal n, the fourth byte of the emergency its
// responder sends.
void TrafficOnEmergency(uint32_t, uint32_t) {
  Collect<TEmergencyItem>(
      [](TEmergencyItem& i) { return gTraffic->Master->GetEmergency(i) == VX_OK; },
      [](const TEmergencyItem& i) { gTraffic->Emergencies[i.Node].push_back(i.Further[0]); });
}
void TrafficOnEvent(uint32_t, uint32_t) {
  Collect<TEventItem>([](TEventItem& i) { return gTraffic->Master->GetEvent(i) == VX_OK; },
                      [](const TEventItem& i) { gTraffic->Events.push_back(i); });
}
// Each VX_OK from CheckSync counts one SYNC, so Syncs ends up as the number of SYNC frames seen;
// the int item carries nothing.
void TrafficOnSync(uint32_t, uint32_t) {
  Collect<int>([](int&) { return gTraffic->Master->CheckSync() == VX_OK; }, [](int) { ++gTraffic->Syncs; });
}

// Expected counter values from 0 to count - 1, e.g. Sequence(3) is {0, 1, 2}.
std::vector<uint8_t> Sequence(int count) {
  std::vector<uint8_t> out(static_cast<size_t>(count));
  std::iota(out.begin(), out.end(), uint8_t{0});
  return out;
}

class TransferTraffic : public ::testing::Test {
 protected:
  // Each test gets its own bus named after the test, so frames from nodes or masters of other
  // tests never reach it.
  TransferTraffic() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Bus = std::string("traffic-") + info->name();
    First = std::make_unique<TTestNode>(Bus, kFirst);
    Second = std::make_unique<TTestNode>(Bus, kSecond);
    gTraffic = &Probe;
  }
  // The master goes first so its thread can make no further callback after gTraffic is cleared.
  ~TransferTraffic() override {
    Master.reset();
    gTraffic = nullptr;
  }

  // Probe.Master is set and the callbacks are defined before Start, since the callbacks
  // dereference Probe.Master and could otherwise run before it is set.
  void StartMaster(double sdoTimeoutMs) {
    TCanMasterConfig config;
    config.SdoTimeoutMs = sdoTimeoutMs;
    Master = std::make_unique<TCanMaster>(TVirtualBus::Named(Bus)->OpenPort(), config);
    Probe.Master = Master.get();
    ASSERT_EQ(Master->DefineCallbacks(TrafficOnPdo, TrafficOnEmergency, TrafficOnEvent, TrafficOnSync),
              VX_OK);
    ASSERT_EQ(Master->Start(), VX_OK);
  }

  template <class Pred>
  bool WaitProbe(Pred done) {
    std::unique_lock lk(Probe.Lock);
    // Re-checks `done` under the probe lock on each notification, giving up after
    // CanRealDuration(5000).
    return Probe.Changed.wait_for(lk, CanRealDuration(5000), [&] { return done(Probe); });
  }

  // Reads `index` of `node` and checks the value.
  void ExpectRead(uint8_t node, uint16_t index, const std::vector<uint8_t>& expected) {
    uint8_t buffer[VX_SDO_MAX_DATA];
    uint32_t length = 0, abort = 0;
    // The abort code is printed in hex only when the read fails.
    ASSERT_EQ(Master->ReadSdo(node, 1, index, 0, &length, buffer, &abort), VX_OK) << std::hex << abort;
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + length), expected);
  }

  std::string Bus;
  std::unique_ptr<TTestNode> First, Second;
  TTrafficProbe Probe;
  std::unique_ptr<TCanMaster> Master;
};

TEST_F(TransferTraffic, EveryKindOfFrameDuringTransfersReachesItsQueueAndCallbackInOrder) {
  StartMaster(5000.0);
  ASSERT_EQ(Master->CreatePdo(kFirst, 1, 1, 0x180 + kFirst), VX_OK);
  // 40 bytes at seven per segment is six segments, plus the initiate request.
  const auto value = Bytes(40);  // a segmented upload: seven request/answer pairs
  First->SetObject(0x2000, 0, value);
  // Before each answer: a PDO and an emergency numbered by request, a SYNC, a heartbeat that changes
  // the node's state, an error frame, and another node's SDO answer that no transfer waits for.
  int requests = 0;
  // Every SDO request the node sees first triggers six frames, so each kind of traffic arrives
  // while the master is waiting for that request's answer; n numbers the requests from 0.
  First->SetResponder([&](const TSdoFrameData& request) {
    const auto n = static_cast<uint8_t>(requests++);
    First->Send(0x180 + kFirst, {n});
    First->Send(0x080 + kFirst, {0x00, 0xFF, 0x00, n});
    First->Send(0x080, {});
    // Even requests report state 0x05 and odd ones 0x7F, so every heartbeat changes the node's
    // state.
    First->Send(0x700 + kFirst, {static_cast<uint8_t>(n % 2 == 0 ? 0x05 : 0x7F)});
    First->SendError(0x020);
    // This is the second node's SDO answer COB-ID; no transfer to it is pending, so the master
    // must not take this frame as the first node's answer.
    First->Send(0x580 + kSecond, {0x43, 0x00, 0x10, 0x00, 1, 2, 3, 4});
    return First->Serve(request);
  });

  for (int round = 0; round < 5; ++round) {
    ExpectRead(kFirst, 0x2000, value);
    uint32_t abort = 0;
    const uint8_t word[4] = {1, 2, 3, static_cast<uint8_t>(round)};
    ASSERT_EQ(Master->WriteSdo(kFirst, 1, 0x2001, 0, 4, word, &abort), VX_OK);
  }
  const int total = requests;
  // Five rounds of a seven-request read and a one-request expedited write: 5 × 8 = 40.
  ASSERT_EQ(total, 5 * (7 + 1));

  // Events needs at least 2 × total, since each request brings a state change and a bus error.
  ASSERT_TRUE(WaitProbe([&](const TTrafficProbe& p) {
    const auto pdos = p.Pdos.find(kFirst), emergencies = p.Emergencies.find(kFirst);
    return pdos != p.Pdos.end() && pdos->second.size() >= static_cast<size_t>(total) &&
           emergencies != p.Emergencies.end() && emergencies->second.size() >= static_cast<size_t>(total) &&
           p.Syncs >= total && p.Events.size() >= 2U * total;
  }));
  std::lock_guard lk(Probe.Lock);
  // Equality with 0 to 39 shows that no PDO was lost, duplicated or reordered while the reading
  // thread took frames off the bus.
  EXPECT_EQ(Probe.Pdos[kFirst], Sequence(total));
  EXPECT_EQ(Probe.Emergencies[kFirst], Sequence(total));
  EXPECT_EQ(Probe.Syncs, total);
  std::vector<uint8_t> states;
  int busErrors = 0;
  for (const TEventItem& e : Probe.Events) {
    if (e.Kind == VX_EVENT_NODE_STATE && e.Detail1 == kFirst) states.push_back(e.Detail2);
    if (e.Kind == VX_EVENT_BUS_ERROR) ++busErrors;
  }
  ASSERT_EQ(states.size(), static_cast<size_t>(total));
  // Each state event must carry its own heartbeat's state in order: 0x05 for even requests, 0x7F
  // for odd.
  for (int i = 0; i < total; ++i) EXPECT_EQ(states[i], i % 2 == 0 ? 0x05 : 0x7F) << i;
  EXPECT_EQ(busErrors, total);
  // The test thread does the SDO reads itself, so its absence here shows that no callback ran on
  // the thread that met the frames.
  ASSERT_EQ(Probe.Threads.size(), 1U) << "every callback on the one library thread";
  EXPECT_NE(*Probe.Threads.begin(), std::this_thread::get_id());
}

TEST_F(TransferTraffic, TransfersOnTwoThreadsGetTheirOwnAnswersAndLoseNoFrame) {
  StartMaster(5000.0);
  constexpr int kReads = 30;
  struct TSide {
    TTestNode* Node;
    std::vector<uint8_t> Value;
    int Requests = 0;
  };
  // 20 bytes need an initiate plus three segments (7 + 7 + 6), which is four requests per read; 3
  // bytes fit a single expedited request.
  TSide sides[2] = {{First.get(), Bytes(20, 3)}, {Second.get(), Bytes(3, 9)}};  // segmented, expedited
  for (TSide& side : sides) {
    const uint8_t node = side.Node->Node;
    ASSERT_EQ(Master->CreatePdo(node, 1, 1, 0x180 + node), VX_OK);
    side.Node->SetObject(0x2000, 0, side.Value);
    side.Node->SetResponder([&side, node](const TSdoFrameData& request) {
      side.Node->Send(0x180 + node, {static_cast<uint8_t>(side.Requests++)});
      return side.Node->Serve(request);
    });
  }
  auto reader = [&](const TSide& side) {
    for (int i = 0; i < kReads; ++i) ExpectRead(side.Node->Node, 0x2000, side.Value);
  };
  // Both nodes are read at once from two threads, and each ExpectRead checks that its thread got
  // its own node's value.
  std::thread other(reader, std::cref(sides[1]));
  reader(sides[0]);
  other.join();

  const int firstTotal = sides[0].Requests, secondTotal = sides[1].Requests;
  EXPECT_EQ(firstTotal, kReads * 4);
  EXPECT_EQ(secondTotal, kReads);
  // The probe is non-const here because operator[] inserts an empty entry for a node whose PDOs
  // have not arrived yet.
  ASSERT_TRUE(WaitProbe([&](TTrafficProbe& p) {
    return p.Pdos[kFirst].size() >= static_cast<size_t>(firstTotal) &&
           p.Pdos[kSecond].size() >= static_cast<size_t>(secondTotal);
  }));
  std::lock_guard lk(Probe.Lock);
  EXPECT_EQ(Probe.Pdos[kFirst], Sequence(firstTotal));
  EXPECT_EQ(Probe.Pdos[kSecond], Sequence(secondTotal));
}

TEST_F(TransferTraffic, HeartbeatWatchGoesOnWhileATransferWaitsAndStopEndsTheTransfer) {
  // The SDO time-out of 60 s is far beyond the 10 s waited at the end, so only Stop can end the
  // read in time.
  StartMaster(60000.0);
  ASSERT_EQ(Master->AddNode(kFirst, 20, 3), VX_OK);  // lost after 60 ms of silence
  // The request gets a boot-up heartbeat and no answer, which leaves the read waiting for its full
  // time-out.
  First->SetResponder([&](const TSdoFrameData&) {
    First->Send(0x700 + kFirst, {0x00});  // boot-up, then nothing at all
    return std::vector<TSdoFrameData>{};
  });
  auto read = std::async(std::launch::async, [&] {
    uint8_t buffer[VX_SDO_MAX_DATA];
    uint32_t length = 0, abort = 0;
    const uint16_t status = Master->ReadSdo(kFirst, 1, 0x2000, 0, &length, buffer, &abort);
    return std::make_pair(status, abort);
  });
  // Declared after the read: a failed assertion below still ends it before its future is waited for.
  const std::unique_ptr<TCanMaster, void (*)(TCanMaster*)> stopOnExit(Master.get(),
                                                                      [](TCanMaster* m) { m->Stop(); });

  // Node-lost arriving here shows that heartbeat supervision keeps running while a transfer is
  // pending.
  ASSERT_TRUE(WaitProbe([](const TTrafficProbe& p) {
    return std::any_of(p.Events.begin(), p.Events.end(), [](const TEventItem& e) {
      return e.Kind == VX_EVENT_NODE_LOST && e.Detail1 == kFirst;
    });
  }));
  {
    std::lock_guard lk(Probe.Lock);
    ASSERT_FALSE(Probe.Events.empty());
    // The first event is the state change from the boot-up heartbeat, whose state byte is 0.
    EXPECT_EQ(Probe.Events.front().Kind, VX_EVENT_NODE_STATE);
    EXPECT_EQ(Probe.Events.front().Detail2, 0);
  }
  // A zero wait reports timeout only while the read is still running.
  ASSERT_EQ(read.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the events came while the transfer was still waiting";

  EXPECT_EQ(Master->Stop(), VX_OK);
  ASSERT_EQ(read.wait_for(CanRealDuration(10000)), std::future_status::ready)
      << "stopping ends a waiting transfer long before its time-out";
  const auto [status, abort] = read.get();
  // The stopped transfer reports the SDO time-out status and kSdoAbortTimeout.
  EXPECT_EQ(status, VX_ERR_SDO_TIMEOUT);
  EXPECT_EQ(abort, kSdoAbortTimeout);
}

}  // namespace
