/*
 * Base fixture for the editor tests. It resets the option, path, settings, calibration, data-map
 * and run-command state into a temporary folder, and records every message box in Boxes with its
 * kind. The ORVX_REGISTRY_DIR environment variable is pointed inside that folder for the test and
 * removed afterwards.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/coil_config.h"
#include "config/data_map.h"
#include "config/install_folders.h"
#include "config/module_config.h"
#include "config/motor_config.h"
#include "config/settings.h"
#include "measure/run_commands.h"
#include "option/option_globals.h"
#include "platform/responder.h"
#include "platform/ui_loop.h"
#include "support/temp_dir.h"
#include "ui/editors/editor_support.h"

// Default limits (drive 0..15 Oe and 10..10000 Hz; oscillation 0..5 mm and 0.976..93.749 Hz;
// positions 0..65 mm); every message box is recorded with its kind and answered OK.
class TEditorFixture : public ::testing::Test {
 protected:
  struct TBox {
    std::string Text;
    int32_t Kind;
  };
  TTempDir Dir;
  std::vector<TBox> Boxes;

  void SetUp() override {
    ui::MarkUiThread();
    setenv("ORVX_REGISTRY_DIR", (Dir.Path() / "registry").c_str(), 1);
    gOption.Reset();
    gOption.AppHeaderLine = "BYAPP,ORVX II,1.0,1.2";
    gPaths.Reset();
    gPaths.BaseFolder = Dir.Path();
    gSettings.Reset(false);
    ModCal.Reset();
    MotorCal.Reset();
    ResetDataMaps();
    ResetRunCommands();
    // Every box is recorded in order and answered OK, so a refused Ok usually leaves exactly one
    // entry.
    ui::SetMessageResponder([this](const std::string& text, int32_t kind, int32_t) -> int32_t {
      Boxes.push_back({text, kind});
      return ui::kResultOK;
    });
  }
  void TearDown() override {
    ui::SetMessageResponder({});
    ui::SetDialogResponder({});
    SetFileChooser({});
    // Data maps and option state are reset again on the way out, so state a test changed does not
    // reach the next fixture.
    ResetDataMaps();
    gOption.Reset();
    ui::DropPending();
    unsetenv("ORVX_REGISTRY_DIR");
  }

  // Fails the test unless exactly one box was shown. It returns the last box's text, or an empty
  // string when there was none.
  std::string OnlyMessage() const {
    EXPECT_EQ(Boxes.size(), 1u);
    return Boxes.empty() ? std::string() : Boxes.back().Text;
  }
};
