// The oven object against the recording fake bus: finding the module, initialising it, redirect
// requests, the monitor's checks and a recovery that cannot succeed.
#include <gtest/gtest.h>

#include "oven_fixture.h"
#include "temperature/oven_redirect.h"
#include "temperature/oven_table.h"

namespace {

using TOvenModule = TOvenFixture;

std::vector<uint8_t> Wide(const std::string& s) {
  std::vector<uint8_t> b;
  for (char c : s) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
  }
  b.push_back(0);
  b.push_back(0);
  b.push_back('X');  // after the terminating 0: never part of the text
  return b;
}

// The identity comes as 16-bit characters; a maximum that cannot be read falls back to 1000 K and
// makes the search report the read's status while the remaining steps still run.
TEST_F(TOvenModule, CheckForModuleReadsWideIdentityAndFallsBackOnAnUnreadableMaximum) {
  Lib.SetObject(kNode, 0x1008, 0, Wide("Veltrane Oven Module"));
  Lib.SetObject(kNode, 0x1009, 0, Wide("Rev B"));
  Lib.SetObject(kNode, 0x100A, 0, Wide("02.01"));
  Lib.ScriptSdoRead(kNode, 0x6003, 2, {VX_ERR_SDO_ABORT, {}, 0x06020000});
  auto& oven = Make<TCnOven>();
  const int32_t r = oven.CheckForModule();
  EXPECT_EQ(r, VX_ERR_SDO_ABORT);
  EXPECT_EQ(oven.DeviceName, "Veltrane Oven Module");
  EXPECT_EQ(oven.HardwareVersion, "Rev B");
  EXPECT_EQ(oven.SoftwareVersion, "02.01");
  EXPECT_EQ(oven.OvenMinTemp, 300);
  EXPECT_EQ(oven.OvenMaxTemp, 1000);
  EXPECT_TRUE(HasStatus(2, "CAN I/O Error, Error reading Oven Max Temp, setting default = 1000K."));
  EXPECT_EQ(Lib.CallsOf("VX_SetPreOperational").size(), 1u) << "the steps after the limits still ran";
}

// Initialisation writes the safe state in order and sets up the temperature PDO once; a module that
// reports its error state stops the initialisation.
TEST_F(TOvenModule, InitializeWritesTheSafeStateAndStopsOnAnErrorState) {
  auto& oven = Make<TCnOven>();
  ASSERT_EQ(oven.Initialize(kNode), 0);
  EXPECT_TRUE(oven.OvenAlive.load());
  EXPECT_EQ(oven.OvenMaxTemp, 1100);
  std::vector<std::pair<int, int>> order;
  for (const auto& c : Lib.CallsOf("VX_WriteSDO"))
    if (c.Args[3] != 0x2050) order.emplace_back(c.Args[3], c.Args[4]);  // not the calibration memory's
  const std::vector<std::pair<int, int>> expected = {{0x6002, 1}, {0x6000, 4}, {0x6000, 1}, {0x6000, 3},
                                                     {0x6000, 2}, {0x6005, 2}, {0x1800, 2}};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(WritesTo(0x1800, 2), (std::vector<std::vector<uint8_t>>{{0xFF}}));
  EXPECT_EQ(Lib.CallsOf("VX_CreatePDO").size(), 1u);
  EXPECT_EQ(oven.StatusLabel, "Status: [Oven Selected]");
  ASSERT_EQ(oven.Initialize(kNode), 0);
  EXPECT_EQ(Lib.CallsOf("VX_CreatePDO").size(), 1u) << "the PDO exists already";

  Lib.ClearCalls();
  SetU16(0x6001, 5, kOvenError);
  EXPECT_EQ(oven.Initialize(kNode), kOvenError);
  EXPECT_TRUE(HasStatus(2, "Oven is in error state, cannot continue."));
  EXPECT_TRUE(WritesTo(0x6002, 1).empty()) << "nothing is set up on a module in its error state";
}

