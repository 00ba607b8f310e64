/*
 * Exercises TCAN, the link to the CAN library. It covers the bring-up order and the board release,
 * the all-simulated path, and raw SDO transfers guarded by OnlineState and SdoLock. It also covers
 * the keep-alive PDO counter, the prefixes ErrorStatus adds, and how Create builds the platform's
 * module objects from gBus.Factories. TRecordingCanLibrary records every call with its Op name,
 * integer Args and Data bytes, and it can script a failing status, an SDO answer or a blocked
 * call. Most tests open the bus with OpenBus from the fixture, and the tests read the outcome from
 * those records, gBus and the status history.
 */
#include <thread>

#include "bus/can_callbacks.h"
#include "bus_fixture.h"

namespace {

using CanLinkTest = TBusFixture;

TEST_F(CanLinkTest, SimulatedBusNeverCallsTheLibrary) {
  // With every part simulated, InitComm sets handle 1 and each operation returns 0 without a
  // single library call. The raw ReadSDO is the exception and fails.
  gOption.SimulationMask = kSimAll;
  gBus.Can = std::make_unique<TCAN>();
  gBus.Can->Create();
  EXPECT_EQ(gBus.Can->InitComm(), 0);
  EXPECT_EQ(gBus.CanHandle.load(), 1);
  EXPECT_EQ(gBus.Can->SetOperational(), 0);
  const uint8_t pdo[8] = {};
  EXPECT_EQ(TCAN::WritePDO(15, 1, pdo), 0);
  EXPECT_EQ(SendBusKeepAlive(), 0);
  TTestModule module;
  EXPECT_EQ(module.SendSDO(47, 0.5), 0);
  double v = 0;
  EXPECT_EQ(module.ReadSDO(47, v), 0);
  int32_t len = 0;
  uint8_t data[8];
  EXPECT_NE(TCAN::ReadSDO(22, 0x2004, 0, len, data, 8), 0) << "a raw transfer has nowhere to go";
  gBus.Can->Free();
  EXPECT_EQ(gBus.CanHandle.load(), 0);
  EXPECT_TRUE(Lib.Calls().empty());
}

TEST_F(CanLinkTest, InitCommOpensTheBoardAndTakesTheLibraryClock) {
  // The library clock is set before bring-up so the test can see CanTimeStamp take its value from
  // the library.
  Lib.SetTimeStamp(42.5);
  gBus.Can = std::make_unique<TCAN>();
  ASSERT_EQ(gBus.Can->InitComm(), 0);
  const auto calls = Lib.Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].Op, "VX_InitBoard");
  EXPECT_EQ(calls[1].Op, "VX_DefineCallbacks");
  EXPECT_EQ(calls[1].Args, (std::vector<int64_t>{1, 1, 1, 1, 1})) << "all four callbacks are given";
  EXPECT_EQ(calls[2].Op, "VX_InitInterface");
  EXPECT_EQ(gBus.CanHandle.load(), TRecordingCanLibrary::kHandle);
  EXPECT_DOUBLE_EQ(CanTimeStamp(), 42.5);

  // A second InitComm on an open board returns 0 without calling VX_InitBoard again.
  EXPECT_EQ(gBus.Can->InitComm(), 0) << "an open board is kept";
  EXPECT_EQ(Lib.CallsOf("VX_InitBoard").size(), 1u);

  // Free still releases the board even though the mask now says simulated, so the release follows
  // the board that was opened rather than the mask.
  gOption.SimulationMask = kSimAll;  // a failed bring-up widens the mask after the board came up
  gBus.Can->Free();
  EXPECT_EQ(Lib.CallsOf("VX_ReleaseBoard").size(), 1u) << "the board that was opened is released";
  EXPECT_EQ(gBus.CanHandle.load(), 0);
  Lib.ClearCalls();
  CanTimeStamp();
  EXPECT_TRUE(Lib.CallsOf("VX_TimeStamp").empty()) << "a closed bus no longer drives the clock";
}

// Each bring-up step is made to fail in turn, and InitComm then returns 1 with a mode 2 message
// naming the step. The board is released only when VX_InitBoard had succeeded, and the handle and
// BoardOpen are reset either way.
TEST_F(CanLinkTest, InitCommReportsTheFailingStepAndGivesTheBoardBack) {
  struct TCase {
    const char* FailingOp;
    const char* Message;
    size_t Releases;
  };
  const TCase cases[] = {
      {"VX_InitBoard", "CAN I/O Error, Unable to initialize CAN controller (InitBoard)", 0},
      {"VX_DefineCallbacks", "CAN I/O Error, Unable to initialize CAN controller( CallBacks)", 1},
      {"VX_InitInterface", "CAN I/O Error, Unable to initialize CAN controller (InitInterface)", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FailingOp);
    ClearStatusHistory();
    Lib.ClearCalls();
    Lib.ScriptStatus(c.FailingOp, VX_ERR_SEND);
    TCAN can;
    EXPECT_EQ(can.InitComm(), 1);
    EXPECT_TRUE(HasStatus(2, c.Message));
    EXPECT_EQ(Lib.CallsOf("VX_ReleaseBoard").size(), c.Releases);
    EXPECT_EQ(gBus.CanHandle.load(), 0);
    EXPECT_FALSE(gBus.BoardOpen.load());
  }
}

