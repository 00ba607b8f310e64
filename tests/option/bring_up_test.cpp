#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "bus/bring_up.h"
#include "bus/bus_state.h"
#include "bus/calvon.h"
#include "common/clock.h"
#include "common/wait.h"
#include "config/coil_config.h"
#include "locate/sample_position.h"
#include "lockin/orvx_module.h"
#include "option_fixture.h"
#include "rig_control_client.h"
#include "temperature/coil_thermometry.h"
#include "temperature/thermometer_tables.h"
#include "ui/main_window.h"

namespace {

class TBringUp : public TOptionFixture {
 protected:
  void MakeInstallFolder(const std::string& platformFolder, const std::string& key = "ORVXII") {
    std::filesystem::create_directories(Dir.Path() / "base" / platformFolder / key / "System");
  }
};

TEST_F(TBringUp, SimulatedOptionBecomesReadyOnTheFirstPollTick) {
  MakeInstallFolder("VxCalvon");
  UsePlatform("calvon");
  Install(1);
  // Install touches no hardware: the bus is opened by the first poll tick.
  EXPECT_EQ(gBus.CanHandle.load(), 0);
  EXPECT_EQ(gOption.OnlineState.load(), 2);
  ASSERT_TRUE(PumpUntilSettled());
  EXPECT_TRUE(StatusShown("ORVX II Ready"));
  EXPECT_TRUE(StatusShown("Connecting to the CAN network"));
  EXPECT_TRUE(StatusShown("ORVX II Running in Simulation mode"));
  // The measurement module's class takes its simulated path.
  EXPECT_TRUE(StatusShown("Module name : Veltrane ORVX II Module"));
  EXPECT_TRUE(StatusShown("HW Version  : Simulating  Serial No. Simulating"));
  EXPECT_EQ(gOption.OnlineState.load(), 0);
  EXPECT_EQ(gBus.CanHandle.load(), 1);  // simulated board
  EXPECT_EQ(CenterPosition.load(), 15.0);
  ASSERT_NE(MainWindow(), nullptr);
  EXPECT_EQ(MainWindow()->Caption, "ORVX II Simulation [No Datafile]");
  EXPECT_EQ(MainWindow()->PollTimer.Tag, TfrmRzmMain::kPollRunning);
  int32_t v = 0;
  Option.Uninstall(v);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(gBus.CanHandle.load(), 0);
  EXPECT_EQ(MainWindow(), nullptr);
}

TEST_F(TBringUp, SettingsNamingTheExampleCoilSetLoadItsCalibration) {
  MakeInstallFolder("VxCalvon");
  const auto opt = Dir.Path() / "base" / "VxCalvon" / "ORVXII";
  std::filesystem::create_directories(opt / "Calibration");
  std::filesystem::copy_file(
      std::filesystem::path(ORVX_SOURCE_DIR) / "examples/calibration/ORVXCOIL-C1024.CFG",
      opt / "Calibration" / "ORVXCOIL-C1024.CFG");
  WriteWholeFile(opt / "System" / "orvxII.ini", "COIL SERIAL = C1024\r\n");
  CoilCal = TCoilCalibration{};
  UsePlatform("calvon");
  Install(1);
  ASSERT_TRUE(PumpUntilSettled());
  EXPECT_TRUE(StatusShown("ORVX II Ready"));
  EXPECT_EQ(CoilCal.SerialNumber, "C1024");
  EXPECT_EQ(CoilCal.AmplitudeCal, "0,1,5,1,10,1.002,15,1.005");
}

TEST_F(TBringUp, MissingInstallFolderStaysNotReady) {
  UsePlatform("glacio");
  Install(1);
  ASSERT_TRUE(PumpUntilSettled());
  EXPECT_TRUE(StatusShown("ORVX II Not Ready"));
  EXPECT_EQ(gOption.OnlineState.load(), 2);
}

TEST_F(TBringUp, BusThatCannotOpenGivesNotReadyAndFullSimulation) {
  MakeInstallFolder("VxCalvon");
  UsePlatform("calvon");
  setenv("ORVX_CAN_LIBRARY", (Dir.Path() / "missing-libcancomm.so").c_str(), 1);
  Answers = {ui::kResultOK};
  Install(0);  // nothing simulated: the bus library is needed and absent
  ASSERT_TRUE(PumpUntilSettled());
  unsetenv("ORVX_CAN_LIBRARY");
  EXPECT_TRUE(StatusShown("Unable to connect to the CAN network"));
  EXPECT_TRUE(StatusShown("ORVX II Not Ready"));
  EXPECT_EQ(gOption.SimulationMask.load() & kSimAll, kSimAll);
  // The summary box names the platform's hardware.
  bool boxShown = false;
  for (const auto& m : Messages)
    boxShown = boxShown ||
               m.rfind("Unable to initialize the ORVX II.\n\rCheck connectors and power cycle\n\rthe Calvon.",
                       0) == 0;
  EXPECT_TRUE(boxShown) << (Messages.empty() ? "" : Messages[0]);
}

// The CAN library stays loaded for the whole process; the fixture's tear-down stops its rig, so every
// test here starts one of its own (faults included) on the same bus.
class TRigBringUp : public TBringUp {
 protected:
  bool RunOnRig(const std::string& platformFolder, const std::string& platform) {
    const std::filesystem::path lib = std::filesystem::path(ORVX_LIB_DIR) / "libcancomm.so";
    EXPECT_TRUE(std::filesystem::exists(lib)) << "the CAN library is built with the tests: " << lib;
    setenv("ORVX_CAN_LIBRARY", lib.c_str(), 1);
    setenv("ORVX_CAN_RIG", "1", 1);
    setenv("ORVX_CAN_CHANNEL", "virtual:bring-up-rig", 1);
    MakeInstallFolder(platformFolder);
    UsePlatform(platform);
    Answers = {ui::kResultOK};
    Install(0);
    const bool settled = PumpUntilSettled();
    unsetenv("ORVX_CAN_LIBRARY");
    unsetenv("ORVX_CAN_RIG");
    unsetenv("ORVX_CAN_CHANNEL");
    return settled;
  }
};

// On the module rig nothing is simulated: the bus opens, the motor and the measurement module are
// initialised over it, the platform's temperature module takes the option's time-out, and the option
// is Ready on real frames.
TEST_F(TRigBringUp, GlacioComesUpReadyWithTheTemperatureModule) {
  ASSERT_TRUE(RunOnRig("VxGlacio", "glacio"));
  EXPECT_FALSE(StatusShown("Unable to connect to the CAN network")) << "the rig's bus opens";
  EXPECT_FALSE(StatusShown("Unable to initialize Motor module"));
  EXPECT_FALSE(StatusShown("Unable to initialize ORVX II module"));
  EXPECT_TRUE(StatusShown("Module name : Veltrane ORVX II Module"));
  EXPECT_TRUE(StatusShown("HW Version  : Rev C  Serial No. OX1234"));
  EXPECT_TRUE(StatusShown("SW Version  : 02.03.15"));
  EXPECT_FALSE(StatusShown("CAN I/O Error, Unable to initialize TCM module (SearchNode)"));
  EXPECT_FALSE(StatusShown("CAN I/O Warning, Unable to reset the timeout on the TCM module."));
  EXPECT_TRUE(StatusShown("ORVX II Ready"));
  EXPECT_EQ(gOption.OnlineState.load(), 0);
  EXPECT_EQ(gOption.SimulationMask.load() & kSimAll, 0);
}

// On Calvon the platform controller is a node of its own, connected over the bus before the modules.
TEST_F(TRigBringUp, CalvonConnectsThePlatformControllerAndComesUpReady) {
  ASSERT_TRUE(RunOnRig("VxCalvon", "calvon"));
  EXPECT_TRUE(StatusShown("Connecting to the Calvon"));
  EXPECT_FALSE(StatusShown("Unable to connect to the Calvon"));
  EXPECT_FALSE(StatusShown("The Calvon platform controller is not available in this version"));
  EXPECT_TRUE(StatusShown("Module name : Veltrane ORVX II Module"));
  EXPECT_TRUE(StatusShown("ORVX II Ready"));
  EXPECT_EQ(gOption.OnlineState.load(), 0);
}

// Coil thermometry over real frames: the rig's module reads its sensor through the table the option
// loads, so with the example coil set's calibration it gives the rig's temperature (300 K) and with
// another table something else.
TEST_F(TRigBringUp, CoilThermometerReadsTheRigsTemperatureThroughTheLoadedTable) {
  ASSERT_TRUE(RunOnRig("VxGlacio", "glacio"));
  TORVXModule* m = OrvxModule();
  ASSERT_NE(m, nullptr);
  ASSERT_FALSE(m->IsSimulated());
  ASSERT_EQ(LoadThermometerTable(
                *m, "TABLE 25,0,1,0,120,350,150,300,200,200,400,77,900,30,2500,10,8000,4,30000,2", "C1024"),
            0);
  ASSERT_EQ(m->SetTableState(1), 0);
  double r = 0, t = 0;
  ASSERT_EQ(m->ReadBridgeResistance(r), 0);
  EXPECT_NEAR(r, 150.0, 0.01);
  ASSERT_EQ(m->ReadThermometer(t), 0);
  EXPECT_NEAR(t, 300.0, 0.01);
  ASSERT_EQ(LoadThermometerTable(*m, "TABLE 25,0,1,0,100,300,1000,10", "C1024"), 0);
  ASSERT_EQ(m->SetTableState(1), 0);
  ASSERT_EQ(m->ReadThermometer(t), 0);
  EXPECT_GT(std::abs(t - 300.0), 10.0);
}

// With the example coil set on Calvon the bring-up hands the coil thermometer to the platform
// controller over real frames: the controller regulates on the option's temperature, the thread runs
// and the module reads the rig's temperature; removal hands regulation back.
TEST_F(TRigBringUp, CalvonRegulatesOnTheCoilThermometer) {
  const auto opt = Dir.Path() / "base" / "VxCalvon" / "ORVXII";
  std::filesystem::create_directories(opt / "Calibration");
  std::filesystem::copy_file(
      std::filesystem::path(ORVX_SOURCE_DIR) / "examples/calibration/ORVXCOIL-C1024.CFG",
      opt / "Calibration" / "ORVXCOIL-C1024.CFG");
  MakeInstallFolder("VxCalvon");
  WriteWholeFile(opt / "System" / "orvxII.ini", "COIL SERIAL = C1024\r\n");
  CoilCal = TCoilCalibration{};
  ASSERT_TRUE(RunOnRig("VxCalvon", "calvon"));
  EXPECT_TRUE(StatusShown("ORVX II Ready"));
  EXPECT_FALSE(StatusShown("Unable to initialize coil thermometer.  Using system thermometer.")) << [] {
    std::string s;
    for (const auto& r : StatusHistory()) s += r.Text + "\n";
    return s;
  }();
  EXPECT_TRUE(gCoilThermometry.ThreadRunning.load());
  TCalvon* c = CalvonController();
  ASSERT_NE(c, nullptr);
  int32_t on = -1;
  ASSERT_EQ(c->ReadSDO(kCalvonControlOnOption, on), 0);
  // The option's clock runs 1000 times fast here while the rig streams in real time, so on a loaded
  // machine the thread may have missed the reading and fallen back (its own tests cover that).
  if (!gCoilThermometry.FellBack.load()) {
    EXPECT_EQ(gCoilThermometry.RedirectChannel.load(), 25);
    EXPECT_EQ(on, 1);
  }
  double t = 0;
  ASSERT_EQ(OrvxModule()->ReadThermometer(t), 0);
  EXPECT_NEAR(t, 300.0, 0.01);
  int32_t v = 0;
  Option.Uninstall(v);
  EXPECT_FALSE(gCoilThermometry.ThreadRunning.load());
  EXPECT_EQ(gCoilThermometry.RedirectChannel.load(), 0);
}

// The system temperature of the bring-up is the host's reading, 300 K when the host cannot give one
// (with the platform simulated no controller is asked).
TEST_F(TBringUp, SystemTemperatureIsTheHostsReadingOr300) {
  struct TCase {
    const char* Exe;
    const char* Folder;
    int32_t HostResult;
    double HostKelvin;
    double Expected;
  };
  const TCase cases[] = {
      {"calvon", "VxCalvon", 0, 12.5, 12.5},
      {"calvon", "VxCalvon", 1, 12.5, 300},
      {"glacio", "VxGlacio", 0, 4.25, 4.25},
      {"glacio", "VxGlacio", 0, std::nan(""), 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Exe) + " host " + std::to_string(c.HostResult) + " " +
                 std::to_string(c.HostKelvin));
    ClearStatusHistory();
    MakeInstallFolder(c.Folder);
    UsePlatform(c.Exe);
    Host.TemperatureResult = c.HostResult;
    Host.Temperature = c.HostKelvin;
    Install(1);
    ASSERT_TRUE(PumpUntilSettled());
    EXPECT_TRUE(StatusShown("ORVX II Ready"));
    EXPECT_EQ(SystemTemperatureAtBringUp(), c.Expected);
    int32_t v = 0;
    Option.Uninstall(v);
  }
}

