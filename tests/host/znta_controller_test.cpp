// The simulated ZNTA controller library (libzntacomm.so), loaded with dlopen and attached to a platform
// model whose clock the test moves.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "platform_constants.h"
#include "znta_link.h"

using namespace platform;

namespace {

// Link loads the library and attaches it to Model. Each test then sends text commands through Ask
// and reads state back from Model directly.
class TZntaControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Trace = std::filesystem::temp_directory_path() /
            ("znta-trace-" + std::to_string(std::random_device{}()) + ".txt");
    std::string error;
    // The trace file path goes to the library on opening, and EveryCommandIsTracedWithItsReply
    // reads it back.
    ASSERT_TRUE(Link.Open(std::string(ORVX_LIB_DIR) + "/libzntacomm.so", Trace.string(), &error)) << error;
  }
  void TearDown() override {
    // The link is closed before the trace file it writes to is removed.
    Link.Close();
    std::error_code ec;
    std::filesystem::remove(Trace, ec);
  }
  // The reply, or "ERROR" when the controller flagged an error.
  std::string Ask(const std::string& command) {
    std::string reply, text;
    int32_t flag = 0;
    // Send must return 0 even for refused commands, since refusal shows only in flag. This is why
    // Ask maps a set flag to "ERROR".
    EXPECT_EQ(Link.Send(command, reply, flag, text), 0) << command;
    return flag != 0 ? "ERROR" : reply;
  }

  double Clock = 0;
  TPlatformModel Model{[this] { return Clock; }, 90000.0};
  // Declared after Model, so the link is built after the model it refers to and destroyed before
  // it.
  TZntaLink Link{Model};
  std::filesystem::path Trace;
};

