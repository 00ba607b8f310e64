// The platform's temperature module misbehaving on the rig (Glacio): absent, refusing its time-out,
// reporting its host-communication fault, falling silent while the option is installed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "bus/bus_state.h"
#include "bus/tcm.h"
#include "common/clock.h"
#include "config/coil_config.h"
#include "option_fixture.h"
#include "rig_control_client.h"
#include "support/temp_dir.h"
#include "temperature/coil_thermometry.h"
#include "ui/main_window.h"

namespace {

// The CAN library stays loaded for the whole process; the fixture's tear-down stops its rig, so every
// test starts with the modules as they come up.
class TTcmOnRig : public TOptionFixture {
 protected:
  bool BringUpOnRig(bool redirects = false) {
    const std::filesystem::path lib = std::filesystem::path(ORVX_LIB_DIR) / "libcancomm.so";
    EXPECT_TRUE(std::filesystem::exists(lib)) << "the CAN library is built with the tests: " << lib;
    setenv("ORVX_CAN_LIBRARY", lib.c_str(), 1);
    setenv("ORVX_CAN_RIG", "1", 1);
    setenv("ORVX_CAN_CHANNEL", "virtual:bring-up-rig", 1);
    std::filesystem::create_directories(Dir.Path() / "base" / "VxGlacio" / "ORVXII" / "System");
    UsePlatform("glacio");
    if (redirects) {
      // The host redirects its temperature to the option, so the coil thermometer feeds the platform.
      const auto table = Host.TableWithRedirects();
      RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), &table);
    }
    Answers = {ui::kResultOK};
    Install(0);
    const bool settled = PumpUntilSettled();
    for (const char* name : {"ORVX_CAN_LIBRARY", "ORVX_CAN_RIG", "ORVX_CAN_CHANNEL"}) unsetenv(name);
    return settled;
  }

  // Pumps the UI loop until `done` holds; the bound is real time, far above what it takes.
  static bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      ui::ProcessMessages();
      ui::WaitForWork(20);
    }
    return true;
  }

  size_t StatusCount(const std::string& text) const {
    size_t n = 0;
    for (const auto& r : StatusHistory()) n += r.Text == text ? 1 : 0;
    return n;
  }
};

// The temperature module is optional: whatever it does at the start, the option comes up Ready; what
// went wrong is shown, and only a time-out that was really changed is remembered for giving back.
TEST_F(TTcmOnRig, FaultsAtTheStartAreShownAndLeaveTheOptionReady) {
  struct TCase {
    const char* Fault;
    const char* Shown;  // empty: no TCM message
    bool TimeoutChanged;
  };
  const TCase cases[] = {
      {"", "", true},
      {"3 silent", "CAN I/O Error, Unable to initialize TCM module (SearchNode)", false},
      {"3 abort 0x6055 1 0x06010002", "CAN I/O Warning, Unable to reset the timeout on the TCM module.",
       false},
      {"3 abort 0x6055 -1 0x08000020", "CAN I/O Warning, Unable to reset the timeout on the TCM module.",
       false},
  };
  const std::string timeoutWarning = "CAN I/O Warning, Unable to reset the timeout on the TCM module.";
  const std::string searchError = "CAN I/O Error, Unable to initialize TCM module (SearchNode)";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fault);
    ClearStatusHistory();
    ASSERT_EQ(RigControl(std::string("3 clear;") + c.Fault), 0);
    ASSERT_TRUE(BringUpOnRig());
    EXPECT_TRUE(StatusShown("ORVX II Ready"));
    EXPECT_EQ(gOption.OnlineState.load(), 0);
    for (const std::string& text : {timeoutWarning, searchError})
      EXPECT_EQ(StatusShown(text), text == c.Shown) << text;
    TTCM* tcm = TemperatureModule();
    ASSERT_NE(tcm, nullptr);
    EXPECT_EQ(tcm->TimeoutChanged(), c.TimeoutChanged);
    if (c.TimeoutChanged) {
      EXPECT_EQ(tcm->SavedTimeout(), 3000u) << "the module's power-on time-out";
    }
    int32_t v = 0;
    Option.Uninstall(v);
    EXPECT_EQ(v, 1);
  }
}

