#pragma once
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "bus/module.h"
#include "common/clock.h"
#include "config/settings.h"
#include "files/status.h"
#include "files/trace.h"
#include "option/option_globals.h"
#include "platform/responder.h"
#include "platform/ui_loop.h"
#include "support/recording_can_library.h"
#include "ui/debug_log_window.h"
#include "ui/option_windows.h"

// A small module class covering every data type, simulated by the measurement module's bit and traced
// under its category.
inline constexpr auto kTestModuleTable = JoinSdoTable(std::array<TSdoEntry, 12>{{
    {40, 0x3000, 1, kSdoBool, 0},
    {41, 0x3000, 2, kSdoInt8, 0},
    {42, 0x3000, 3, kSdoInt16, 0},
    {43, 0x3000, 4, kSdoInt32, 0},
    {44, 0x3000, 5, kSdoUInt8, 0},
    {45, 0x3000, 6, kSdoUInt16, 0},
    {46, 0x3000, 7, kSdoUInt32, 0},
    {47, 0x3000, 8, kSdoReal32, -3},
    {48, 0x3000, 9, kSdoReal32, 2},
    {49, 0x3001, 1, kSdoDomain, 4},
    {50, 0x3001, 2, kSdoBytes8, 0},
    {51, 0x3001, 3, kSdoBytes255, 0},
}});
inline const TModuleClass kTestModuleClass{"Test", kTestModuleTable, kSimOrvx, kTraceOrvx};
// The same rows for a second module (the motor's place in error polls).
inline const TModuleClass kTestMotorClass{"Motor", kTestModuleTable, kSimMotor, kTraceMotor};

class TTestModule : public TModule {
 public:
  explicit TTestModule(const TModuleClass& cls = kTestModuleClass, int32_t node = 22) : TModule(cls) {
    nodeId = node;
  }
};

// The test thread is the UI thread; the bus runs on a recording fake library; the option is installed
// and operational; message boxes are recorded; the clock runs 1000 times faster than real time.
class TBusFixture : public ::testing::Test {
 protected:
  TRecordingCanLibrary Lib;
  std::vector<std::string> Boxes;

  void SetUp() override {
    ui::MarkUiThread();
    ui::DropPending();
    gOption.Reset();
    gOption.OptionState = 0;
    gOption.OnlineState = 0;
    gSettings.Reset(false);
    gBus.Reset();
    SetCanLibrary(&Lib);
    TraceFlags = 0;
    DebugMode = 0;
    SetTimeScale(1000.0);
    ui::SetMessageResponder([this](const std::string& text, int32_t, int32_t) -> int32_t {
      Boxes.push_back(text);
      return ui::kResultOK;
    });
    RegisterReportWindows();  // what install does: the windows show status lines and traces
    ClearStatusHistory();
    frmRzmDebugLog().Clear();
  }

  void TearDown() override {
    if (gBus.Can) gBus.Can->Free();
    gBus.Reset();
    SetCanTimeSource({});
    SetTimeScale(1.0);
    ui::DropPending();
    UnregisterReportWindows();
    ui::SetMessageResponder({});
    TraceFlags = 0;
    DebugMode = 0;
    gOption.Reset();
  }

  // Creates the bus object and opens the board on the fake; the calls made so far are forgotten.
  void OpenBus() {
    gBus.Can = std::make_unique<TCAN>();
    gBus.Can->Create();
    ASSERT_EQ(gBus.Can->InitComm(), 0);
    Lib.ClearCalls();
  }

  static std::vector<std::string> StatusTexts() {
    std::vector<std::string> out;
    for (const auto& r : StatusHistory()) out.push_back(r.Text);
    return out;
  }

  static bool HasStatus(int32_t level, const std::string& text) {
    for (const auto& r : StatusHistory())
      if (r.LevelNumber == level && r.Text == text) return true;
    return false;
  }

  static bool TraceHas(const std::string& part) {
    for (const auto& l : frmRzmDebugLog().Lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  static std::vector<uint8_t> U32Bytes(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
  }
};
