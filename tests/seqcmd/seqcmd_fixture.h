#pragma once
#include <gtest/gtest.h>

#include "common/clock.h"
#include "config/settings.h"
#include "files/status.h"
#include "measure/run_requests.h"
#include "option/option_globals.h"
#include "seqcmd/platform_limits.h"
#include "seqcmd/seqcmd_dispatch.h"

// Installed ORVX option on an unknown platform with the default settings; no command objects, no
// measurement running, an empty status history.
class TSeqCmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gOption.Reset();
    gOption.OptionState = 0;
    gSettings.Reset(false);
    gCoilDefaults = TCoilDefaults{};
    DefaultDataFlags = 0;
    FreeAllSeqCmds();
    ResetRunRequests();
    ResetPlatformLimits();
    ClearStatusHistory();
  }
  void TearDown() override {
    FreeAllSeqCmds();
    ResetRunRequests();
    SetPlatformLimitQuery({});
    SetTimeScale(1);
    gOption.Reset();
  }
  static void UseNimb() {
    gOption.NimbVariant = 1;
    gOption.ProductName = "NIMB";
  }
};
