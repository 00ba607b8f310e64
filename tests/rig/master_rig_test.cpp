// The CANopen master against the rig on the in-process virtual bus: the two sides were written
// apart, so every exchange here checks both. Transfers that must succeed get a long time-out, so a
// loaded machine cannot turn a slow answer into a failure; only where a time-out is the expected
// result is it short. Nothing asserts timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "can/channel/virtual_bus.h"
#include "can/master/can_master.h"
#include "can/rig/rig.h"

namespace {

class MasterAgainstRig : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    // The SocketCAN test runs these same cases on a real interface (vcan0 in its guest).
    Bus = "master-rig-" + std::to_string(++counter);
    ASSERT_TRUE(Rig.Start(OpenPort()));
    TCanMasterConfig config;
    config.SdoTimeoutMs = kLongTimeoutMs;
    Master = std::make_unique<TCanMaster>(OpenPort(), config);
    ASSERT_EQ(Master->Start(), VX_OK);
  }
  // Another port on the bus the rig and the master share.
  std::unique_ptr<ICanChannel> OpenPort() {
    const char* channel = std::getenv("ORVX_RIG_TEST_CHANNEL");
    if (channel == nullptr) return TVirtualBus::Named(Bus)->OpenPort();
    std::string error;
    auto port = OpenCanChannel(channel, &error);
    EXPECT_NE(port, nullptr) << error;
    return port;
  }
  void TearDown() override {
    if (Master) Master->Stop();
    Rig.Stop();
  }

  struct TRead {
    uint16_t Status = 0;
    uint32_t Abort = 0;
    std::vector<uint8_t> Data;
  };
  TRead Read(uint8_t node, uint16_t index, uint8_t sub) {
    TRead r;
    uint32_t length = 0;
    std::vector<uint8_t> buffer(VX_SDO_MAX_DATA);
    r.Abort = 0x08000022;  // what the option puts in before each transfer
    r.Status = Master->ReadSdo(node, 1, index, sub, &length, buffer.data(), &r.Abort);
    r.Data.assign(buffer.begin(), buffer.begin() + length);
    return r;
  }
  uint16_t Write(uint8_t node, uint16_t index, uint8_t sub, const std::vector<uint8_t>& data,
                 uint32_t* abort = nullptr) {
    uint32_t code = 0;
    const uint16_t status =
        Master->WriteSdo(node, 1, index, sub, static_cast<uint32_t>(data.size()), data.data(), &code);
    if (abort) *abort = code;
    return status;
  }
  static std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

  // The time-out of transfers that are meant to time out: short on the host; the emulated guest of
  // the SocketCAN test gives more room.
  static double ShortTimeoutFromEnvironment() {
    const char* text = std::getenv("ORVX_RIG_TEST_SDO_TIMEOUT_MS");
    const double ms = text ? std::atof(text) : 0.0;
    return ms > 0 ? ms : 150.0;
  }
  static constexpr double kLongTimeoutMs = 30'000;
  const double ShortTimeoutMs = ShortTimeoutFromEnvironment();
  // Waits (bounded in real time, with room for the emulated guest) for an event of `kind`.
  bool WaitEvent(uint8_t kind) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      TEventItem e;
      while (Master->GetEvent(e) == VX_OK)
        if (e.Kind == kind) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static TCanFrame ErrorFrame(uint32_t errorClass) {
    TCanFrame f;
    f.Error = true;
    f.Id = errorClass;
    f.Dlc = 8;
    return f;
  }

  std::string Bus;
  TRig Rig;
  std::unique_ptr<TCanMaster> Master;
};

}  // namespace

TEST_F(MasterAgainstRig, FindsEveryModuleAtItsDefaultNodeAndReadsItsName) {
  struct TCase {
    uint8_t Node;
    const char* Name;
  };
  const TCase cases[] = {{22, "Veltrane ORVX II Module"},
                         {10, "Veltrane Motor Module"},
                         {3, "Veltrane Temperature Module"},
                         {2, "Veltrane Calvon Controller"}};
  for (const TCase& c : cases) {
    EXPECT_EQ(Master->SearchNode(c.Node), VX_OK) << int{c.Node};
    const TRead r = Read(c.Node, 0x1008, 0);
    EXPECT_EQ(r.Status, VX_OK);
    EXPECT_EQ(Text(r.Data), c.Name);
  }
  EXPECT_EQ(Master->SearchNode(12), VX_OK) << "the oven";
  Master->SetSdoTimeout(ShortTimeoutMs);
  EXPECT_NE(Master->SearchNode(23), VX_OK) << "nobody at 23";
}

