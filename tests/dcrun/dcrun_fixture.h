#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "bus/motor.h"
#include "common/clock.h"
#include "common/number_format.h"
#include "config/coil_config.h"
#include "config/install_folders.h"
#include "config/module_config.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/current_datafile.h"
#include "files/datafile.h"
#include "files/status.h"
#include "locate/sample_position.h"
#include "lockin/coil_model.h"
#include "lockin/lockin_globals.h"
#include "lockin/orvx_module.h"
#include "lockin/orvx_simulation.h"
#include "measure/measure_globals.h"
#include "measure/offline_reset.h"
#include "measure/recentre.h"
#include "measure/run_commands.h"
#include "measure/run_measure.h"
#include "measure/run_progress.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"
#include "option/host_services.h"
#include "option/option_globals.h"
#include "platform/host_object_factory.h"
#include "platform/responder.h"
#include "platform/ui_loop.h"
#include "platform/window_messages.h"
#include "support/data_rows.h"
#include "support/fake_host_object.h"
#include "support/measure_state.h"
#include "support/recording_can_library.h"
#include "support/temp_dir.h"

// The measurement thread running, with the motor and the measurement module initialised on a bus
// (everything simulated unless a test asks for the module on the recording fake), a fake host (the
// Glacio platform at 300 K and +1000 Oe, chamber not in high vacuum, no sequence running), a fresh
// data file with raw rows on, the sample centred at 40 mm, and the clock 1000 times faster than real
// time. The DC window's notifications are counted.
class TDcRunFixture : public ::testing::Test {
 protected:
  TTempDir Dir;
  TFakeHostObject Host;
  TRecordingCanLibrary Lib;
  std::string DataFile;
  // Stands for the DC measure window: counts what the run tells it.
  struct TCountingWindow : TWindow {
    int Stopped = 0, Results = 0;
    void HandleMessage(uint32_t msg, const TMessageData&) override {
      if (msg == WM_OPT_MEASURE_STOPPED) ++Stopped;
      if (msg == WM_OPT_DC_RESULTS) ++Results;
    }
  } Window;

  // Everything simulated; a test of the module on the recording fake clears kSimCan and kSimOrvx.
  virtual int32_t SimulationMask() const { return kSimAll; }

  void SetUp() override {
    ResetMeasurementState(kPlatformGlacio, Dir.Path(), 1000.0);
    SetDCMeasureWindow(Window.Ref());
    Host.Temperature = 300;
    Host.Field = 1000;
    Host.Chamber = 4;
    UseHost();
    SetCanLibrary(&Lib);
    ASSERT_NO_FATAL_FAILURE(StartMeasurementModules(SimulationMask()));
    CenterPosition = 40.0;
    DataFile = (Dir / "run.dat").string();
    ASSERT_EQ(CreateDataFile(DataFile, "DC run", {}), 0);
    SetCurrentDataFileName(DataFile);
    SetRecordRawData(true);
    StartRunMeasure();
  }

  void TearDown() override {
    EXPECT_TRUE(StopRunMeasure());
    ReleaseHostObject();
    RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), nullptr);
    SetDCMeasureWindow({});
    RestoreMeasurementState();
  }

  void UseHost() {
    ReleaseHostObject();
    const auto table = Host.Table();
    RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), &table);
    ASSERT_TRUE(CreateHostObjectFor(kPlatformGlacio));
  }

  // A DC command as the DC window would give it: 1 s points of 2 mm at 40 Hz, autorange.
  static TDCMeasureCmd Command(int32_t measureType, double repetitions, bool interactive = true) {
    TDCMeasureCmd cmd;
    cmd.MeasureType = measureType;
    cmd.Repetitions = repetitions;
    cmd.Duration = 1;
    cmd.Amplitude = 2;
    cmd.Frequency = 40;
    cmd.AutorangeMode = 1;
    cmd.interactive = interactive ? 1 : 0;
    return cmd;
  }

  // Hands the command to the run and raises its start request, as the window and the step do.
  static void Request(const TDCMeasureCmd& cmd) {
    SetDCRunCommand(cmd);
    EXPECT_TRUE(RequestDCStart());
  }

  // Pumps the UI loop until `done` or a generous real-time bound; whether `done` came true.
  template <typename F>
  bool PumpUntil(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      ui::ProcessMessages();
      if (done()) return true;
      ui::WaitForWork(5);
    }
    return false;
  }

  // Until the run has told the DC window it stopped and the thread has finished its pass. What the run
  // posted last (its closing status line) is queued before the thread clears its busy flag: one more
  // pump shows it.
  bool WaitForRunEnd(int stoppedBefore = 0) {
    const bool ended =
        PumpUntil([&] { return Window.Stopped > stoppedBefore && !MeasurementThreadBusy.load(); });
    ui::ProcessMessages();
    return ended;
  }

  static std::vector<std::string> DataLines(const std::string& file) { return DataFileRows(file); }
  std::vector<std::string> Rows() const { return DataLines(DataFile); }
  std::vector<std::string> RawRows() const { return DataLines(RawFileName(DataFile)); }

  static std::string Column(const std::string& row, size_t column) { return RowCell(row, column); }
  static double Number(const std::string& row, size_t column) {
    double v = -1e300;
    return ParseDouble(Column(row, column), v) ? v : -1e300;
  }
};

// Columns of a DC row.
inline constexpr size_t kColField = 4, kColMoment = 17, kColMomentQ = 19, kColNumber = 25, kColStatus = 47;