TEST_F(CanLinkTest, SetOperationalAddressesAllNodesAndReportsAFailure) {
  OpenBus();
  EXPECT_EQ(gBus.Can->SetOperational(), 0);
  ASSERT_EQ(Lib.CallsOf("VX_SetOperational").size(), 1u);
  // The library is asked to make nodes operational with node argument 0, the address of all nodes.
  EXPECT_EQ(Lib.CallsOf("VX_SetOperational")[0].Args, (std::vector<int64_t>{1, 0}));
  Lib.ScriptStatus("VX_SetOperational", VX_ERR_SEND);
  // A failing library status is returned unchanged and also reported as an error.
  EXPECT_EQ(gBus.Can->SetOperational(), VX_ERR_SEND);
  EXPECT_TRUE(HasStatus(2, "CAN I/O Error, Unable to initialize modules (SetOperational)"));
}

TEST_F(CanLinkTest, RawTransfersAreRefusedWhileNotOperational) {
  OpenBus();
  Lib.SetObject(22, 0x2004, 0, {3});
  // OnlineState 2 makes raw transfers return 3 and clear len before any library call.
  gOption.OnlineState = 2;
  int32_t len = 99;
  uint8_t data[8] = {};
  EXPECT_EQ(TCAN::ReadSDO(22, 0x2004, 0, len, data, 8), 3);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(TCAN::WriteSDO(22, 0x2004, 0, 1, data, 8), 3);
  EXPECT_TRUE(Lib.Calls().empty());

  gBus.Can->Free();
  gOption.OnlineState = 0;
  // Once the bus is freed, a raw read returns 6 even while online.
  EXPECT_EQ(TCAN::ReadSDO(22, 0x2004, 0, len, data, 8), 6) << "a closed bus";
}

TEST_F(CanLinkTest, RawReadCopiesOnlyWhatFitsAndRejectsOverlongAnswers) {
  OpenBus();
  struct TCase {
    size_t Answer;
    int32_t MaxLen;
    int32_t Status;
    int32_t Len;
  };
  // Each case gives the answer length, the caller's MaxLen and the expected status and len. An
  // 8-byte answer into MaxLen 4 is cut to 4 with status 0. A 300-byte answer exceeds the 255 limit
  // and gives status 12 with nothing copied.
  const TCase cases[] = {{0, 255, 0, 0}, {3, 255, 0, 3}, {8, 4, 0, 4}, {255, 255, 0, 255}, {300, 255, 12, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Answer);
    std::vector<uint8_t> answer(c.Answer);
    for (size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<uint8_t>(i + 1);
    Lib.ScriptSdoRead(22, 0x2008, 0, {VX_OK, answer, 0});
    // The 0xEE byte just past MaxLen must survive, which proves nothing is written beyond the
    // caller's limit.
    std::vector<uint8_t> buffer(static_cast<size_t>(c.MaxLen) + 1, 0xEE);  // one guard byte behind
    int32_t len = -1;
    EXPECT_EQ(TCAN::ReadSDO(22, 0x2008, 0, len, buffer.data(), c.MaxLen), c.Status);
    EXPECT_EQ(len, c.Len);
    for (int32_t i = 0; i < c.Len; ++i) EXPECT_EQ(buffer[static_cast<size_t>(i)], i + 1);
    EXPECT_EQ(buffer.back(), 0xEE);
  }
}

TEST_F(CanLinkTest, RawTransfersOfTheMeasurementModuleAreTraced) {
  TraceFlags = kTraceOrvx;
  OpenBus();
  Lib.ScriptSdoRead(22, 0x2008, 0, {VX_OK, {0x0A, 0x1F}, 0});
  Lib.ScriptSdoRead(22, 0x2004, 7, {VX_ERR_SDO_ABORT, {}, 0x06020000});
  Lib.ScriptSdoRead(10, 0x2008, 0, {VX_OK, {0x01}, 0});
  uint8_t data[8] = {};
  int32_t len = 0;
  TCAN::ReadSDO(22, 0x2008, 0, len, data, 8);
  TCAN::ReadSDO(22, 0x2004, 7, len, data, 8);
  TCAN::ReadSDO(10, 0x2008, 0, len, data, 8);
  const uint8_t out[2] = {0x00, 0xAB};
  TCAN::WriteSDO(22, 0x2051, 1, 2, out, 255);
  // Data bytes are printed in hex without zero padding, so 0x0A,0x1F reads as "a1f" and 0x00,0xAB
  // as "0ab".
  EXPECT_TRUE(TraceHas("SdoRd:  22 2008 0 len: 2 data: a1f"));
  // A failed read prints its status and the abort code in hex instead of data.
  EXPECT_TRUE(TraceHas("SdoRd:  22 2004 7 len: 0 err 7 code 6020000 "));
  EXPECT_TRUE(TraceHas("SdoWr:  22 2051 1 len: 2 data: 0ab"));
  EXPECT_FALSE(TraceHas("SdoRd:  10")) << "only the measurement module's node is traced";
}

TEST_F(CanLinkTest, KeepAliveGoesOutOnlyOnAnOpenBusAndCountsTo127) {
  const uint8_t pdo[8] = {};
  // With no bus object, WritePDO returns 6.
  EXPECT_EQ(TCAN::WritePDO(15, 1, pdo), 6) << "no bus object";
  OpenBus();
  // The keep-alive goes out as node 15 PDO 1 with a counter in byte 7 that runs 0..127 and then
  // wraps. For example, call 5 carries 5, call 127 carries 127, call 128 carries 0 and call 129
  // carries 1.
  for (int i = 0; i < 130; ++i) ASSERT_EQ(SendBusKeepAlive(), 0);
  const auto calls = Lib.CallsOf("VX_WritePDO");
  ASSERT_EQ(calls.size(), 130u);
  EXPECT_EQ(calls[0].Args, (std::vector<int64_t>{1, 15, 1}));
  EXPECT_EQ(calls[5].Data, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 5}));
  EXPECT_EQ(calls[127].Data[7], 127);
  EXPECT_EQ(calls[128].Data[7], 0);
  EXPECT_EQ(calls[129].Data[7], 1);
  gBus.Can->Free();
  EXPECT_EQ(TCAN::WritePDO(15, 1, pdo), 6) << "a freed bus";
}