TEST_F(MasterAgainstRig, TypedParametersRoundTrip) {
  struct TCase {
    uint8_t Node;
    uint16_t Index;
    uint8_t Sub;
    std::vector<uint8_t> Value;
  };
  const TCase cases[] = {
      {22, 0x6000, 1, RigEncodeNumber(TRigType::R32, 12.5)},   // drive field
      {22, 0x6000, 5, RigEncodeNumber(TRigType::U16, 2)},      // measure mode
      {22, 0x6A00, 3, RigEncodeNumber(TRigType::I16, -50)},    // line frequency, signed
      {22, 0x6800, 5, std::vector<uint8_t>(16, 'x')},          // table name, segmented
      {10, 0x6005, 0, RigEncodeNumber(TRigType::U16, 24583)},  // configuration marker
      {3, 0x6055, 1, RigEncodeNumber(TRigType::U32, 10000)},   // communication time-out
      {2, 0x6025, 1, std::vector<uint8_t>(100, 'T')},          // a long text
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Node) + " " + std::to_string(c.Index));
    ASSERT_EQ(Write(c.Node, c.Index, c.Sub, c.Value), VX_OK);
    const TRead r = Read(c.Node, c.Index, c.Sub);
    EXPECT_EQ(r.Status, VX_OK);
    EXPECT_EQ(r.Data, c.Value);
  }
}

TEST_F(MasterAgainstRig, AbortsTimeOutsAndDelaysReachTheMasterAsStatuses) {
  uint32_t abort = 0;
  EXPECT_EQ(Write(22, 0x2003, 0, {1}, &abort), VX_ERR_SDO_ABORT);
  EXPECT_EQ(abort, 0x06010002u);

  ASSERT_TRUE(Rig.InjectAbort(10, 0x6001, 4, 0x08000022));
  EXPECT_EQ(Read(10, 0x6001, 4).Status, VX_BUSY);

  Master->SetSdoTimeout(ShortTimeoutMs);
  ASSERT_TRUE(Rig.SetSilent(10, true));
  const TRead silent = Read(10, 0x1008, 0);
  EXPECT_EQ(silent.Status, VX_ERR_SDO_TIMEOUT);
  EXPECT_EQ(silent.Abort, 0x05040000u);

  // An answer later than the master waits is not taken for the next transfer's answer.
  ASSERT_TRUE(Rig.ClearFaults(10));
  ASSERT_TRUE(Rig.SetResponseDelay(10, 3 * ShortTimeoutMs));
  EXPECT_EQ(Read(10, 0x6002, 1).Status, VX_ERR_SDO_TIMEOUT);
  ASSERT_TRUE(Rig.SetResponseDelay(10, 0));
  Master->SetSdoTimeout(kLongTimeoutMs);
  const TRead after = Read(10, 0x100A, 0);
  EXPECT_EQ(after.Status, VX_OK);
  EXPECT_EQ(Text(after.Data), "01.02.11");

  // The time-out runs per answer, not per transfer: the name (an initiation and four segments) takes
  // five delays, more than the time-out in all, while each answer keeps seconds of room.
  constexpr double kPerAnswerTimeoutMs = 4000;
  Master->SetSdoTimeout(kPerAnswerTimeoutMs);
  ASSERT_TRUE(Rig.SetResponseDelay(22, kPerAnswerTimeoutMs / 4));
  EXPECT_EQ(Read(22, 0x1008, 0).Status, VX_OK) << "a delay on every segment is still in time";
}

TEST_F(MasterAgainstRig, CalibrationMemoryThroughTheMaster) {
  ASSERT_EQ(Write(10, 0x2050, 2, {1}), VX_OK);
  uint16_t status = VX_BUSY;
  int busy = 0;
  for (int i = 0; i < 10 && status == VX_BUSY; ++i) {
    status = Read(10, 0x2050, 1).Status;
    busy += status == VX_BUSY;
  }
  EXPECT_EQ(status, VX_OK);
  EXPECT_GT(busy, 0) << "status 10 while the memory loads";
  EXPECT_EQ(Read(10, 0x2050, 3).Data, std::vector<uint8_t>{0});
  ASSERT_EQ(Write(10, 0x2051, 1, {0, 0}), VX_OK);
  std::vector<std::string> names;
  for (int guard = 0; guard < 100; ++guard) {
    const TRead name = Read(10, 0x2051, 2);
    ASSERT_EQ(name.Status, VX_OK);
    names.push_back(Text(name.Data).c_str());
    const TRead type = Read(10, 0x2051, 3);
    ASSERT_EQ(type.Data.size(), 1u);
    EXPECT_EQ(Read(10, 0x2052, type.Data[0]).Status, VX_OK);
    ASSERT_EQ(Write(10, 0x2051, 1, {1, 0}), VX_OK);
    if (Read(10, 0x2051, 1).Data.at(0) == 255) break;
  }
  EXPECT_EQ(names.front(), "HEADER:DEVICE_NAME");
  EXPECT_NE(std::find(names.begin(), names.end(), "LIMITS:Z_MAX"), names.end());
}

