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
#include "support/measure_state.h"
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
    ResetMeasurementState(kPlatformGlacio, Dir.Path(), 1000.0);
    Host.Temperature = 300;
    Host.Field = 1000;
    Host.Chamber = 3;  // not high vacuum: that would end every run at its first setting
    UseHost();
    ASSERT_NO_FATAL_FAILURE(StartMeasurementModules(kSimAll));
    CenterPosition = 40.0;
    DataFile = (Dir / "run.dat").string();
    ASSERT_EQ(CreateDataFile(DataFile, "AC run", {}), 0);
    SetCurrentDataFileName(DataFile);
    SetRecordRawData(true);
  }

  void TearDown() override {
    ReleaseHostObject();
    RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), nullptr);
    RestoreMeasurementState();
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
