#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bus/bring_up.h"
#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "bus/motor.h"
#include "common/clock.h"
#include "config/coil_config.h"
#include "config/install_folders.h"
#include "config/module_config.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "files/status.h"
#include "locate/motor_bring_up.h"
#include "locate/sample_position.h"
#include "lockin/coil_model.h"
#include "lockin/lockin_globals.h"
#include "lockin/orvx_module.h"
#include "lockin/orvx_simulation.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"
#include "option/option_globals.h"
#include "platform/responder.h"
#include "platform/ui_loop.h"
#include "support/data_rows.h"
#include "support/temp_dir.h"

// Motor and measurement module both simulated on a simulated bus, initialised as the bring-up does;
// the coil's ideal profiles built; the clock 1000 times faster than real time.
class TLocateFixture : public ::testing::Test {
 protected:
  TTempDir Dir;

  void SetUp() override {
    ui::MarkUiThread();
    ui::DropPending();
    gOption.Reset();
    gOption.OptionState = 0;
    gOption.OnlineState = 0;
    gSettings.Reset(false);
    gBus.Reset();
    ResetLockinGlobals();
    ResetRunRequests();
    ResetSamplePosition();
    ResetHoldoff();
    ModCal.Reset();
    MotorCal.Reset();
    CoilCal = TCoilCalibration{};
    LoadIdealWaveforms(CoilCal);
    gPaths.LogFilesFolder = Dir.Path();
    SetTimeScale(1000.0);
    SetSimulationRandom([] { return 0.5; });
    ui::SetMessageResponder([](const std::string&, int32_t, int32_t) -> int32_t { return ui::kResultOK; });
    ClearStatusHistory();
    gOption.SimulationMask = kSimAll;
    gBus.Factories.Orvx = [] { return std::make_unique<TORVXModule>(); };
    gBus.Factories.Motor = [] { return std::make_unique<TMotor>(); };
    gBus.Can = std::make_unique<TCAN>();
    gBus.Can->Create();
    ASSERT_EQ(gBus.Can->InitComm(), 0);
    ASSERT_NE(Motor(), nullptr);
    ASSERT_EQ(Motor()->Initialize(10), 0);
    ASSERT_EQ(OrvxModule()->Initialize(), 0);
    // What the bring-up's travel check leaves: the motor on.
    Motor()->StartOscillate();
  }

  void TearDown() override {
    if (gBus.Can) gBus.Can->Free();
    gBus.Reset();
    SetSimulationRandom({});
    SetTimeScale(1.0);
    ui::DropPending();
    ui::SetMessageResponder({});
    ResetRunRequests();
    ResetLockinGlobals();
    ResetHoldoff();
    gOption.Reset();
  }
};