// A redirect request is carried out only as a temperature request while redirecting; a set point
// outside the oven's limits is refused without touching the module and without a restart.
TEST_F(TOvenModule, RedirectRequestsSetTheModuleWithinTheLimitsOnly) {
  auto& oven = Make<TCnOven>();
  oven.OvenMinTemp = 300;
  oven.OvenMaxTemp = 1100;
  const auto request = [](double k, double rate, int32_t approach) {
    std::lock_guard lk(gOvenHost.Lock);
    gOvenHost.LastSetTemp = {k, rate, approach};
  };
  request(500, 10, 1);
  oven.Redirecting = false;
  EXPECT_EQ(oven.HandleRedirect(1, 0), 0);
  oven.Redirecting = true;
  EXPECT_EQ(oven.HandleRedirect(0, 0), 0);
  EXPECT_TRUE(Lib.CallsOf("VX_WriteSDO").empty()) << "neither request is one for the oven";

  request(1200, 10, 0);
  oven.WMRedirect(1, 0);
  EXPECT_TRUE(HasStatus(2, "CAN I/O Error, Oven unable to set temp set point.  Error: 3"));
  EXPECT_TRUE(Lib.CallsOf("VX_WriteSDO").empty());
  EXPECT_FALSE(HasStatus(1, "Oven temperature control error, attempting restart"));

  request(500, 10, 1);
  oven.StartingUp = true;
  gBus.OvenRedirectReceived = false;
  EXPECT_EQ(oven.HandleRedirect(1, 0), 0);
  ASSERT_EQ(WritesTo(0x6000, 1).size(), 1u);
  EXPECT_EQ(RealOf(WritesTo(0x6000, 1)[0]), 500.0f);
  EXPECT_EQ(RealOf(WritesTo(0x6000, 2)[0]), 10.0f);
  EXPECT_EQ(WritesTo(0x6000, 3), (std::vector<std::vector<uint8_t>>{{1}}));
  EXPECT_EQ(WritesTo(0x6000, 4), (std::vector<std::vector<uint8_t>>{{1}}));
  EXPECT_TRUE(gBus.OvenRedirectReceived.load());
  EXPECT_FALSE(oven.StartingUp);
}

// Status words: the working ones pass, standby passes on Calvon and Glacio only, and error, zero and
// words the module does not define stop the pass, on both variants.
TEST_F(TOvenModule, MonitorChecksTheStatusWordIncludingWordsOutsideTheTable) {
  struct TCase {
    uint16_t Status;
    int32_t Cn, Znta;
  };
  const TCase cases[] = {{3, 0, 0}, {6, 0, 0}, {2, 0, 1}, {0, 2, 1}, {8, 2, 1}, {9, 2, 1}, {0xFFFF, 2, 1}};
  for (bool znta : {false, true}) {
    TOvenHWBase& oven = znta ? static_cast<TOvenHWBase&>(Make<TZntaOven>()) : Make<TCnOven>();
    oven.Active = true;
    oven.StartingUp = false;
    oven.OvenMinTemp = 300;
    oven.OvenMaxTemp = 1000;
    SetOvenPdo(500, 3);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.Status) + (znta ? " ZNTA" : " Calvon"));
      ClearStatusHistory();
      SetU16(0x6001, 5, c.Status);
      const int32_t expected = znta ? c.Znta : c.Cn;
      EXPECT_EQ(oven.MonitorOvenSystem(), expected);
      EXPECT_EQ(HasStatus(2, "Error, unexpected oven error or standby status."), expected != 0);
    }
  }
}

// A reading that stays out of range is looked at nine times and then stops the pass.
TEST_F(TOvenModule, MonitorStopsOnATemperatureThatStaysOutOfRange) {
  auto& oven = Make<TCnOven>();
  oven.Active = true;
  oven.OvenMinTemp = 300;
  oven.OvenMaxTemp = 1100;
  SetU16(0x6001, 5, 3);
  SetOvenPdo(1300, 8);
  EXPECT_EQ(oven.MonitorOvenSystem(), 6);
  size_t rereads = 0;
  for (const auto& r : StatusHistory())
    rereads +=
        r.Text == "CAN I/O Warning, Oven Temperature reading out of range (1300.0K), re-reading..." ? 1 : 0;
  EXPECT_EQ(rereads, 9u);
  EXPECT_TRUE(HasStatus(2, "CAN I/O Error, Error!  Oven Temperature out of range, oven must shut down."));
  SetOvenPdo(1150, 3);
  EXPECT_EQ(oven.MonitorOvenSystem(), 0) << "up to 100 K above the maximum is still a reading";
}

// A module that stops answering: the monitor's restart cannot find it, so the oven is shut down (the
// heater told to go off), without re-opening the shared bus and without running through every attempt.
TEST_F(TOvenModule, SilentModuleEndsInAShutdownWithoutReopeningTheBus) {
  auto& oven = Make<TCnOven>();
  ASSERT_EQ(oven.Initialize(kNode), 0);
  oven.Active = true;
  oven.StartingUp = false;
  oven.SetOvenTimer(10000, true);
  Lib.ClearCalls();
  Lib.SetDefaultStatus("VX_ReadSDO", VX_ERR_SDO_TIMEOUT);
  Lib.SetDefaultStatus("VX_SearchNode", VX_ERR_SDO_TIMEOUT);
  oven.OvenTimerTimer();
  EXPECT_TRUE(HasStatus(1, "Oven command error, attempting restart."));
  EXPECT_TRUE(HasStatus(2, "An unrecoverable Oven Module error occurred. The Oven has been shut down"));
  EXPECT_FALSE(oven.Active);
  EXPECT_FALSE(oven.OvenAlive.load());
  EXPECT_FALSE(oven.OvenTimerOn());
  EXPECT_FALSE(oven.Recovering());
  EXPECT_EQ(WritesTo(0x6002, 1), (std::vector<std::vector<uint8_t>>{{0}})) << "heater off";
  EXPECT_TRUE(Lib.CallsOf("VX_InitBoard").empty());
  size_t attempts = 0;
  for (const auto& r : StatusHistory())
    attempts += r.Text == "Oven error occurred.  Attempting Recovery..." ? 1 : 0;
  EXPECT_EQ(attempts, 1u);
}