TEST_F(MasterAgainstRig, EmergenciesAndPdosArriveInTheMastersQueues) {
  ASSERT_TRUE(Rig.RaiseEmergency(22, "{14,0}", {1, 2, 3, 4, 5}));
  TEmergencyItem emcy;
  uint16_t status = VX_EMPTY;
  for (int i = 0; i < 200 && status == VX_EMPTY; ++i) {
    status = Master->GetEmergency(emcy);
    if (status == VX_EMPTY) Read(22, 0x1000, 0);  // a round trip lets the library thread catch up
  }
  ASSERT_EQ(status, VX_OK);
  EXPECT_EQ(emcy.Node, 22);
  EXPECT_EQ(emcy.ErrorCode, 0xFF00);
  EXPECT_EQ(emcy.Register, 5) << "byte 2 is the description number";
  EXPECT_EQ(emcy.Further, (std::array<uint8_t, 5>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Read(22, 0x2003, 0).Data, std::vector<uint8_t>{1});

  ASSERT_EQ(Master->CreatePdo(22, 1, 8, 0x180 + 22), VX_OK);
  EXPECT_FALSE(Rig.TransmitPdo(22, 1, {1, 2, 3, 4, 5, 6, 7, 8})) << "pre-operational";
  ASSERT_EQ(Master->SetOperational(0), VX_OK);
  Read(22, 0x1000, 0);  // the NMT frame is on the bus before this answer
  ASSERT_TRUE(Rig.TransmitPdo(22, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
  TPdoItem pdo;
  status = VX_EMPTY;
  for (int i = 0; i < 200 && status == VX_EMPTY; ++i) {
    status = Master->ReadPdo(pdo);
    if (status == VX_EMPTY) Read(22, 0x1000, 0);
  }
  ASSERT_EQ(status, VX_OK);
  EXPECT_EQ(pdo.Node, 22);
  EXPECT_EQ(pdo.Pdo, 1);
  EXPECT_EQ(pdo.Data, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// The controller's bus-off and restart as the interface reports them (error frames): events for the
// option, transfers refused at once while off, and working again after the restart.
TEST_F(MasterAgainstRig, BusOffRefusesTransfersUntilTheControllerRestarts) {
  auto interface = OpenPort();
  ASSERT_NE(interface, nullptr);
  ASSERT_TRUE(interface->Send(ErrorFrame(0x040)));  // bus-off
  ASSERT_TRUE(WaitEvent(VX_EVENT_BUS_OFF));
  EXPECT_EQ(Read(10, 0x1008, 0).Status, VX_ERR_SEND);
  ASSERT_TRUE(interface->Send(ErrorFrame(0x100)));  // the controller restarted
  ASSERT_TRUE(WaitEvent(VX_EVENT_BUS_RECOVERED));
  EXPECT_EQ(Text(Read(10, 0x1008, 0).Data), "Veltrane Motor Module");
}

// The interface taken down under the master and the rig and brought up again: transfers fail while it
// is down and work again after. Only where the test may take an interface down: the SocketCAN test's
// guest names it in ORVX_RIG_TEST_LINK.
TEST_F(MasterAgainstRig, InterfaceDownFailsTransfersUntilItIsUpAgain) {
  const char* link = std::getenv("ORVX_RIG_TEST_LINK");
  if (link == nullptr) GTEST_SKIP() << "needs a CAN interface it may take down (ORVX_RIG_TEST_LINK)";
  const std::string name = link;
  ASSERT_TRUE(!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(c); }))
      << "not an interface name: " << name;
  ASSERT_EQ(Text(Read(10, 0x1008, 0).Data), "Veltrane Motor Module");
  ASSERT_EQ(std::system(("ip link set " + name + " down").c_str()), 0);
  EXPECT_NE(Read(10, 0x1008, 0).Status, VX_OK);
  ASSERT_EQ(std::system(("ip link set " + name + " up").c_str()), 0);
  EXPECT_EQ(Text(Read(10, 0x1008, 0).Data), "Veltrane Motor Module");
}
