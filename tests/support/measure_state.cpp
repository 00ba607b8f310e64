/*
 * Puts the option's process-wide measuring state into a known start for tests, builds the
 * simulated bus with its motor and measurement module, and tears both down again.
 * ResetMeasurementState comes first, StartMeasurementModules after it, and RestoreMeasurementState
 * last.
 */
#include "support/measure_state.h"

#include <gtest/gtest.h>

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
#include "locate/sample_position.h"
#include "lockin/coil_model.h"
#include "lockin/lockin_globals.h"
#include "lockin/orvx_module.h"
#include "lockin/orvx_simulation.h"
#include "measure/ac_measure.h"
#include "measure/measure_globals.h"
#include "measure/offline_reset.h"
#include "measure/recentre.h"
#include "measure/run_commands.h"
#include "measure/run_progress.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"
#include "option/option_globals.h"
#include "platform/responder.h"
#include "platform/ui_loop.h"

void ResetMeasurementState(int32_t platformKind, const std::filesystem::path& logFolder, double timeScale) {
  // The calling test thread becomes the UI thread, and any UI work still queued from an earlier
  // test is dropped.
  ui::MarkUiThread();
  ui::DropPending();
  gOption.Reset();
  // These flags are zeroed explicitly after gOption.Reset, whatever Reset itself leaves them at.
  gOption.OptionState = 0;
  gOption.OnlineState = 0;
  gOption.PlatformKind = platformKind;
  gSettings.Reset(false);
  gBus.Reset();
  ResetLockinGlobals();
  ResetMeasureGlobals();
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
  // The calibration is replaced by a default one and then given the ideal waveforms, so no earlier
  // test's coil data carries over.
  LoadIdealWaveforms(CoilCal);
  gPaths.LogFilesFolder = logFolder;
  SetTimeScale(timeScale);
  // A random source fixed at 0.5 makes the simulated noise repeat identically from test to test.
  SetSimulationRandom([] { return 0.5; });
  // Every message box answers OK, so no run waits on a dialog.
  ui::SetMessageResponder([](const std::string&, int32_t, int32_t) -> int32_t { return ui::kResultOK; });
  ClearStatusHistory();
}

void StartMeasurementModules(int32_t simulationMask) {
  gOption.SimulationMask = simulationMask;
  gBus.Factories.Orvx = [] { return std::make_unique<TORVXModule>(); };
  gBus.Factories.Motor = [] { return std::make_unique<TMotor>(); };
  gBus.Can = std::make_unique<TCAN>();
  gBus.Can->Create();
  // The factories and the link are put in place before InitComm, after which Motor() is expected
  // to exist.
  ASSERT_EQ(gBus.Can->InitComm(), 0);
  ASSERT_NE(Motor(), nullptr);
  ASSERT_EQ(Motor()->Initialize(10), 0);
  // Only a simulated measurement module is initialised here.
  if (OrvxModule()->IsSimulated()) {
    ASSERT_EQ(OrvxModule()->Initialize(), 0);
  }
  // What the bring-up's travel check leaves: the motor on.
  Motor()->StartOscillate();
}

void RestoreMeasurementState() {
  // Can is null if StartMeasurementModules never ran; otherwise it is freed before gBus.Reset.
  if (gBus.Can) gBus.Can->Free();
  gBus.Reset();
  // Empty function objects undo the fixed random source and the OK responder that
  // ResetMeasurementState installed.
  SetSimulationRandom({});
  SetTimeScale(1.0);
  ui::DropPending();
  ui::SetMessageResponder({});
  ResetRunRequests();
  ResetRunCommands();
  ResetLockinGlobals();
  ResetMeasureGlobals();
  ResetHoldoff();
  SetCurrentDataFileName("");
  ResetDataFileState();
  gOption.Reset();
}
