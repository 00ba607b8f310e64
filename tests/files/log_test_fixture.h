#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/message_box.h"
#include "config/install_folders.h"
#include "config/moment_units.h"
#include "config/settings.h"
#include "files/log_files.h"
#include "files/log_stamp.h"
#include "files/status.h"
#include "files/trace.h"
#include "option/option_globals.h"
#include "platform/responder.h"
#include "platform/ui_loop.h"
#include "support/temp_dir.h"
#include "ui/debug_log_window.h"
#include "ui/error_count_window.h"
#include "ui/log_window.h"
#include "ui/option_windows.h"

// An installed option in a temp folder: the test thread is the UI thread, the clock of the logs is
// fixed at 2026-03-07 09:05:02 with a CAN time stamp of 12.345 s, and message boxes are recorded
// (and answered OK / No, or `BoxAnswer` when set).
class TLogFixture : public ::testing::Test {
 protected:
  struct TBox {
    std::string Text;
    int32_t Kind;
  };

  TTempDir Dir;
  std::vector<TBox> Boxes;
  int32_t BoxAnswer = 0;

  void SetUp() override {
    ui::MarkUiThread();
    ui::DropPending();
    gOption.Reset();
    gOption.OptionState = 1;
    gPaths.Reset();
    gPaths.OptionFolder = Dir.Path() / "ORVXII/";
    gPaths.SystemFolder = gPaths.OptionFolder / "System/";
    gPaths.LogFilesFolder = gPaths.OptionFolder / "LogFiles/";
    gPaths.SettingsFileName = gPaths.SystemFolder / "orvxII.ini";
    std::filesystem::create_directories(gPaths.SystemFolder);
    std::filesystem::create_directories(gPaths.LogFilesFolder);
    gSettings.Reset(false);
    TraceFlags = 0;
    DebugMode = 0;
    MomentUnits.Set(0);
    SetLocalDateTimeSource([] { return TLocalDateTime{2026, 3, 7, 9, 5, 2}; });
    SetCanTimeSource([] { return 12.345; });
    ui::SetMessageResponder([this](const std::string& text, int32_t kind, int32_t buttons) -> int32_t {
      Boxes.push_back({text, kind});
      if (BoxAnswer != 0) return BoxAnswer;
      return buttons == ui::kButtonsYesNo ? ui::kResultNo : ui::kResultOK;
    });
    RegisterReportWindows();  // what install does: the windows show status lines and traces
    ClearStatusHistory();
    frmRzmLog().Clear();
    frmRzmDebugLog().Clear();
    frmErrorCount().ResetCount();
    frmErrorCount().Hide();
  }

  void TearDown() override {
    CloseLogs();
    ui::DropPending();
    UnregisterReportWindows();
    ui::SetMessageResponder({});
    SetLocalDateTimeSource({});
    SetCanTimeSource({});
    TraceFlags = 0;
    DebugMode = 0;
    gPaths.Reset();
    gOption.Reset();
  }

  std::filesystem::path LogPath() const { return gPaths.LogFilesFolder / "ORVXIILog.txt"; }
  std::filesystem::path DebugLogPath() const { return gPaths.LogFilesFolder / "ORVXIIDebugLog.txt"; }

  // The lines of a file (CR LF or LF), without line ends.
  static std::vector<std::string> FileLines(const std::filesystem::path& p) {
    std::vector<std::string> lines;
    const std::string text = ReadWholeFile(p);
    size_t pos = 0;
    while (pos < text.size()) {
      size_t nl = text.find('\n', pos);
      if (nl == std::string::npos) nl = text.size();
      std::string line = text.substr(pos, nl - pos);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      pos = nl + 1;
    }
    return lines;
  }

  static bool Contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};
