/*
 * Checks TZntaLibrary against fake libraries whose paths the build supplies. Loading works by
 * absolute path, or for a relative or empty name through ORVX_ZNTA_LIBRARY. The cases cover
 * SendCommand's reply, error-flag and return codes, redirect requests reaching a registered
 * callback or posted to a registered window, and loads that fail on a missing file or entry point.
 * The fixture clears the variable before and after each test, so no setting leaks into the next
 * one.
 */
#include "platform/znta_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "platform/ui_loop.h"

namespace {

class ZntaLibraryTest : public ::testing::Test {
 protected:
  // Cleared before each test too, in case the shell that runs the tests has it set.
  void SetUp() override { ::unsetenv("ORVX_ZNTA_LIBRARY"); }
  void TearDown() override { ::unsetenv("ORVX_ZNTA_LIBRARY"); }
  TZntaLibrary Lib;
};

TEST_F(ZntaLibraryTest, LoadsByAbsolutePathAndExchangesCommands) {
  ASSERT_TRUE(Lib.Load(FAKE_ZNTA_LIBRARY));
  EXPECT_TRUE(Lib.Loaded());
  EXPECT_EQ(Lib.LoadedPath(), FAKE_ZNTA_LIBRARY);

  struct TCase {
    std::string Command;
    int32_t Result;
    std::string Reply;
    int32_t ErrorFlag;
  };
  // 5 is passed through from the library, while -2 and -3 come from checks before sending; in each
  // failing case the reply is emptied and the flag is zeroed.
  const std::vector<TCase> cases = {
      {"TEMP?", 0, "ECHO:TEMP?", 0},
      {"ERR", 0, "E", 1},
      {"NUL", 0, std::string("a\0b", 3), 0},                           // taken by length, not up to the NUL
      {"FILL", 0, std::string(TZntaLibrary::kReplySize - 1, 'x'), 0},  // capped at 4095 bytes
      {"FAIL", 5, "", 0},
      {"T = 4 \xC2\xB0", -2, "", 0},                            // non-ASCII: never sent
      {std::string(TZntaLibrary::kReplySize, 'c'), -3, "", 0},  // no room for the NUL
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Command.substr(0, 20));
    // The sentinels show that every call overwrites both outputs.
    std::string reply = "stale";
    int32_t flag = -7;
    EXPECT_EQ(Lib.SendCommand(c.Command, reply, flag), c.Result);
    EXPECT_EQ(reply, c.Reply);
    EXPECT_EQ(flag, c.ErrorFlag);
  }
}

TEST_F(ZntaLibraryTest, RedirectRequestsReachTheRegisteredCallback) {
  ASSERT_TRUE(Lib.Load(FAKE_ZNTA_LIBRARY));
  std::vector<std::pair<int32_t, int32_t>> seen;
  // Captureless, so it converts to a plain function pointer; the vector comes back through ctx.
  auto callback = [](void* ctx, int32_t w, int32_t l) {
    static_cast<std::vector<std::pair<int32_t, int32_t>>*>(ctx)->emplace_back(w, l);
  };
  const int32_t reg = Lib.RegisterForRedirects(callback, &seen, 0x406, 0);
  ASSERT_GT(reg, 0);
  std::string reply;
  int32_t flag = 0;
  ASSERT_EQ(Lib.SendCommand("REDIRECT 1 77", reply, flag), 0);
  // Checked right after the call on the same thread: the callback ran during SendCommand.
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{1, 77}}));
  EXPECT_EQ(Lib.UnregisterFromRedirects(reg), 0);
  ASSERT_EQ(Lib.SendCommand("REDIRECT 1 78", reply, flag), 0);
  EXPECT_EQ(seen.size(), 1u);
}

// A window registered for redirects gets each request as a posted WM_OPT_REDIRECT on the UI thread,
// and nothing once it is gone.
TEST_F(ZntaLibraryTest, RedirectRequestsArePostedToARegisteredWindow) {
  struct TMain : TWindow {
    std::vector<std::pair<uint32_t, int64_t>> Seen;
    void HandleMessage(uint32_t msg, const TMessageData& d) override {
      // Packs the pair into one number: WParam 1 and LParam 5 give 1005.
      Seen.emplace_back(msg, d.WParam * 1000 + d.LParam);
    }
  };
  ui::MarkUiThread();
  ui::DropPending();
  ASSERT_TRUE(Lib.Load(FAKE_ZNTA_LIBRARY));
  auto main = std::make_unique<TMain>();
  ASSERT_GT(Lib.RegisterWindowForRedirects(main->Ref()), 0);
  std::string reply;
  int32_t flag = 0;
  // Sent from another thread, so the request is queued for the UI thread rather than run at once.
  std::thread([&] { EXPECT_EQ(Lib.SendCommand("REDIRECT 1 5", reply, flag), 0); }).join();
  EXPECT_TRUE(main->Seen.empty()) << "delivered before the UI thread pumped";
  ui::ProcessMessages();
  EXPECT_EQ(main->Seen, (std::vector<std::pair<uint32_t, int64_t>>{{WM_OPT_REDIRECT, 1005}}));

  main.reset();
  ASSERT_EQ(Lib.SendCommand("REDIRECT 1 6", reply, flag), 0);  // to a window that is gone: dropped
  ui::ProcessMessages();
  // The request for the destroyed window left nothing in the queue.
  EXPECT_EQ(ui::PendingCount(), 0u);
  Lib.Unload();
}

TEST_F(ZntaLibraryTest, ALibraryMissingAnEntryPointOrAFileIsNotLoaded) {
  // A library that lacks an entry point, an absolute path that does not exist, and a relative name
  // that resolves to nothing; each load starts with the good library loaded, so a failure must
  // also unload it.
  for (const char* path : {FAKE_ZNTA_PARTIAL_LIBRARY, "/nonexistent/libzntacomm.so", "libnosuchznta.so"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(Lib.Load(FAKE_ZNTA_LIBRARY));
    EXPECT_FALSE(Lib.Load(path));
    EXPECT_FALSE(Lib.Loaded()) << "a failed load leaves nothing loaded";
  }
  // Without a library every entry point fails and writes nothing.
  std::string reply = "stale";
  int32_t flag = 0;
  // -1 signals that nothing is loaded.
  EXPECT_EQ(Lib.SendCommand("TEMP?", reply, flag), -1);
  EXPECT_EQ(reply, "");
  EXPECT_EQ(Lib.RegisterForRedirects([](void*, int32_t, int32_t) {}, nullptr, 0x406, 0), -1);
  EXPECT_EQ(Lib.UnregisterFromRedirects(1), -1);
}

TEST_F(ZntaLibraryTest, TheEnvironmentNamesTheLibraryForARelativeName) {
  ::setenv("ORVX_ZNTA_LIBRARY", FAKE_ZNTA_LIBRARY, 1);
  // An empty name counts as relative, so the variable supplies the path.
  ASSERT_TRUE(Lib.Load(""));
  EXPECT_EQ(Lib.LoadedPath(), FAKE_ZNTA_LIBRARY);
  // An absolute path wins over the environment.
  EXPECT_FALSE(Lib.Load(FAKE_ZNTA_PARTIAL_LIBRARY));
  ::setenv("ORVX_ZNTA_LIBRARY", "/nonexistent/libzntacomm.so", 1);
  EXPECT_FALSE(Lib.Load("libzntacomm.so")) << "the environment is the only place looked at when set";
  // Unload after a failed load leaves Loaded false.
  Lib.Unload();
  EXPECT_FALSE(Lib.Loaded());
}

}  // namespace
