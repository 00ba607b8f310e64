#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "bus/motor.h"
#include "common/clock.h"
#include "config/coil_config.h"
#include "config/install_folders.h"
#include "config/module_config.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/current_datafile.h"
#include "files/datafile.h"
#include "files/status.h"
#include "locate/motor_positioning.h"
#include "locate/sample_position.h"
#include "lockin/coil_model.h"
#include "lockin/lockin_globals.h"
#include "lockin/orvx_module.h"
#include "lockin/orvx_simulation.h"
#include "measure/ac_measure.h"
#include "measure/offline_reset.h"
#include "measure/recentre.h"
#include "measure/run_commands.h"
#include "measure/run_progress.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"
#include "option/host_services.h"
#include "option/option_globals.h"
#include "platform/host_object_factory.h"
#include "platform/responder.h"
#include "platform/ui_loop.h"
#include "support/data_rows.h"
#include "support/fake_host_object.h"
#include "support/temp_dir.h"

// Motor and measurement module simulated on a simulated bus and initialised, a fake host (the Glacio
// platform at 300 K and 1000 Oe, no sequence running), a fresh data file with raw rows on, the sample
// centred at 40 mm, and the clock 1000 times faster than real time.
class TAcRunFixture : public ::testing::Test {
 protected:
  TTempDir Dir;
  TFakeHostObject Host;
  std::string DataFile;

  void SetUp() override {
    ui::MarkUiThread();
    ui::DropPending();
    gOption.Reset();
    gOption.OptionState = 0;
    gOption.OnlineState = 0;
    gOption.PlatformKind = kPlatformGlacio;
    gSettings.Reset(false);
    gBus.Reset();
    ResetLockinGlobals();
    ResetRunRequests();
    ResetRunCommands();
    ResetRunProgress();
    ResetRunCentreSettings();
    ResetRecentreAttempt();
    ResetOfflineFlags();
    ResetSamplePosition();
    ResetHoldoff();
    ResetDataFileState();
    LastGain = 1;
    ModCal.Reset();
    MotorCal.Reset();
    CoilCal = TCoilCalibration{};
    LoadIdealWaveforms(CoilCal);
    gPaths.LogFilesFolder = Dir.Path();
    SetTimeScale(1000.0);
    SetSimulationRandom([] { return 0.5; });
    ui::SetMessageResponder([](const std::string&, int32_t, int32_t) -> int32_t { return ui::kResultOK; });
    ClearStatusHistory();
    Host.Temperature = 300;
    Host.Field = 1000;
    Host.Chamber = 3;  // not high vacuum: that would end every run at its first setting
    UseHost();
    gOption.SimulationMask = kSimAll;
    gBus.Factories.Orvx = [] { return std::make_unique<TORVXModule>(); };
    gBus.Factories.Motor = [] { return std::make_unique<TMotor>(); };
    gBus.Can = std::make_unique<TCAN>();
    gBus.Can->Create();
    ASSERT_EQ(gBus.Can->InitComm(), 0);
    ASSERT_EQ(Motor()->Initialize(10), 0);
    ASSERT_EQ(OrvxModule()->Initialize(), 0);
    Motor()->StartOscillate();
    CenterPosition = 40.0;
    DataFile = (Dir / "run.dat").string();
    ASSERT_EQ(CreateDataFile(DataFile, "AC run", {}), 0);
    SetCurrentDataFileName(DataFile);
    SetRecordRawData(true);
  }

  void TearDown() override {
    if (gBus.Can) gBus.Can->Free();
    gBus.Reset();
    ReleaseHostObject();
    RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), nullptr);
    SetSimulationRandom({});
    SetTimeScale(1.0);
    ui::DropPending();
    ui::SetMessageResponder({});
    ResetRunRequests();
    ResetRunCommands();
    ResetLockinGlobals();
    ResetHoldoff();
    SetCurrentDataFileName("");
    ResetDataFileState();
    gOption.Reset();
  }

  // (Re)registers the fake host with its present values.
  void UseHost() {
    ReleaseHostObject();
    const auto table = Host.Table();
    RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), &table);
    ASSERT_TRUE(CreateHostObjectFor(kPlatformGlacio));
  }

  static std::vector<std::string> DataLines(const std::string& file) { return DataFileRows(file); }
  std::vector<std::string> Rows() const { return DataLines(DataFile); }
  static std::string Column(const std::string& row, size_t n) { return RowCell(row, n); }
  std::vector<std::string> RawRows() const { return DataLines(RawFileName(DataFile)); }
};
