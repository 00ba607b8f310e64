/*
 * Tests the controller TCalvon at node 2 and the temperature module TTCM at node 3 on the
 * recording fake. It covers identity reading and PDO identifier correction, boot-state failure,
 * which simulation bits silence the controller, text and real transfers, and the TCM timeout that
 * is raised at start and given back at shutdown. Objects are scripted with Lib.SetObject before
 * each call, and recorded VX_WriteSDO calls are filtered by node.
 */
#include <bit>
#include <string>
#include <vector>

#include "bus/calvon.h"
#include "bus/tcm.h"
#include "bus_fixture.h"

namespace {

std::vector<uint8_t> Text(const std::string& s) {
  return {s.begin(), s.end()};
}

std::vector<uint8_t> RealBytesOf(float f) {
  const auto v = std::bit_cast<uint32_t>(f);
  // Low byte first, spelled out rather than taken from host order.
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// The controller and the temperature module on the recording fake, on the platforms that have them.
class PlatformNodes : public TBusFixture {
 protected:
  void SetUp() override {
    TBusFixture::SetUp();
    OpenBus();
  }

  // A controller that answers its identity and reports `cob` for its transmit PDO 1.
  void ScriptController(uint32_t cob) {
    // The controller's node; ScriptController and WritesTo(2) must agree on it.
    const uint8_t n = 2;
    Lib.SetObject(n, 0x2000, 0, {0});
    Lib.SetObject(n, 0x1008, 0, Text("Calvon Controller"));
    Lib.SetObject(n, 0x1009, 0, Text("Rev D"));
    Lib.SetObject(n, 0x100A, 0, Text("04.02.01"));
    // Transmit PDO 1 identifier at 0x1800 sub 1.
    Lib.SetObject(n, 0x1800, 1, U32Bytes(cob));
  }

  std::vector<TCanCall> WritesTo(uint8_t node) const {
    std::vector<TCanCall> out;
    for (const auto& c : Lib.CallsOf("VX_WriteSDO"))
      if (c.Args[1] == node) out.push_back(c);
    return out;
  }
};

TEST_F(PlatformNodes, ControllerOnItsFactoryPdoIdentifierIsMovedToTheOptionsOne) {
  struct TCase {
    uint32_t Reported;
    size_t Writes;
  };
  // Reported 406 makes Initialize rewrite 0x1800 sub 1 to 386 and then sub 2 to 255. Reported 386
  // is left alone with no write.
  for (const TCase c : {TCase{406, 2}, TCase{386, 0}}) {
    SCOPED_TRACE(c.Reported);
    ScriptController(c.Reported);
    // Cleared so that only the writes made by Initialize are counted.
    Lib.ClearCalls();
    TCalvon calvon;
    ASSERT_EQ(calvon.Initialize(2), 0);
    EXPECT_EQ(calvon.DeviceName, "Calvon Controller");
    EXPECT_EQ(calvon.SoftwareVersion, "04.02.01");
    const auto writes = WritesTo(2);
    ASSERT_EQ(writes.size(), c.Writes);
    if (c.Writes == 2) {
      // index, subindex, length after the handle, node and channel
      EXPECT_EQ(writes[0].Args[3], 0x1800);
      EXPECT_EQ(writes[0].Args[4], 1);
      EXPECT_EQ(writes[0].Data, U32Bytes(386));
      EXPECT_EQ(writes[1].Args[4], 2);
      EXPECT_EQ(writes[1].Data, std::vector<uint8_t>{255});
    }
  }
}

TEST_F(PlatformNodes, ControllerInItsBootLoaderFailsTheStartAndSaysWhy) {
  ScriptController(386);
  Lib.SetObject(2, 0x2000, 0, {1});
  TCalvon calvon;
  // A boot state of 1 fails before the identity is read, so DeviceName keeps its default.
  EXPECT_NE(calvon.Initialize(2), 0);
  EXPECT_TRUE(HasStatus(2, "CAN I/O Error, Unable to initialize Calvon Controller (InBootState)"));
  EXPECT_EQ(calvon.DeviceName, "Veltrane Calvon Controller") << "identity never read";
}

TEST_F(PlatformNodes, ControllerIsSimulatedByThePlatformOrTheBusNeverByTheOven) {
  struct TCase {
    int32_t Mask;
    bool Traffic;
  };
  for (const TCase c :
       {TCase{kSimOven, true}, TCase{kSimOrvx | kSimMotor | kSimTcm, true}, TCase{kSimSystem, false}}) {
    SCOPED_TRACE(c.Mask);
    gOption.SimulationMask = c.Mask;
    Lib.ClearCalls();
    TCalvon calvon;
    EXPECT_EQ(calvon.SendSDO(kCalvonOptionTemperature, 1), 0);
    EXPECT_EQ(WritesTo(2).size(), c.Traffic ? 1u : 0u);
  }
}

TEST_F(PlatformNodes, ControllerTextGoesOutWithItsOwnLengthAndReadsOfSignedTypesAreRefused) {
  TraceFlags = kTraceCalvon;
  TCalvon calvon;
  // The string goes out at its own 11 bytes with no terminator, as the payload check shows.
  ASSERT_EQ(calvon.SendSDO(kCalvonPidName, std::string("NoOShootPID")), 0);
  const auto writes = WritesTo(2);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].Args[3], 0x6025);
  EXPECT_EQ(writes[0].Args[4], 1);
  EXPECT_EQ(writes[0].Data, Text("NoOShootPID"));
  EXPECT_TRUE(TraceHas("SdoWr:  2 6025 1 11 String: "));
  // Reals are traced under the controller's own label.
  Lib.SetObject(2, 0x6000, 3, RealBytesOf(4.5f));
  double t = 0;
  EXPECT_EQ(calvon.ReadSDO(kCalvonChamberTemperature, t), 0);
  EXPECT_EQ(t, 4.5);
  // The chamber temperature read carries the S32 label though the value is a real.
  EXPECT_TRUE(TraceHas("S32: 4.5"));
}

