#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "common/clock.h"
#include "config/coil_config.h"
#include "config/module_config.h"
#include "config/settings.h"
#include "files/status.h"
#include "files/trace.h"
#include "lockin/lockin_globals.h"
#include "lockin/orvx_bring_up.h"
#include "lockin/orvx_module.h"
#include "lockin/orvx_simulation.h"
#include "measure/run_requests.h"
#include "option/option_globals.h"
#include "platform/responder.h"
#include "platform/ui_loop.h"
#include "support/data_rows.h"
#include "support/recording_can_library.h"
#include "ui/debug_log_window.h"
#include "ui/option_windows.h"

// The measurement module on the recording fake library (node 22), the option installed and
// operational, the clock 1000 times faster than real time, message boxes recorded.
class TLockinFixture : public ::testing::Test {
 protected:
  static constexpr uint8_t kNode = 22;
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
    ResetLockinGlobals();
    ResetRunRequests();
    ModCal.Reset();
    SetCanLibrary(&Lib);
    TraceFlags = 0;
    SetTimeScale(1000.0);
    SetSimulationRandom([] { return 0.5; });
    ui::SetMessageResponder([this](const std::string& text, int32_t, int32_t) -> int32_t {
      Boxes.push_back(text);
      return ui::kResultOK;
    });
    RegisterReportWindows();  // what install does: the windows show status lines and traces
    ClearStatusHistory();
    frmRzmDebugLog().Clear();
    gBus.Factories.Orvx = [] { return std::make_unique<TORVXModule>(); };
  }

  void TearDown() override {
    if (gBus.Can) gBus.Can->Free();
    gBus.Reset();
    SetSimulationRandom({});
    SetCanTimeSource({});
    SetTimeScale(1.0);
    ui::DropPending();
    UnregisterReportWindows();
    ui::SetMessageResponder({});
    TraceFlags = 0;
    ResetRunRequests();
    ResetLockinGlobals();
    gOption.Reset();
  }

  // Opens the bus on the fake (or simulated, with mask bits) and gives the module; calls so far are
  // forgotten.
  TORVXModule& Open(int32_t simulationMask = 0) {
    gOption.SimulationMask = simulationMask;
    gBus.Can = std::make_unique<TCAN>();
    gBus.Can->Create();
    EXPECT_EQ(gBus.Can->InitComm(), 0);
    Lib.ClearCalls();
    return *OrvxModule();
  }

  // Bytes of numbers as the module sends them.
  static std::vector<uint8_t> R32(float v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  }
  static std::vector<uint8_t> U(uint32_t v, size_t n) {
    std::vector<uint8_t> b;
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
  }
  void Set(uint16_t index, uint8_t sub, std::vector<uint8_t> bytes) {
    Lib.SetObject(kNode, index, sub, std::move(bytes));
  }

  // The SDO writes to one object, in order, as their data bytes.
  std::vector<std::vector<uint8_t>> WritesTo(uint16_t index, uint8_t sub) const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& c : Lib.CallsOf("VX_WriteSDO"))
      if (c.Args[1] == kNode && c.Args[3] == index && c.Args[4] == sub) out.push_back(c.Data);
    return out;
  }
  // The last real written to an object (NaN when none was).
  float LastReal(uint16_t index, uint8_t sub) const {
    const auto w = WritesTo(index, sub);
    if (w.empty() || w.back().size() != 4) return std::nanf("");
    float f = 0;
    std::memcpy(&f, w.back().data(), 4);
    return f;
  }

  static bool TraceHas(const std::string& part) {
    for (const auto& l : frmRzmDebugLog().Lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};