// Replies end in ';'. A trailing ';' or space on a command is accepted, as the "$LIMITS? TEMP 1 "
// and "HIVAC_CNF?;" cases show.
TEST_F(TZntaControllerTest, QueriesAnswerFromThePlatform) {
  struct TCase {
    const char* Command;
    const char* Reply;
  } cases[] = {
      {"FIELD?", "0,1;"},
      {"TEMP?", "300,10,0;"},  // the request in force: set point, rate, approach
      {"CHAMBER?", "1;"},
      {"SEQSTAT?", "0;"},
      {"$LIMITS? FIELD 1", "-90000,90000,90000;"},
      {"$LIMITS? FIELD 2", "1,200;"},
      {"$LIMITS? TEMP 1 ", "1.8,400,1;"},
      {"$LIMITS? TEMP 2", "0.01,20,0.1;"},
      {"PRESCNF?", "1,6,100.000;"},
      {"$GETONE? 19", "5;"},
      {"$GETONE? 52", "5;"},
      {"GETDAT? 2 1 2", "2,0,300;"},
      {"HIVAC_CNF?;", "1;"},
      {"$DIP?", "0;"},
      {"TBLMODE 3 0;", ";"},  // configuration the model does not simulate is accepted
      {"TBLMODE", "ERROR"},
      {"FROBNICATE 1", "ERROR"},
      {"$LIMITS? FIELD 3", "ERROR"},
      {"$GETONE? 7", "ERROR"},
      {"", "ERROR"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ask(c.Command), c.Reply) << c.Command;
}

TEST_F(TZntaControllerTest, SetCommandsDriveThePlatformWithOrWithoutForce) {
  // A FORCE prefix is accepted on setting commands as well as on queries.
  EXPECT_EQ(Ask("FORCE FIELD 5000 100 0 1;"), ";");
  Clock = 1000;
  EXPECT_EQ(Ask("FIELD?"), "5000,4;");
  // FIELD with field and rate only (as the persistent-mode switch sends it): linear, persistent.
  EXPECT_EQ(Ask("FIELD 5000 100"), ";");
  Clock = 2000;
  // The lowercase query shows that command names are case-insensitive.
  EXPECT_EQ(Ask("field?"), "5000,1;");
  EXPECT_EQ(Ask("FIELD 95000 100 0 1"), "ERROR") << "beyond the magnet limit";
  EXPECT_EQ(Ask("FIELD 1000 100 0 7"), "ERROR");
  EXPECT_EQ(Ask("FIELD abc"), "ERROR");

  EXPECT_EQ(Ask("TEMP 295 5 1;"), ";");
  EXPECT_EQ(Ask("FORCE TEMP?"), "295,5,1;");
  Clock = 3000;
  // The model is read directly to show that the TEMP command reached the platform, not just the
  // reply text.
  double k = 0;
  int32_t status = 0;
  Model.GetTemperature(k, status);
  EXPECT_EQ(k, 295);
  EXPECT_EQ(status, kTempStable);
  EXPECT_EQ(Ask("TEMP 402 10 0"), "ERROR");
  // Raising the upper temperature limit to 402 is what turns the TEMP 402 refused above into the
  // accepted one below.
  EXPECT_EQ(Ask("$LIMITS TEMP 1 50.0 402.0 1.0;"), ";");
  EXPECT_EQ(Ask("$LIMITS? TEMP 1"), "50,402,1;");
  EXPECT_EQ(Ask("TEMP 402 10 0"), ";");

  EXPECT_EQ(Ask("CHAMBER 5"), ";");
  EXPECT_EQ(Ask("CHAMBER?"), "6;");
  // The chamber status advances as simulated time passes, with no further command.
  Clock = 4000;
  EXPECT_EQ(Ask("CHAMBER?"), "7;");
  EXPECT_EQ(Ask("CHAMBER 42"), "ERROR");
}

TEST_F(TZntaControllerTest, HoldoffAndSeqctrlActOnTheRunningSequence) {
  Model.SetSequenceRunning(true);
  EXPECT_EQ(Ask("SEQSTAT?"), "1;");
  EXPECT_EQ(Ask("HOLDOFF 1 10080"), ";");
  // 10080 minutes is 604800 s. The hold is still on one minute before that and has ended one
  // minute after.
  Clock = 10079 * 60.0;
  EXPECT_TRUE(Model.Holding());
  Clock = 10081 * 60.0;
  EXPECT_FALSE(Model.Holding()) << "the hold ends after its minutes";
  EXPECT_EQ(Ask("HOLDOFF 1 10080"), ";");
  // HOLDOFF -1 cancels the hold that was just set; 5 is refused.
  EXPECT_EQ(Ask("HOLDOFF -1"), ";");
  EXPECT_FALSE(Model.Holding());
  EXPECT_EQ(Ask("HOLDOFF 5"), "ERROR");
  // Only SEQCTRL 0 is accepted, and it sets the model's stop request.
  EXPECT_EQ(Ask("SEQCTRL 1"), "ERROR");
  EXPECT_FALSE(Model.StopRequested());
  EXPECT_EQ(Ask("SEQCTRL 0"), ";");
  EXPECT_TRUE(Model.StopRequested());
}

// Records the two integer arguments of each redirect callback, in order.
struct TRedirectLog {
  std::vector<std::pair<int32_t, int32_t>> Calls;
};

TEST_F(TZntaControllerTest, RedirectedTemperatureRequestsGoToTheRegisteredCallback) {
  // RTLD_NOLOAD gives a handle only to the copy the link already loaded and adds a reference to
  // it, which dlclose at the end releases.
  void* handle = dlopen((std::string(ORVX_LIB_DIR) + "/libzntacomm.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr) << "the link holds the library";
  auto reg = reinterpret_cast<ZntaRegisterForRedirectsFn>(dlsym(handle, "RegisterForRedirects"));
  auto unreg = reinterpret_cast<ZntaUnregisterFromRedirectsFn>(dlsym(handle, "UnregisterFromRedirects"));
  ASSERT_TRUE(reg && unreg);
  TRedirectLog log;
  const int32_t id = reg(
      [](void* ctx, int32_t w, int32_t l) {
        static_cast<TRedirectLog*>(ctx)->Calls.push_back({w, l});
      },
      &log, 0x406, 0);
  // A positive id means registration succeeded, and it is the id later passed to unreg.
  ASSERT_GT(id, 0);

  // While the temperature is redirected, TEMP calls the callback once with (1, 0), TEMP? reports
  // the request, and the platform stays at 300. An out-of-limit request is refused without a
  // callback.
  EXPECT_EQ(Ask("$redir temp RzmOven 6 0 0;"), ";");
  EXPECT_EQ(Ask("TEMP 350 5 1"), ";");
  ASSERT_EQ(log.Calls.size(), 1u);
  EXPECT_EQ(log.Calls[0], std::make_pair(1, 0));
  EXPECT_EQ(Ask("TEMP?"), "350,5,1;") << "the option reads the request it was sent";
  Clock = 5000;
  double k = 0;
  int32_t status = 0;
  Model.GetTemperature(k, status);
  EXPECT_EQ(k, 300) << "the platform itself does not move";
  EXPECT_EQ(Ask("TEMP 500 5 1"), "ERROR") << "limits still apply";
  EXPECT_EQ(log.Calls.size(), 1u);

  // The option name matches case-insensitively, and the zeros end the redirect, so TEMP drives the
  // platform again.
  EXPECT_EQ(Ask("$redir temp rzmoven 0 0 0;"), ";");
  EXPECT_EQ(Ask("TEMP 290 10 0"), ";");
  EXPECT_EQ(log.Calls.size(), 1u);
  Clock = 6000;
  Model.GetTemperature(k, status);
  EXPECT_EQ(k, 290);

  EXPECT_EQ(unreg(id), 0);
  // A second unregister of the same id fails.
  EXPECT_NE(unreg(id), 0);
  dlclose(handle);
}

TEST_F(TZntaControllerTest, MappedChannelsKeepWhatWasPublished) {
  // The value published on channel 24 is read back by $GETONE?. USERTEMP 25,... then makes
  // CNTR_TEMP? report that channel until USERTEMP 0 restores the platform reading.
  EXPECT_EQ(Ask("MAPDAT 24 -1 4.25 30"), ";");
  EXPECT_EQ(Ask("$GETONE? 24"), "4.25;");
  EXPECT_EQ(Ask("CNTR_TEMP?"), "300,0;");
  EXPECT_EQ(Ask("USERTEMP 25,402,405,0,1"), ";");
  EXPECT_EQ(Ask("CNTR_TEMP?"), "4.25,2;") << "the user channel controls, read from its map channel";
  EXPECT_EQ(Ask("USERTEMP 0"), ";");
  EXPECT_EQ(Ask("CNTR_TEMP?"), "300,0;");
}

TEST_F(TZntaControllerTest, EveryCommandIsTracedWithItsReply) {
  Ask("SEQSTAT?");
  Ask("NOPE");
  std::ifstream in(Trace);
  std::stringstream all;
  all << in.rdbuf();
  // Each command is traced as "command -> reply". A refused one shows "ERROR" and its reason
  // instead of the "ERROR" that Ask returns.
  EXPECT_EQ(all.str(), "SEQSTAT? -> 0;\nNOPE -> ERROR unknown command\n");
}

TEST_F(TZntaControllerTest, WithoutAPlatformEveryCommandFails) {
  // Closing the link detaches the platform. The library is then loaded again with its own handle,
  // the way the option loads it.
  Link.Close();
  // The option's own load of the library, without the host's attach.
  void* handle =
      dlopen((std::string(ORVX_LIB_DIR) + "/libzntacomm.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(handle, nullptr);
  auto send = reinterpret_cast<ZntaGpibSendFn>(dlsym(handle, "GpibSend"));
  ASSERT_NE(send, nullptr);
  char reply[4096];
  char text[256] = {};
  int32_t length = -1, flag = 0;
  // 8 is the length of "SEQSTAT?". text is 256 bytes but 255 is passed, which leaves room for its
  // terminator. The call returns 0 and reports failure through flag, length 0 and the reason text.
  EXPECT_EQ(send(0, "SEQSTAT?", 8, reply, sizeof reply, &length, &flag, text, 255, 0, 10000), 0);
  EXPECT_NE(flag, 0);
  EXPECT_EQ(length, 0);
  EXPECT_STREQ(text, "no platform attached");
  dlclose(handle);
}

}  // namespace
