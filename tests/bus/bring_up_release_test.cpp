#include <vector>

#include "bus/bring_up.h"
#include "bus/tcm.h"
#include "bus_fixture.h"

namespace {

// A start that fails after some hardware came up falls back to simulation; what did come up is
// released first, while it is still known as hardware.
class BringUpRelease : public TBusFixture {
 protected:
  void SetUp() override {
    TBusFixture::SetUp();
    ResetBringUp();
    gOption.ProductName = "ORVX II";
    gOption.PlatformKind = kPlatformGlacio;
    gOption.SimulationMask = 0;
    gOption.OnlineState = 1;
  }
  void TearDown() override {
    DisconnectRzm(false);
    ResetBringUp();
    TBusFixture::TearDown();
  }
};

TEST_F(BringUpRelease, FailedStartGivesTheTemperatureModuleItsTimeoutBackAndTheBoardAndRunsSimulated) {
  Lib.SetObject(3, 0x6055, 1, U32Bytes(3000));
  InitializeRzm();  // the measurement module never answers its identity on the fake
  EXPECT_EQ(gOption.OnlineState.load(), 2);
  EXPECT_EQ(gOption.SimulationMask.load() & kSimAll, kSimAll);
  std::vector<std::vector<uint8_t>> timeouts;
  for (const auto& c : Lib.CallsOf("VX_WriteSDO"))
    if (c.Args[1] == 3 && c.Args[3] == 0x6055) timeouts.push_back(c.Data);
  ASSERT_EQ(timeouts.size(), 2u);
  EXPECT_EQ(timeouts[0], U32Bytes(10000));
  EXPECT_EQ(timeouts[1], U32Bytes(3000));
  EXPECT_EQ(*Lib.Object(3, 0x6055, 1), U32Bytes(3000));
  EXPECT_EQ(Lib.CallsOf("VX_ReleaseBoard").size(), 1u);
  bool tcmDeleted = false;
  for (const auto& c : Lib.CallsOf("VX_DeleteNode")) tcmDeleted = tcmDeleted || c.Args[1] == 3;
  EXPECT_TRUE(tcmDeleted);
  // The option goes on with simulated modules on a simulated bus.
  EXPECT_EQ(gBus.CanHandle.load(), 1);
  EXPECT_FALSE(gBus.BoardOpen.load());
  // Nothing is left to release at the later shutdown.
  Lib.ClearCalls();
  DisconnectRzm(false);
  EXPECT_TRUE(Lib.Calls().empty());
}

}  // namespace