TEST_F(CanLinkTest, OneSdoExchangeAtATimeAndTheLockOnlyAroundTheCall) {
  OpenBus();
  Lib.SetObject(22, 0x2004, 0, {1});
  // VX_ReadSDO now waits inside the library until Release, so the reader thread stays in the
  // middle of its exchange.
  Lib.Block("VX_ReadSDO");
  std::thread reader([] {
    int32_t len = 0;
    uint8_t data[4];
    TCAN::ReadSDO(22, 0x2004, 0, len, data, 4);
  });
  while (Lib.Blocked() == 0) std::this_thread::yield();
  // try_lock fails here, so there is nothing to unlock.
  EXPECT_FALSE(gBus.SdoLock.try_lock()) << "a second exchange waits while one is inside the library";
  // A node that does not answer holds up other SDO traffic only; the library's thread still delivers.
  Lib.PushPdo({22, 1, 8, {0, 0, 0x80, 0x3F, 1, 0, 0, 0}, 2.0});
  Lib.RunCallbacks();
  {
    std::lock_guard lk(gBus.PdoStatsLock);
    EXPECT_EQ(gBus.PdoSample, 1.0f);
  }
  Lib.Release();
  reader.join();
  ASSERT_TRUE(gBus.SdoLock.try_lock()) << "the lock is given back with the answer";
  gBus.SdoLock.unlock();
}

TEST_F(CanLinkTest, ErrorStatusPrefixesByMode) {
  struct TCase {
    int32_t Mode;
    const char* Text;
  };
  // Mode 0 adds no prefix. Mode 1 and the negative mode both get the Warning prefix, and mode 2
  // gets the Error prefix.
  const TCase cases[] = {
      {0, "x"}, {1, "CAN I/O Warning, x"}, {-2, "CAN I/O Warning, x"}, {2, "CAN I/O Error, x"}};
  for (const auto& c : cases) {
    ClearStatusHistory();
    TCAN::ErrorStatus(c.Mode, "x");
    EXPECT_TRUE(HasStatus(c.Mode, c.Text)) << c.Mode;
  }
}

TEST_F(CanLinkTest, CreateMakesThePlatformsModulesFromTheFactories) {
  gSettings.OrvxNode = 29;
  gSettings.MotorNode = 11;
  int made = 0;
  auto factory = [&made] {
    ++made;
    return std::make_unique<TTestModule>();
  };
  // All five factories are the same counting lambda, so `made` counts every module object Create
  // builds.
  gBus.Factories = {factory, factory, factory, factory, factory};
  struct TCase {
    int32_t Platform;
    bool Calvon;
    bool Tcm;
  };
  // Every platform gets OrvxModule, Motor and Oven. Only kPlatformCalvon adds Calvon, and only
  // kPlatformGlacio adds Tcm.
  for (const TCase c : {TCase{kPlatformZnta, false, false}, TCase{kPlatformCalvon, true, false},
                        TCase{kPlatformGlacio, false, true}}) {
    SCOPED_TRACE(c.Platform);
    gOption.PlatformKind = c.Platform;
    TCAN can;
    can.Create();
    EXPECT_TRUE(can.OrvxModule && can.Motor && can.Oven);
    EXPECT_EQ(can.Calvon != nullptr, c.Calvon);
    EXPECT_EQ(can.Tcm != nullptr, c.Tcm);
    const int before = made;
    can.Create();
    EXPECT_EQ(made, before) << "existing objects are kept";
  }
  // Create copies the node numbers from gSettings into gBus.
  EXPECT_EQ(gBus.OrvxNode.load(), 29);
  EXPECT_EQ(gBus.MotorNode.load(), 11);
}

}  // namespace
