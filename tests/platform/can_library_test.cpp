/*
 * Covers two parts of the CAN library layer. The first is the loader, which binds a shared library
 * at run time and forwards each VX_ call to it. The second is a recording fake that stands in for
 * that library. The loader tests show that a missing file, or a library without the VX_ symbols,
 * leaves the loader unloaded but still callable, and that the environment can name the one file to
 * try. The fake tests check its ordered call log, its queued SDO and status answers, PDO and event
 * queues drained through callbacks, and a hook that holds one operation while others still run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>

#include "common/clock.h"
#include "platform/can/can_library_loader.h"
#include "support/ci_skip.h"
#include "support/recording_can_library.h"

namespace {

// ---- Loader ---------------------------------------------------------------------------------------

TEST(CanLibraryLoader, RefusesMissingFilesAndLibrariesWithoutTheOperations) {
  TCanLibraryLoader loader;
  std::string error;
  EXPECT_FALSE(loader.LoadFrom("/nonexistent/libcancomm.so", &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  // FAKE_ZNTA_LIBRARY opens but exports different symbols, so the failure comes from symbol lookup
  // rather than from opening the file, and the error text must name each missing operation.
  EXPECT_FALSE(loader.LoadFrom(FAKE_ZNTA_LIBRARY, &error)) << "a library lacking the VX_* symbols";
  EXPECT_NE(error.find("VX_InitBoard"), std::string::npos) << error;
  EXPECT_NE(error.find("VX_TimeStamp"), std::string::npos) << error;
  EXPECT_FALSE(loader.Loaded());
  uint16_t handle = 0;
  // The forwarding methods stay callable while unloaded: an int call answers VX_ERR_NO_LIBRARY and
  // the time stamp answers 0.0, so callers need no separate Loaded() check.
  EXPECT_EQ(loader.VX_InitBoard(&handle, 0, 0, 0, 0), VX_ERR_NO_LIBRARY);
  EXPECT_EQ(loader.VX_TimeStamp(), 0.0);
}

TEST(CanLibraryLoader, EnvironmentNamesTheOnlyFileTried) {
  // With no path given, Load() tries only the file named here; the error mentioning elsewhere.so
  // shows it was that file, and the variable is unset again at the end.
  setenv("ORVX_CAN_LIBRARY", "/nonexistent/elsewhere.so", 1);
  TCanLibraryLoader loader;
  std::string error;
  EXPECT_FALSE(loader.Load(&error));
  EXPECT_NE(error.find("elsewhere.so"), std::string::npos) << error;
  unsetenv("ORVX_CAN_LIBRARY");
}

TEST(CanLibraryLoader, LoadsTheBuiltLibraryAndForwardsCalls) {
  const std::string path = ORVX_LIB_DIR "/libcancomm.so";
  if (!std::filesystem::exists(path)) ORVX_SKIP_UNLESS_CI("libcancomm.so is not built in this tree");
  setenv("ORVX_CAN_CHANNEL", "virtual:loader-test", 1);
  TCanLibraryLoader loader;
  std::string error;
  ASSERT_TRUE(loader.LoadFrom(path, &error)) << error;
  uint16_t handle = 0;
  ASSERT_EQ(loader.VX_InitBoard(&handle, 0, 0, 0, 0), VX_OK);
  EXPECT_EQ(loader.VX_CheckSync(handle), VX_EMPTY);
  // One past the handle returned by VX_InitBoard was never handed out, so the answer is
  // VX_ERR_HANDLE rather than VX_EMPTY.
  EXPECT_EQ(loader.VX_CheckSync(static_cast<uint16_t>(handle + 1)), VX_ERR_HANDLE);
  EXPECT_EQ(loader.VX_ReleaseBoard(handle), VX_OK);
  unsetenv("ORVX_CAN_CHANNEL");
}

// ---- Recording fake -------------------------------------------------------------------------------

TEST(RecordingCanLibrary, RecordsCallsInOrderWithTheirArguments) {
  TRecordingCanLibrary lib;
  uint16_t handle = 0;
  ASSERT_EQ(lib.VX_InitBoard(&handle, 0, 0, 0, 0), VX_OK);
  lib.VX_AddNode(handle, 22, 401, 0, 500, 3);
  lib.VX_CreatePDO(handle, 22, 2, 0, 1, 8, 7, 0x180 + 22, 0);
  const uint8_t data[3] = {7, 8, 9};
  uint32_t abort = 0;
  lib.VX_WriteSDO(handle, 22, 1, 0x2050, 2, 3, data, &abort);
  const auto calls = lib.Calls();
  // VX_InitBoard is logged too, so the four entries put AddNode at index 1, CreatePDO at 2 and
  // WriteSDO at 3.
  ASSERT_EQ(calls.size(), 4U);
  EXPECT_EQ(calls[1].Op, "VX_AddNode");
  EXPECT_EQ(calls[1].Args, (std::vector<int64_t>{handle, 22, 401, 0, 500, 3}));
  // Arguments are logged as evaluated: 0x180 + 22 is recorded as 0x196 (384 + 22 = 406).
  EXPECT_EQ(calls[2].Args, (std::vector<int64_t>{handle, 22, 2, 0, 1, 8, 7, 0x196, 0}));
  EXPECT_EQ(calls[3].Data, (std::vector<uint8_t>{7, 8, 9}));
  // A write also lands in the fake's object store under node 22, index 0x2050, subindex 2, so the
  // written bytes read back from there.
  EXPECT_EQ(lib.Object(22, 0x2050, 2), (std::vector<uint8_t>{7, 8, 9}));
}

TEST(RecordingCanLibrary, ScriptedSdoAnswersIncludingFaultsAndWrongLengths) {
  TRecordingCanLibrary lib;
  // Answers scripted for one node, index and subindex are used in order, one per VX_ReadSDO; once
  // they run out, reads fall back to the object store.
  lib.ScriptSdoRead(3, 0x2003, 0, {VX_ERR_SDO_TIMEOUT, {}, 0x05040000});
  lib.ScriptSdoRead(3, 0x2003, 0, {VX_OK, std::vector<uint8_t>(300, 0xAB), 0});
  lib.ScriptSdoRead(3, 0x2003, 0, {VX_OK, {}, 0});
  lib.ScriptStatus("VX_SearchNode", 8);
  std::vector<uint8_t> buffer(VX_SDO_MAX_DATA + 16, 0);
  uint32_t length = 99, abort = 0;
  EXPECT_EQ(lib.VX_ReadSDO(1, 3, 1, 0x2003, 0, &length, buffer.data(), &abort), VX_ERR_SDO_TIMEOUT);
  EXPECT_EQ(abort, 0x05040000U);
  // A failing read sets length to 0 even though it started at 99.
  EXPECT_EQ(length, 0U);
  EXPECT_EQ(lib.VX_ReadSDO(1, 3, 1, 0x2003, 0, &length, buffer.data(), &abort), VX_OK);
  // The 300 scripted bytes exceed VX_SDO_MAX_DATA, so length reports 300 while the copy stops at
  // VX_SDO_MAX_DATA; the 16 spare bytes in buffer make the overrun check possible.
  EXPECT_EQ(length, 300U) << "the reported length may exceed the buffer";
  EXPECT_EQ(buffer[VX_SDO_MAX_DATA - 1], 0xAB);
  EXPECT_EQ(buffer[VX_SDO_MAX_DATA], 0) << "but nothing is written past it";
  EXPECT_EQ(lib.VX_ReadSDO(1, 3, 1, 0x2003, 0, &length, buffer.data(), &abort), VX_OK);
  EXPECT_EQ(length, 0U);
  EXPECT_EQ(lib.VX_ReadSDO(1, 3, 1, 0x2003, 0, &length, buffer.data(), &abort), VX_ERR_SDO_ABORT)
      << "scripts used up, object never written";
  EXPECT_EQ(abort, 0x06020000U);
  // A scripted status is used once: the first VX_SearchNode returns 8, and the next one falls back
  // to VX_OK.
  EXPECT_EQ(lib.VX_SearchNode(1, 3), 8);
  EXPECT_EQ(lib.VX_SearchNode(1, 3), VX_OK);
}

namespace {
// The PDO callback gets no context pointer, so it reaches the fake through this global, which the
// test sets to null again before returning.
TRecordingCanLibrary* gLib = nullptr;
int gPdos = 0;
// Reads until VX_ReadPDOEx stops answering VX_OK and counts each PDO, so the two pushed PDOs leave
// gPdos at 2.
void DrainPdos(uint32_t, uint32_t) {
  uint8_t node, pdo, len, data[8];
  double stamp;
  while (gLib->VX_ReadPDOEx(1, &node, &pdo, &len, data, &stamp) == VX_OK) ++gPdos;
}
}  // namespace

TEST(RecordingCanLibrary, QueuesFeedTheCallbacks) {
  TRecordingCanLibrary lib;
  gLib = &lib;
  gPdos = 0;
  ASSERT_EQ(lib.VX_DefineCallbacks(1, DrainPdos, nullptr, nullptr, nullptr), VX_OK);
  lib.PushPdo({22, 1, 8, {}, 1.5});
  lib.PushPdo({22, 2, 8, {}, 1.6});
  lib.PushEvent({1, 2, 3, 4});
  // RunCallbacks returns how many callbacks it invoked; it is one here, and the pushed event stays
  // queued for VX_GetEvent below.
  EXPECT_EQ(lib.RunCallbacks(), 1) << "only the PDO callback was defined";
  EXPECT_EQ(gPdos, 2);
  uint8_t a, b, c, d;
  EXPECT_EQ(lib.VX_GetEvent(1, &a, &b, &c, &d), VX_OK);
  EXPECT_EQ(d, 4);
  EXPECT_EQ(lib.VX_GetEvent(1, &a, &b, &c, &d), VX_EMPTY);
  gLib = nullptr;
}

TEST(RecordingCanLibrary, BlockedCallWaitsUntilReleased) {
  TRecordingCanLibrary lib;
  lib.SetObject(5, 0x1000, 0, {1, 2, 3, 4});
  // Block holds the next VX_ReadSDO inside the fake until Release, and Blocked() counts callers
  // held there; polling it ensures the read has actually arrived.
  lib.Block("VX_ReadSDO");
  auto pending = std::async(std::launch::async, [&] {
    uint8_t buffer[VX_SDO_MAX_DATA];
    uint32_t length = 0, abort = 0;
    return lib.VX_ReadSDO(1, 5, 1, 0x1000, 0, &length, buffer, &abort);
  });
  while (lib.Blocked() == 0) SleepMs(1);
  EXPECT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // VX_CheckSync returns while the read is held, so the block applies only to the named operation.
  EXPECT_EQ(lib.VX_CheckSync(1), VX_EMPTY) << "other operations go on";
  lib.Release();
  // After Release the held read finishes from the stored object and returns VX_OK.
  EXPECT_EQ(pending.get(), VX_OK);
}

}  // namespace
