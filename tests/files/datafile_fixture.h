/*
 * Shared base for the data-file tests. SetUp marks the calling thread as the UI thread and drops
 * pending UI work. It resets the option, path, settings, in-use, moment-unit, data-map, data-file
 * and status globals, then installs a fixed local clock, a fixed CAN clock and a message responder
 * that records box texts and answers OK. TearDown clears the responder and both clock sources and
 * resets the data-file, data-map, current-name, unit and option state. P builds paths inside the
 * temp folder; UseNimb, Lines and MapChannel are helpers tests call after SetUp.
 */
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/clock.h"
#include "config/data_map.h"
#include "config/install_folders.h"
#include "config/module_config.h"
#include "config/moment_units.h"
#include "config/settings.h"
#include "files/current_datafile.h"
#include "files/datafile.h"
#include "files/log_stamp.h"
#include "files/status.h"
#include "option/option_globals.h"
#include "platform/responder.h"
#include "platform/ui_loop.h"
#include "support/temp_dir.h"

// An installed ORVX II option on a Calvon platform whose files live in a temp folder; the local clock
// reads 2026-03-07 14:05, the CAN clock 12.345 s; message boxes are recorded.
class TDataFileFixture : public ::testing::Test {
 protected:
  // Temp folder holding every file the tests write; the LogFiles folder and default data file are
  // placed inside it.
  TTempDir Dir;
  // Texts of the message boxes shown, in order, filled by the responder SetUp installs.
  std::vector<std::string> Boxes;

  void SetUp() override {
    ui::MarkUiThread();
    ui::DropPending();
    gOption.Reset();
    gOption.OptionState = 0;
    gOption.PlatformKind = kPlatformCalvon;
    // Header line written into new files and the one tests pass to CheckDataFile.
    gOption.AppHeaderLine = "BYAPP,ORVX II,1.0,1.2";
    gPaths.Reset();
    gPaths.LogFilesFolder = Dir.Path() / "LogFiles";
    // The default data file sits in LogFiles, and that folder is created here so that a row
    // without a file name has somewhere to go.
    gPaths.DefaultDataFileName = gPaths.LogFilesFolder / "ORVXIIdefault.dat";
    std::filesystem::create_directories(gPaths.LogFilesFolder);
    gSettings.Reset(false);
    gInUse.Reset();
    MomentUnits.Set(0);
    ResetDataMaps();
    ResetDataFileState();
    SetCurrentDataFileName("");
    ClearStatusHistory();
    // Fixed clocks make FILEOPENTIME and row time stamps predictable; 12.345 is the time stamp
    // expected in headers and comment rows.
    SetLocalDateTimeSource([] { return TLocalDateTime{2026, 3, 7, 14, 5, 2}; });
    SetCanTimeSource([] { return 12.345; });
    ui::SetMessageResponder([this](const std::string& text, int32_t, int32_t) -> int32_t {
      Boxes.push_back(text);
      return ui::kResultOK;
    });
  }
  void TearDown() override {
    ui::SetMessageResponder({});
    SetLocalDateTimeSource({});
    SetCanTimeSource({});
    ResetDataFileState();
    ResetDataMaps();
    SetCurrentDataFileName("");
    MomentUnits.Set(0);
    gOption.Reset();
    ui::DropPending();
  }

  std::string P(const std::string& name) const { return (Dir / name).string(); }

  // Switches the option to the variant with NimbVariant 1, with its own names and header line, and
  // resets settings with true; callers then adjust platform and units themselves.
  static void UseNimb() {
    gOption.NimbVariant = 1;
    gOption.ProductName = "NIMB";
    gOption.ProductKey = "NIMB";
    gOption.AppHeaderLine = "BYAPP,NIMB,1.0,1.0";
    gSettings.Reset(true);
  }

  // The file's lines without their CR LF ends; fails the test on a line that lacks the CR.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find("\r\n", start);
      EXPECT_NE(end, std::string::npos) << "line without CR LF at byte " << start;
      // Without this break, start would wrap around past npos; text after the last CR LF is left
      // out of the result.
      if (end == std::string::npos) break;
      // A lone LF inside a line would mean the writer split a value across lines.
      EXPECT_EQ(text.substr(start, end - start).find('\n'), std::string::npos) << "bare LF inside a line";
      out.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return out;
  }

  // A channel of a data map slot with a label.
  static void MapChannel(int32_t slot, int32_t channel, const std::string& label) {
    // Holds DataMapLock while it edits the slot, marks the slot loaded and usable, and gives the
    // channel fixed node, index and type so that only the label differs between calls.
    std::lock_guard lk(DataMapLock());
    TDataMap& m = DataMaps[static_cast<size_t>(slot)];
    m.Loaded = m.Usable = true;
    m.Channels[static_cast<size_t>(channel)].Node = 22;
    m.Channels[static_cast<size_t>(channel)].Index = 0x6000;
    m.Channels[static_cast<size_t>(channel)].Type = kMapU16;
    m.Channels[static_cast<size_t>(channel)].Label = label;
  }
};
