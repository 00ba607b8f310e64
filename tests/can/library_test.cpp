/*
 * Tests the CAN library layer: environment configuration, the board table that opens and releases
 * handles, and the built libcancomm.so, loaded with dlopen and driven only through its exported
 * VX_* functions. Configuration is read through a lookup callback, so the first test feeds a map
 * instead of the process environment. The library tests set the environment before VX_InitBoard,
 * because the board takes its configuration when it opens.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "can/master/board_table.h"
#include "can/master/can_config.h"
#include "test_node.h"

namespace {

TEST(CanLibraryConfig, DefaultsAndEnvironmentValues) {
  struct TCase {
    std::map<std::string, std::string> Env;
    std::string Channel;
    double TimeoutMs;
    bool Rig;
    bool Problem;
  };
  // Unset values give virtual:orvx, 1000 ms and no rig. An empty channel falls back to the default
  // and fractional timeouts are accepted. A timeout that is not a positive plain number keeps the
  // default and reports a problem.
  const std::vector<TCase> cases = {
      {{}, "virtual:orvx", 1000.0, false, false},
      {{{"ORVX_CAN_CHANNEL", "socketcan:can0"}, {"ORVX_CAN_SDO_TIMEOUT_MS", "250"}, {"ORVX_CAN_RIG", "1"}},
       "socketcan:can0",
       250.0,
       true,
       false},
      {{{"ORVX_CAN_CHANNEL", ""}, {"ORVX_CAN_SDO_TIMEOUT_MS", "12.5"}, {"ORVX_CAN_RIG", "0"}},
       "virtual:orvx",
       12.5,
       false,
       false},
      {{{"ORVX_CAN_SDO_TIMEOUT_MS", "fast"}}, "virtual:orvx", 1000.0, false, true},
      {{{"ORVX_CAN_SDO_TIMEOUT_MS", "0"}}, "virtual:orvx", 1000.0, false, true},
      {{{"ORVX_CAN_SDO_TIMEOUT_MS", "100ms"}}, "virtual:orvx", 1000.0, false, true},
  };
  for (const auto& c : cases) {
    std::string problems;
    const auto config = ReadCanLibraryConfig(
        [&](const char* name) -> const char* {
          auto it = c.Env.find(name);
          // Unknown names answer nullptr, as getenv would.
          return it == c.Env.end() ? nullptr : it->second.c_str();
        },
        &problems);
    EXPECT_EQ(config.Channel, c.Channel);
    EXPECT_EQ(config.SdoTimeoutMs, c.TimeoutMs);
    EXPECT_EQ(config.StartRig, c.Rig);
    // Any problem text counts; its wording is not checked.
    EXPECT_EQ(!problems.empty(), c.Problem) << problems;
  }
}

TEST(BoardTable, OpensBoardsOnTheConfiguredChannelAndReleasesThem) {
  TBoardTable table;
  TCanLibraryConfig config;
  config.Channel = "virtual:board-table";
  uint16_t first = 0, second = 0;
  // An empty rig starter is passed, which is accepted while StartRig is false.
  ASSERT_EQ(table.Open(config, {}, &first), VX_OK);
  ASSERT_EQ(table.Open(config, {}, &second), VX_OK);
  // Handles start above 0, so 0 and values past kMaxBoards never find a board.
  EXPECT_NE(first, 0);
  EXPECT_NE(first, second);
  EXPECT_NE(table.Find(first), nullptr);
  EXPECT_EQ(table.Find(0), nullptr);
  EXPECT_EQ(table.Find(TBoardTable::kMaxBoards + 1), nullptr);
  EXPECT_EQ(table.Release(first), VX_OK);
  EXPECT_EQ(table.Find(first), nullptr);
  // Releasing a handle twice is refused with VX_ERR_HANDLE.
  EXPECT_EQ(table.Release(first), VX_ERR_HANDLE);
  EXPECT_EQ(table.Release(second), VX_OK);
}

TEST(BoardTable, RefusesBadChannelsAndARigThatCannotStart) {
  TBoardTable table;
  uint16_t handle = 0;
  std::string error;
  TCanLibraryConfig config;
  // An unknown channel scheme fails and fills the error text.
  config.Channel = "carrier-pigeon:1";
  EXPECT_EQ(table.Open(config, {}, &handle, &error), VX_ERR_HANDLE);
  EXPECT_FALSE(error.empty());

  config.Channel = "virtual:rig-bus";
  config.StartRig = true;
  EXPECT_EQ(table.Open(config, {}, &handle), VX_ERR_HANDLE) << "no rig linked";
  // A starter that reports failure also refuses the board.
  EXPECT_EQ(table.Open(
                config, [](const std::string&) { return false; }, &handle),
            VX_ERR_HANDLE);
  std::string startedOn;
  EXPECT_EQ(table.Open(
                config,
                [&](const std::string& bus) {
                  startedOn = bus;
                  return true;
                },
                &handle),
            VX_OK);
  // The starter receives the bus name without the virtual: prefix.
  EXPECT_EQ(startedOn, "rig-bus");
  // A null handle pointer gives VX_ERR_ARGUMENT.
  EXPECT_EQ(table.Open(config, {}, nullptr), VX_ERR_ARGUMENT);
}

TEST(BoardTable, RunsOutOfHandlesCleanly) {
  TBoardTable table;
  TCanLibraryConfig config;
  config.Channel = "virtual:many-boards";
  uint16_t handle = 0;
  // Each open takes a new handle, since none is released.
  for (int i = 0; i < TBoardTable::kMaxBoards; ++i) ASSERT_EQ(table.Open(config, {}, &handle), VX_OK);
  EXPECT_EQ(table.Open(config, {}, &handle), VX_ERR_NO_RESOURCES);
}

// The shared library as the option loads it: only the C functions, its own in-process bus.
class CancommLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before any board opens, which is when the library reads them; 20 ms keeps the timeouts
    // below short.
    setenv("ORVX_CAN_CHANNEL", "virtual:cancomm-test", 1);
    setenv("ORVX_CAN_SDO_TIMEOUT_MS", "20", 1);
    // RTLD_NODELETE keeps the library mapped after dlclose, so its state lives on into later tests
    // in this process.
    Library = dlopen(ORVX_LIB_DIR "/libcancomm.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(Library, nullptr) << dlerror();
  }
  void TearDown() override {
    if (Library) dlclose(Library);
    unsetenv("ORVX_CAN_CHANNEL");
    unsetenv("ORVX_CAN_SDO_TIMEOUT_MS");
  }
  template <class F>
  F* Fn(const char* name) {
    // Null when the symbol is not exported, which the test checks with ASSERT_TRUE.
    return reinterpret_cast<F*>(dlsym(Library, name));
  }
  void* Library = nullptr;
};

TEST_F(CancommLibrary, ExportsTheOperationsAndAnswersThroughThem) {
  auto* initBoard = Fn<decltype(VX_InitBoard)>("VX_InitBoard");
  auto* initInterface = Fn<decltype(VX_InitInterface)>("VX_InitInterface");
  auto* readSdo = Fn<decltype(VX_ReadSDO)>("VX_ReadSDO");
  auto* searchNode = Fn<decltype(VX_SearchNode)>("VX_SearchNode");
  auto* readPdo = Fn<decltype(VX_ReadPDOEx)>("VX_ReadPDOEx");
  auto* getEvent = Fn<decltype(VX_GetEvent)>("VX_GetEvent");
  auto* release = Fn<decltype(VX_ReleaseBoard)>("VX_ReleaseBoard");
  auto* timeStamp = Fn<decltype(VX_TimeStamp)>("VX_TimeStamp");
  ASSERT_TRUE(initBoard && initInterface && readSdo && searchNode && readPdo && getEvent && release &&
              timeStamp);
  EXPECT_EQ(dlsym(Library, "_ZN10TCanMaster5StartEv"), nullptr) << "nothing but VX_* is exported";

  uint16_t handle = 0;
  ASSERT_EQ(initBoard(&handle, 0, 0, 0, 0), VX_OK);
  uint8_t buffer[VX_SDO_MAX_DATA];
  uint32_t length = 7, abort = 0x08000022;
  // Before VX_InitInterface, the board refuses transfers with VX_ERR_NOT_RUNNING.
  EXPECT_EQ(readSdo(handle, 3, 1, 0x1000, 0, &length, buffer, &abort), VX_ERR_NOT_RUNNING);
  ASSERT_EQ(initInterface(handle, 0, 0), VX_OK);
  EXPECT_EQ(readSdo(handle, 3, 1, 0x1000, 0, &length, buffer, &abort), VX_ERR_SDO_TIMEOUT)
      << "nobody on the bus";
  // On timeout the abort code and length are overwritten, replacing the 0x08000022 and 7 set
  // before the call.
  EXPECT_EQ(abort, 0x05040000U);
  EXPECT_EQ(length, 0U);
  EXPECT_EQ(searchNode(handle, 3), VX_ERR_SDO_TIMEOUT);
  uint8_t node = 0, pdo = 0, len = 0, data[8];
  double stamp = 0.0;
  // No PDO has been received yet, so VX_EMPTY; a null output or an unknown handle is refused.
  EXPECT_EQ(readPdo(handle, &node, &pdo, &len, data, &stamp), VX_EMPTY);
  EXPECT_EQ(readPdo(handle, nullptr, &pdo, &len, data, &stamp), VX_ERR_ARGUMENT);
  EXPECT_EQ(readPdo(static_cast<uint16_t>(handle + 1), &node, &pdo, &len, data, &stamp), VX_ERR_HANDLE);
  uint8_t a, b, c, d;
  EXPECT_EQ(getEvent(handle, &a, &b, &c, &d), VX_EMPTY);
  EXPECT_GT(timeStamp(), 0.0);
  // The second release fails because the handle is gone.
  EXPECT_EQ(release(handle), VX_OK);
  EXPECT_EQ(release(handle), VX_ERR_HANDLE);
}

#if defined(ORVX_HAVE_CANRIG)
// With the rig linked in, ORVX_CAN_RIG=1 puts the simulated modules on the library's own bus.
TEST_F(CancommLibrary, StartsTheSimulatedModulesWhenAsked) {
  setenv("ORVX_CAN_CHANNEL", "virtual:cancomm-rig", 1);
  setenv("ORVX_CAN_SDO_TIMEOUT_MS", "10000", 1);  // answers are expected: no race with a loaded machine
  setenv("ORVX_CAN_RIG", "1", 1);
  auto* initBoard = Fn<decltype(VX_InitBoard)>("VX_InitBoard");
  auto* initInterface = Fn<decltype(VX_InitInterface)>("VX_InitInterface");
  auto* searchNode = Fn<decltype(VX_SearchNode)>("VX_SearchNode");
  auto* readSdo = Fn<decltype(VX_ReadSDO)>("VX_ReadSDO");
  auto* release = Fn<decltype(VX_ReleaseBoard)>("VX_ReleaseBoard");
  uint16_t handle = 0;
  ASSERT_EQ(initBoard(&handle, 0, 0, 0, 0), VX_OK);
  // Unset right after VX_InitBoard, since the rig request is taken when the board opens.
  unsetenv("ORVX_CAN_RIG");
  ASSERT_EQ(initInterface(handle, 0, 0), VX_OK);
  // Nodes 22 and 10 answer on the rig's bus.
  EXPECT_EQ(searchNode(handle, 22), VX_OK) << "the measurement module";
  EXPECT_EQ(searchNode(handle, 10), VX_OK) << "the motor";
  uint8_t buffer[VX_SDO_MAX_DATA];
  uint32_t length = 0, abort = 0;
  EXPECT_EQ(readSdo(handle, 10, 1, 0x1008, 0, &length, buffer, &abort), VX_OK) << std::hex << abort;
  EXPECT_GT(length, 0U);
  // The rig serves the bus it was started on; a board asking for it on another bus is refused.
  setenv("ORVX_CAN_CHANNEL", "virtual:cancomm-rig-elsewhere", 1);
  setenv("ORVX_CAN_RIG", "1", 1);
  uint16_t second = 0;
  EXPECT_EQ(initBoard(&second, 0, 0, 0, 0), VX_ERR_HANDLE);
  // The rig flag is removed again so that later tests do not ask for a rig.
  unsetenv("ORVX_CAN_RIG");
  EXPECT_EQ(release(handle), VX_OK);
}
#endif

}  // namespace
