/*
 * Checks that the measurement thread's lifetime follows the hardware bring-up. InitializeRzm
 * starts the thread. A disconnect that reconnects leaves it running, and a final disconnect ends
 * it and clears the bus link. The fixture points every global the bring-up reads at a temporary
 * folder, with all hardware simulated, the clock sped up and every message box answered OK.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "bus/bring_up.h"
#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "common/clock.h"
#include "config/install_folders.h"
#include "config/settings.h"
#include "files/status.h"
#include "measure/run_measure.h"
#include "measure/run_requests.h"
#include "option/option_globals.h"
#include "platform/responder.h"
#include "platform/ui_loop.h"
#include "support/temp_dir.h"

namespace {

// The whole bring-up on simulated hardware and the shutdown after it, as install and uninstall run them.
class TRunThreadLifecycle : public ::testing::Test {
 protected:
  TTempDir Dir;

  void SetUp() override {
    ui::MarkUiThread();
    ui::DropPending();
    gOption.Reset();
    gOption.OptionState = 0;
    gOption.PlatformKind = kPlatformGlacio;
    gOption.SimulationMask = kSimAll;
    gSettings.Reset(false);
    gBus.Reset();
    ResetBringUp();
    ResetRunRequests();
    // A thousandfold time scale makes the bring-up's waits pass quickly; TearDown sets it back to
    // 1.0 so later tests run in real time.
    SetTimeScale(1000.0);
    // Every message box is answered OK at once, so the bring-up never blocks waiting for a user.
    ui::SetMessageResponder([](const std::string&, int32_t, int32_t) -> int32_t { return ui::kResultOK; });
    gPaths.OptionFolder = Dir.Path();
    gPaths.SystemFolder = Dir / "System";
    gPaths.LogFilesFolder = Dir / "LogFiles";
    gPaths.CalibrationFolder = Dir / "Calibration";
    std::filesystem::create_directories(gPaths.SystemFolder);
    gPaths.SettingsFileName = gPaths.SystemFolder / "orvxII.ini";
  }
  void TearDown() override {
    // A final disconnect ends the thread and releases the hardware even when a test stopped
    // part-way.
    DisconnectRzm(false);
    ResetBringUp();
    gBus.Reset();
    SetTimeScale(1.0);
    ui::DropPending();
    ui::SetMessageResponder({});
    ResetRunRequests();
    gOption.Reset();
  }
};

TEST_F(TRunThreadLifecycle, BringUpStartsTheThreadAndShutdownEndsItBeforeTheHardwareGoes) {
  EXPECT_FALSE(RunMeasureActive());
  InitializeRzm();
  // The later checks only mean something once the bring-up came online, so a nonzero state stops
  // the test here.
  ASSERT_EQ(gOption.OnlineState.load(), 0);
  EXPECT_TRUE(RunMeasureActive());
  // A module reset disconnects and reconnects the hardware under the running thread.
  DisconnectRzm(true);
  EXPECT_TRUE(RunMeasureActive());
  ASSERT_EQ(ConnectRzm(), 0);
  // Only a disconnect without reconnection ends the thread.
  DisconnectRzm(false);
  EXPECT_FALSE(RunMeasureActive());
  EXPECT_EQ(gBus.Can, nullptr);
  // Nothing is left to stop.
  EXPECT_TRUE(StopRunMeasure());
}

}  // namespace