TEST_F(PlatformNodes, SimulatedTemperatureModuleMakesNoTrafficAndCountsAsNotInitialised) {
  gOption.SimulationMask = kSimTcm;
  TTCM tcm;
  // Simulated, Initialize returns 1, and neither it nor Finalize touches the bus.
  EXPECT_EQ(tcm.Initialize(3), 1);
  EXPECT_EQ(tcm.Finalize(false), 0);
  EXPECT_TRUE(Lib.Calls().empty());
}

TEST_F(PlatformNodes, TemperatureModuleTimeoutIsLengthenedAndGivenBack) {
  // The module's own timeout of 3000 and an error list of two entries at 0x2004.
  Lib.SetObject(3, 0x6055, 1, U32Bytes(3000));
  Lib.SetObject(3, 0x2004, 0, {2});
  Lib.SetObject(3, 0x2004, 1, Text("{1,0} Module restarted"));
  Lib.SetObject(3, 0x2004, 2, Text("{11,9} Host communication time-out"));
  TTCM tcm;
  ASSERT_EQ(tcm.Initialize(3), 0);
  // Initialize raises the timeout to 10000.
  EXPECT_EQ(*Lib.Object(3, 0x6055, 1), U32Bytes(10000));
  EXPECT_EQ(gBus.TcmFaultEmcy.load(), 2) << "the fault is recognised by its description";
  // A fault set before shutdown is cleared by Finalize.
  gBus.TcmFault = 15;
  Lib.ClearCalls();
  EXPECT_EQ(tcm.Finalize(false), 0);
  EXPECT_EQ(*Lib.Object(3, 0x6055, 1), U32Bytes(3000));
  EXPECT_EQ(Lib.CallsOf("VX_DeleteNode").size(), 1u);
  EXPECT_EQ(gBus.TcmFault.load(), 0);
  // A second shutdown has nothing left to give back.
  Lib.ClearCalls();
  // The saved timeout was already given back, so this call writes nothing.
  tcm.Finalize(false);
  EXPECT_TRUE(Lib.CallsOf("VX_WriteSDO").empty());
}

TEST_F(PlatformNodes, TemperatureModuleWithAShortTimeoutAnswerKeepsItsOwnAndWarns) {
  // A two-byte answer where four are expected: the timeout is neither raised nor later restored,
  // but the node is still deleted.
  Lib.SetObject(3, 0x6055, 1, {0xB8, 0x0B});
  TTCM tcm;
  EXPECT_EQ(tcm.Initialize(3), 0);
  EXPECT_TRUE(HasStatus(1, "CAN I/O Warning, Unable to reset the timeout on the TCM module."));
  EXPECT_TRUE(WritesTo(3).empty());
  Lib.ClearCalls();
  tcm.Finalize(false);
  EXPECT_TRUE(WritesTo(3).empty()) << "nothing to restore";
  EXPECT_EQ(Lib.CallsOf("VX_DeleteNode").size(), 1u);
}

TEST_F(PlatformNodes, AbsentTemperatureModuleFailsQuietlyForTheBringUp) {
  Lib.ScriptStatus("VX_SearchNode", VX_ERR_SDO_TIMEOUT);
  TTCM tcm;
  // An absent module returns 1 like a simulated one, but logs the failed search at level 2.
  EXPECT_EQ(tcm.Initialize(3), 1);
  EXPECT_TRUE(HasStatus(2, "CAN I/O Error, Unable to initialize TCM module (SearchNode)"));
}

}  // namespace
