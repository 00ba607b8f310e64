// The whole option with the oven on the virtual rig, on Calvon and Glacio: found at bring-up only with
// the oven enabled, started as the install wizard starts it, following a set point through the
// redirect, shut down at uninstall; injected faults end in the restart or the shutdown they call for.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "bus/bus_state.h"
#include "option/option_fixture.h"
#include "option/rig_control_client.h"
#include "oven/oven_rig_support.h"
#include "temperature/oven_access.h"
#include "temperature/oven_bring_up.h"
#include "temperature/oven_redirect.h"

namespace {

struct TPlatformCase {
  const char* Exe;
  const char* Folder;
};
const TPlatformCase kPlatforms[] = {{"calvon", "VxCalvon"}, {"glacio", "VxGlacio"}};

// One rig per process: every test here names the same bus and the same rig settings.
class TOvenOnRig : public TOptionFixture {
 protected:
  void SetUp() override {
    TOptionFixture::SetUp();
    // The oven's monitor must see the streamed temperature between two passes: option time runs
    // only 100 times faster here, the rig's heater as fast.
    SetTimeScale(100);
  }
  // TOptionFixture's tear-down stops the rig: the next test's oven starts without this one's fault.

  bool BringUp(const TPlatformCase& p, bool enableOven) {
    const std::filesystem::path lib = std::filesystem::path(ORVX_LIB_DIR) / "libcancomm.so";
    setenv("ORVX_CAN_LIBRARY", lib.c_str(), 1);
    setenv("ORVX_CAN_RIG", "1", 1);
    setenv("ORVX_CAN_CHANNEL", "virtual:oven-rig", 1);
    setenv("ORVX_CAN_RIG_TIME_SCALE", "100", 1);
    setenv("ORVX_CAN_SDO_TIMEOUT_MS", "100", 1);
    const auto system = Dir.Path() / "base" / p.Folder / "ORVXII" / "System";
    std::filesystem::create_directories(system);
    WriteWholeFile(system / "orvxII.ini",
                   std::string("OVEN TYPE = 1\r\n") + (enableOven ? "ENABLE OVEN = 1\r\n" : ""));
    UsePlatform(p.Exe);
    Answers = {ui::kResultOK};
    Install(0);
    const bool settled = PumpUntilSettled();
    for (const char* name : {"ORVX_CAN_LIBRARY", "ORVX_CAN_RIG", "ORVX_CAN_CHANNEL",
                             "ORVX_CAN_RIG_TIME_SCALE", "ORVX_CAN_SDO_TIMEOUT_MS"})
      unsetenv(name);
    if (!StatusShown("ORVX II Ready")) {
      ADD_FAILURE() << "not ready:\n" << LevelledStatuses();
    }
    return settled && StatusShown("ORVX II Ready");
  }

  // What the install wizard does once the operator selected the oven.
  static bool StartOven() {
    return OvenInitialize(gBus.OvenNode.load()) == 0 && OvenStartUp(false) == 0 && OvenIsActive();
  }