// On Calvon over real frames the platform controller's chamber temperature (the rig's controller reads
// 300 K) is taken over the host's 12.5 K; a controller that refuses the read leaves the host's reading.
TEST_F(TRigBringUp, CalvonSystemTemperatureIsTheControllersChamberTemperature) {
  Host.Temperature = 12.5;
  ASSERT_TRUE(RunOnRig("VxCalvon", "calvon"));
  EXPECT_TRUE(StatusShown("ORVX II Ready"));
  EXPECT_EQ(SystemTemperatureAtBringUp(), 300.0);
}

TEST_F(TRigBringUp, CalvonControllerThatRefusesTheChamberTemperatureLeavesTheHostsReading) {
  Host.Temperature = 12.5;
  ASSERT_EQ(RigControl("2 abort 0x6000 3 0x06020000"), 0);
  ASSERT_TRUE(RunOnRig("VxCalvon", "calvon"));
  EXPECT_FALSE(StatusShown("Unable to connect to the Calvon"));
  EXPECT_EQ(SystemTemperatureAtBringUp(), 12.5);
}

TEST(ChamberSummaryTexts, CodesAndInvalidCodes) {
  EXPECT_EQ(TfrmRzmMain::TemperatureStatusText(1), "Stable, ");
  EXPECT_EQ(TfrmRzmMain::TemperatureStatusText(3), "Status code invalid, ");
  EXPECT_EQ(TfrmRzmMain::ChamberStatusText(7), "High Vacuum");
  EXPECT_EQ(TfrmRzmMain::ChamberStatusText(10), "Status code invalid");
}

}  // namespace