// With the oven simulated the monitor ramps 5 K a tick between 300 K and the variant's maximum;
// reads leave the caller's value alone and nothing reaches the bus.
TEST_F(TOvenModule, SimulatedOvenRampsAndTouchesNothing) {
  gOption.SimulationMask = kSimOven;
  for (bool znta : {false, true}) {
    SCOPED_TRACE(znta ? "ZNTA" : "Calvon");
    TOvenHWBase& oven = znta ? static_cast<TOvenHWBase&>(Make<TZntaOven>()) : Make<TCnOven>();
    const int32_t top = znta ? 1000 : 1100;
    ASSERT_EQ(oven.StartUp(false), 0);
    EXPECT_TRUE(oven.OvenTimerOn());
    std::vector<int32_t> seen;
    for (int i = 0; i < 2 * (top - 300) / 5 + 1; ++i) {
      ASSERT_EQ(oven.MonitorOvenSystem(), 0);
      seen.push_back(static_cast<int32_t>(gOvenHost.LastTemperature.load()));
    }
    EXPECT_EQ(seen.front(), 305);
    EXPECT_EQ(seen[static_cast<size_t>((top - 300) / 5 - 1)], top);
    EXPECT_EQ(seen[static_cast<size_t>((top - 300) / 5)], top - 5);
    EXPECT_EQ(seen.back(), 305) << "turned up again at 300 K";
    double v = 42;
    int32_t i = 7;
    EXPECT_EQ(oven.ReadSDO(kOvenStatusWord, v), 0);
    EXPECT_EQ(oven.ReadSDO(kOvenStatusWord, i), 0);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(i, 7);
    oven.ShutDown();
    EXPECT_FALSE(oven.OvenTimerOn());
  }
  EXPECT_TRUE(Lib.CallsOf("VX_ReadSDO").empty());
  EXPECT_TRUE(Lib.CallsOf("VX_WriteSDO").empty());
  gBus.Can->Free();
  double v = 1;
  EXPECT_EQ(Oven->ReadSDO(kOvenStatusWord, v), 6) << "bus not open";
}

// The wizard's heater-stick check: working words give 0, an unplugged stick 1, anything else 2; a
// status that cannot be read gives the read's status.
TEST_F(TOvenModule, HeaterStickCheckMapsTheStatusWord) {
  auto& oven = Make<TCnOven>();
  const std::pair<uint16_t, int32_t> cases[] = {{2, 0}, {5, 0}, {7, 0}, {1, 1}, {0, 2}, {8, 2}, {0xFFFF, 2}};
  for (const auto& [status, expected] : cases) {
    SetU16(0x6001, 5, status);
    EXPECT_EQ(oven.CheckHeaterStick(), expected) << status;
  }
  Lib.ScriptSdoRead(kNode, 0x6001, 5, {VX_ERR_SDO_TIMEOUT, {}, 0x05040000});
  EXPECT_EQ(oven.CheckHeaterStick(), VX_ERR_SDO_TIMEOUT);
  EXPECT_TRUE(HasStatus(2, "CAN I/O Error, Unable to determine oven status, oven cannot continue."));
}

// The heater test waits for the module to enter its test mode before setting the current, gives up
// after 10 s of a module that never does, and its stop sets the current back to 0.
TEST_F(TOvenModule, HeaterTestSetsTheCurrentOnlyOnceTheModuleIsInTestMode) {
  auto& oven = Make<TCnOven>();
  SetU16(0x6001, 5, kOvenHeaterTest);
  EXPECT_EQ(oven.TestHeater(true, 1.5), 0);
  EXPECT_EQ(WritesTo(0x6002, 1), (std::vector<std::vector<uint8_t>>{{3}}));
  ASSERT_EQ(WritesTo(0x6002, 2).size(), 1u);
  EXPECT_EQ(RealOf(WritesTo(0x6002, 2)[0]), 1.5f);
  EXPECT_EQ(oven.TestHeater(false, 0), 0);
  EXPECT_EQ(RealOf(WritesTo(0x6002, 2).back()), 0.0f);

  Lib.ClearCalls();
  SetU16(0x6001, 5, 2);
  EXPECT_EQ(oven.TestHeater(true, 1.5), 1);
  EXPECT_TRUE(HasStatus(2, "Error!  Timed out reading status during heater test"));
  EXPECT_TRUE(WritesTo(0x6002, 2).empty()) << "no current without the test mode";
}

// Once the oven is gone nothing carries out a temperature request any more.
TEST_F(TOvenModule, NoRequestReachesAFreedOven) {
  auto& oven = Make<TCnOven>();
  gOption.SimulationMask = kSimOven;
  ASSERT_EQ(oven.StartUp(false), 0);
  Oven.reset();
  EXPECT_FALSE(DeliverOvenRedirect(1, 0));
}

}  // namespace