// The module's "{11,9}" emergency is the platform saying it lost the host: the fault is noted for the
// coil thermometer's watch, which then counts the thermometer as failed; removal clears it.
TEST_F(TTcmOnRig, HostCommunicationFaultIsWatched) {
  const auto opt = Dir.Path() / "base" / "VxGlacio" / "ORVXII";
  std::filesystem::create_directories(opt / "Calibration");
  std::filesystem::create_directories(opt / "System");
  std::filesystem::copy_file(
      std::filesystem::path(ORVX_SOURCE_DIR) / "examples/calibration/ORVXCOIL-C1024.CFG",
      opt / "Calibration" / "ORVXCOIL-C1024.CFG");
  WriteWholeFile(opt / "System" / "orvxII.ini", "COIL SERIAL = C1024\r\n");
  CoilCal = TCoilCalibration{};
  ASSERT_EQ(RigControl("3 clear"), 0);
  ASSERT_TRUE(BringUpOnRig(true));
  ASSERT_TRUE(StatusShown("ORVX II Ready"));
  EXPECT_EQ(gBus.TcmFault.load(), 0);
  // Another module's emergency is not the temperature module's fault.
  ASSERT_EQ(RigControl("2 emergency {9,3}"), 0);
  ASSERT_EQ(RigControl("3 emergency {11,2}"), 0);
  ASSERT_EQ(RigControl("3 emergency {11,9}"), 0);
  ASSERT_TRUE(PumpUntil([] { return gBus.TcmFault.load() != 0; })) << "the emergency never arrived";
  EXPECT_EQ(gBus.TcmFault.load(), 15);
  EXPECT_FALSE(CoilThermometerAlive());
  // The thermometer thread hands control back to the system thermometer and says so once.
  const std::string fallBack =
      "ORVX II Thermometer not responding or out of calibration, changing to System thermometer";
  // (On a loaded machine the thread, at the option's fast clock, may have fallen back before the
  // emergency; the fall-back is still reported only once.)
  ASSERT_TRUE(gCoilThermometry.ThreadRunning.load()) << [] {
    std::string s;
    for (const auto& r : StatusHistory()) s += r.Text + "\n";
    return s;
  }();
  ASSERT_TRUE(PumpUntil([] { return gCoilThermometry.FellBack.load(); }));
  ASSERT_TRUE(PumpUntil([&] { return StatusShown(fallBack); }));
  EXPECT_EQ(gCoilThermometry.RedirectChannel.load(), 0);
  EXPECT_EQ(StatusCount(fallBack), 1u);
  int32_t v = 0;
  Option.Uninstall(v);
  EXPECT_EQ(gBus.TcmFault.load(), 0);
}

// A module that falls silent while the option is installed holds nothing up: its time-out cannot be
// given back, and removal still ends and releases everything else.
TEST_F(TTcmOnRig, ModuleThatFallsSilentDoesNotHoldUpRemoval) {
  ASSERT_EQ(RigControl("3 clear"), 0);
  ASSERT_TRUE(BringUpOnRig());
  ASSERT_TRUE(StatusShown("ORVX II Ready"));
  ASSERT_TRUE(TemperatureModule()->TimeoutChanged());
  ASSERT_EQ(RigControl("3 silent"), 0);
  int32_t v = 0;
  Option.Uninstall(v);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(MainWindow(), nullptr);
  EXPECT_EQ(gBus.CanHandle.load(), 0) << "the board is given back";
}

// A malformed command is refused, not half applied.
TEST(RigControlEntry, MalformedCommandsAreRefused) {
  for (const char* bad : {"3 explode", "3 abort 0x6055", "200 silent", "silent", "3 delay -5"})
    EXPECT_EQ(RigControl(bad), 1) << bad;
}

}  // namespace
