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
#include "support/measure_state.h"
#include "support/temp_dir.h"

// Motor and measurement module both simulated on a simulated bus, initialised as the bring-up does;
// the coil's ideal profiles built; the clock 1000 times faster than real time.
class TLocateFixture : public ::testing::Test {
 protected:
  TTempDir Dir;

  void SetUp() override {
    ResetMeasurementState(kPlatformUnknown, Dir.Path(), 1000.0);
    ASSERT_NO_FATAL_FAILURE(StartMeasurementModules(kSimAll));
  }

  void TearDown() override { RestoreMeasurementState(); }
};