  bool RequestAndReach(double kelvin) {
    int32_t v = -1;
    Option.SetTemperature(kelvin, 20, 0, v);
    const bool ok = v == 0 && PumpUntil([&] { return std::fabs(HostTemperature(Option) - kelvin) < 1.0; });
    if (!ok) {
      ADD_FAILURE() << "temperature " << HostTemperature(Option) << " v=" << v << "\n" << LevelledStatuses();
    }
    return ok;
  }
};

TEST_F(TOvenOnRig, WithoutTheKeyTheOvenIsNotSearched) {
  for (const auto& p : kPlatforms) {
    SCOPED_TRACE(p.Exe);
    ClearStatusHistory();
    ASSERT_TRUE(BringUp(p, false));
    EXPECT_FALSE(StatusShown("Searching for Oven module..."));
    EXPECT_FALSE(OvenIsActive());
    int32_t v = 0;
    Option.SetTemperature(400, 10, 0, v);
    EXPECT_EQ(v, 1) << "nothing carries a temperature request out";
    Option.Uninstall(v);
  }
}

// Found, started, a set point followed through the redirect and reported back, shut down at
// uninstall with the platform's own temperature source and limits back; a later request reaches
// nothing.
TEST_F(TOvenOnRig, FollowsASetPointAndShutsDownAtUninstall) {
  for (const auto& p : kPlatforms) {
    SCOPED_TRACE(p.Exe);
    ClearStatusHistory();
    Host.ClearCalls();
    ASSERT_TRUE(BringUp(p, true));
    EXPECT_TRUE(StatusShown("Searching for Oven module..."));
    EXPECT_FALSE(StatusShown("Oven Module not found."));
    EXPECT_TRUE(StatusShown("  Module name : Veltrane Oven Module"));
    ASSERT_TRUE(StartOven());
    EXPECT_TRUE(StatusShown("Oven Ready"));
    EXPECT_GE(Host.CountCalls("SetOptionTempSource 1"), 1u);
    EXPECT_EQ(Host.CountCalls("SetOptionTempLimits 2 300.000000 1000.000000"), 1u);
    ASSERT_TRUE(RequestAndReach(450));
    ASSERT_TRUE(RequestAndReach(380)) << "and back down";
    int32_t v = 0;
    Option.Uninstall(v);
    EXPECT_FALSE(OvenIsActive());
    EXPECT_EQ(Host.CountCalls("SetOptionTempSource 0"), 1u);
    EXPECT_GE(Host.CountCalls("SetOptionTempLimits 1 "), 1u);
    EXPECT_FALSE(DeliverOvenRedirect(1, 0)) << "unregistered before the oven was freed";
  }
}

// A set point beyond the module's maximum is refused with the oven's message and leaves the oven at
// its set point.
TEST_F(TOvenOnRig, SetPointOutsideTheLimitsIsRefused) {
  ASSERT_TRUE(BringUp(kPlatforms[0], true));
  ASSERT_TRUE(StartOven());
  ASSERT_TRUE(RequestAndReach(420));
  int32_t v = -1;
  Option.SetTemperature(1500, 20, 0, v);
  EXPECT_TRUE(StatusShown("CAN I/O Error, Oven unable to set temp set point.  Error: 3"));
  EXPECT_TRUE(OvenIsActive());
  EXPECT_FALSE(StatusShown("Oven temperature control error, attempting restart"));
  EXPECT_TRUE(PumpUntil([&] { return std::fabs(HostTemperature(Option) - 420) < 1.0; }));
}

// Faults of a running oven: one the module comes back from is recovered (the oven runs again); the
// others shut the oven down: heater off, the platform its own temperature source again, no hang.
TEST_F(TOvenOnRig, InjectedFaultsEndInRecoveryOrShutdown) {
  struct TCase {
    const char* Fault;
    const char* Restart;  // the monitor's restart text
    bool Recovers;
  };
  const TCase cases[] = {
      {"12 fault reboot", "Oven command error, attempting restart.", true},
      {"12 silent", "Oven command error, attempting restart.", false},
      {"12 fault sensor-open", "Unable to determine Oven Module state, attempting restart.", false},
      {"12 fault over-temperature", "Unable to determine Oven Module state, attempting restart.", false},
  };
  const std::string unrecoverable =
      "An unrecoverable Oven Module error occurred. The Oven has been shut down";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fault);
    ClearStatusHistory();
    Host.ClearCalls();
    ASSERT_EQ(RigControl("12 clear"), 0);
    ASSERT_TRUE(BringUp(kPlatforms[0], true));
    ASSERT_TRUE(StartOven());
    ASSERT_TRUE(RequestAndReach(400));
    ASSERT_EQ(RigControl(c.Fault), 0);
    ASSERT_TRUE(PumpUntil([&] { return StatusShown(c.Restart); }));
    if (c.Recovers) {
      ASSERT_TRUE(PumpUntil([&] { return StatusShown(" Oven recovered from error, setting last temp."); }));
      EXPECT_TRUE(OvenIsActive());
      EXPECT_FALSE(StatusShown(unrecoverable));
    } else {
      ASSERT_TRUE(PumpUntil([&] { return StatusShown(unrecoverable); }));
      EXPECT_FALSE(OvenIsActive());
      std::string lastSource;
      for (const auto& call : Host.Calls)
        if (call.rfind("SetOptionTempSource", 0) == 0) lastSource = call;
      EXPECT_EQ(lastSource, "SetOptionTempSource 0");
      EXPECT_FALSE(Oven()->OvenTimerOn());
    }
    ASSERT_EQ(RigControl("12 clear"), 0);
    int32_t v = 0;
    Option.Uninstall(v);
  }
}

}  // namespace
