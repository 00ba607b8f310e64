/*
 * Tests TSweepPlatformChannel's set commands through a fake Glacio host registered as the option's
 * host object. The tests cover field moves, skipping targets within the step size, rate capping,
 * refusals and temperature retries. The channel's wait callback returns false at once, and posts
 * are collected as "level text".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/status.h"
#include "measure/sweep_platform.h"
#include "option/host_services.h"
#include "option/option_globals.h"
#include "platform/host_object_factory.h"
#include "seqcmd/platform_limits.h"
#include "support/fake_host_object.h"

namespace {

// The set commands through the platform channel of a Glacio host, whose SetField / SetTemperature calls
// the fake records. Waits end at once; no sequence runs (no "FORCE ").
class TSweepPlatformTest : public ::testing::Test {
 protected:
  // The fake's table is registered before the host object is created. Calls made during creation
  // are then cleared, so each test sees only its own calls.
  void SetUp() override {
    gOption.Reset();
    gOption.PlatformKind = kPlatformGlacio;
    ResetPlatformLimits();
    ResetLastFieldMode();
    Host.Field = 1000;
    Host.FieldStatus = 4;
    const auto table = Host.Table();
    RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), &table);
    ASSERT_TRUE(CreateHostObjectFor(kPlatformGlacio));
    Host.ClearCalls();
  }
  // Releases the host object and unregisters the table so the next SetUp starts from nothing.
  void TearDown() override {
    ReleaseHostObject();
    RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), nullptr);
    gOption.Reset();
  }

  TFakeHostObject Host;
  std::vector<std::string> Posts;
  TSweepPlatformChannel Channel{
      [](double) { return false; },
      [this](int32_t level, const std::string& t) { Posts.push_back(std::to_string(level) + " " + t); }};
};

TEST_F(TSweepPlatformTest, MoveHoldsThePresentFieldFirstThenSendsTheTarget) {
  double step = 0;
  // Starting from 1000, a move to 3000 first re-sends 1000 as a hold and then sends the target;
  // step is 3000 - 1000.
  ASSERT_TRUE(Channel.SetField(1, 10, 3000, 0, step));
  EXPECT_EQ(step, 2000);
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"SetField 1000.000000 10.000000 0 1",
                                                  "SetField 3000.000000 10.000000 0 1"}));
  EXPECT_EQ(LastFieldMode(), 1);
}

TEST_F(TSweepPlatformTest, TargetWithinTheStepSizeSendsNothingUnlessTheModeChanges) {
  double step = 0;
  ASSERT_TRUE(Channel.SetField(1, 10, 1000, 0, step));  // the magnet's mode is not known yet
  Host.ClearCalls();
  step = 99;
  // 1000.005 lies within the step size of the present 1000, so step becomes 0 and nothing is sent.
  // Switching the mode to 0 sends the hold and the target again.
  ASSERT_TRUE(Channel.SetField(1, 10, 1000.005, 0, step));
  EXPECT_EQ(step, 0);
  EXPECT_TRUE(Host.Calls.empty());
  ASSERT_TRUE(Channel.SetField(0, 10, 1000.005, 0, step));
  EXPECT_EQ(Host.CountCalls("SetField"), 2u);
}

TEST_F(TSweepPlatformTest, RateIsKeptBelowTheMagnetsMaximum) {
  FieldRateMax = 100;
  double step = 0;
  // With FieldRateMax 100, a requested rate of 500 goes out as 99.
  ASSERT_TRUE(Channel.SetField(1, 500, 2000, 0, step));
  EXPECT_EQ(Host.Calls.back(), "SetField 2000.000000 99.000000 0 1");
}

TEST_F(TSweepPlatformTest, RefusalsAndUnknownFieldsNeverSendAnUnsetFieldAndSayWhy) {
  struct TCase {
    const char* Name;
    int32_t FieldResult, SetResult;
    size_t Sent;  // SetField calls that reached the host
  } cases[] = {
      {"field unreadable", 1, 0, 0},
      {"every set refused", 0, 1, 2},  // the hold and its one retry; the target is never sent
  };
  // An unreadable field sends nothing, and refused sets reach the host only for the hold and its
  // retry. Afterwards, HoldField sends one hold only when the field can be read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Host.ClearCalls();
    Posts.clear();
    Host.FieldResult = c.FieldResult;
    Host.SetResult = c.SetResult;
    double step = 0;
    EXPECT_FALSE(Channel.SetField(1, 10, 3000, 0, step));
    EXPECT_EQ(Host.CountCalls("SetField"), c.Sent);
    for (const auto& call : Host.Calls) EXPECT_EQ(call.find("-99999999"), std::string::npos) << call;
    EXPECT_EQ(Posts, (std::vector<std::string>{"2 Unable to Set Field for Hysteresis Measurement"}));
    Host.ClearCalls();
    Channel.HoldField(10, 0);
    EXPECT_EQ(Host.CountCalls("SetField"), c.FieldResult == 0 ? 1u : 0u);
  }
}

TEST_F(TSweepPlatformTest, TemperatureIsSentOnceMoreThenRefusedWithItsMessage) {
  Host.Temperature = 300;
  double step = 0;
  // From 300 K, a move to 250 gives step -50. With sets refused, the move to 200 is tried twice
  // and posts the setting message, then the failure.
  ASSERT_TRUE(Channel.SetTemperature(1, 250, 0, step));
  EXPECT_EQ(step, -50);
  EXPECT_EQ(Host.CountCalls("SetTemperature 250.000000 1.000000 0"), 1u);
  Host.SetResult = 1;
  Posts.clear();
  EXPECT_FALSE(Channel.SetTemperature(1, 200, 0, step));
  EXPECT_EQ(Host.CountCalls("SetTemperature 200"), 2u);
  EXPECT_EQ(Posts, (std::vector<std::string>{"0 Setting Temperature to 200K for Temperature measurement",
                                             "2 Unable to Set Temperature for Measurement"}));
}

}  // namespace
