#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "bus/bus_state.h"
#include "common/clock.h"
#include "files/status.h"
#include "option/host_services.h"
#include "option/option.h"
#include "option/option_globals.h"
#include "option/rig_control_client.h"
#include "platform/can/can_library_loader.h"
#include "platform/host_object_factory.h"
#include "platform/registry.h"
#include "platform/responder.h"
#include "platform/ui_loop.h"
#include "support/data_rows.h"
#include "support/fake_host_object.h"
#include "support/temp_dir.h"

// An option installed in a temporary base folder with its own registry store, a fake host object
// under the platform's identifier and scripted message-box answers.
class TOptionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORVX_REGISTRY_DIR", (Dir.Path() / "registry").c_str(), 1);
    setenv("ORVX_BASE_DIR", (Dir.Path() / "base").c_str(), 1);
    gOption.Reset();
    ClearStatusHistory();
    SetTimeScale(1000);  // platform retries and waits pass quickly
    ui::MarkUiThread();
    ui::SetMessageResponder([this](const std::string& text, int32_t kind, int32_t buttons) -> int32_t {
      Messages.push_back(text);
      (void)kind;
      if (!Answers.empty()) {
        const int32_t a = Answers.front();
        Answers.pop_front();
        return a;
      }
      return buttons == ui::kButtonsOKCancel ? ui::kResultCancel
                                             : (buttons == ui::kButtonsYesNo ? ui::kResultNo : ui::kResultOK);
    });
    ui::SetDialogResponder([this](const std::string& dialog, const std::string&) -> int32_t {
      Dialogs.push_back(dialog);
      return DialogAnswer;
    });
  }

  void TearDown() override {
    int32_t v = 0;
    if (gOption.OptionState.load() != -1) Option.Uninstall(v);
    // The option keeps the CAN library it loaded (and the library its rig) for the life of the process.
    // The next test gets what a fresh process has: no library loaded, so its own ORVX_CAN_LIBRARY
    // counts, and no rig running, so its rig starts with its own settings and no faults left over.
    ResetRigIfLoaded();
    if (gOption.OptionState.load() == -1 && !gBus.BoardOpen.load()) {
      // The bus's own latches (module faults, emergency bookkeeping, the last readings) go with it.
      gBus.Reset();
      gBus.Loader.reset();
    }
    for (const char* id : {"VX.LUMIVO.ZNTA.1", "VX.LUMIVO.CALVON.1", "VX.LUMIVO.GLACIO.1"})
      RegisterHostObject(id, nullptr);
    ui::SetMessageResponder(nullptr);
    ui::SetDialogResponder(nullptr);
    SetTimeScale(1);
    ui::DropPending();
    unsetenv("ORVX_REGISTRY_DIR");
    unsetenv("ORVX_BASE_DIR");
  }

  // Registers the fake host under the platform's identifier and runs the option as that host.
  void UsePlatform(const std::string& exeName) {
    gOption.HostNameOverride = exeName;
    const auto table = Host.Table();
    RegisterHostObject(HostObjectIdentifier(DetectPlatformKind(exeName)), &table);
  }

  void SetMachineSwitch(const std::string& productKey, const std::string& name, int32_t v) {
    reg::WriteInt(reg::THive::Machine, "SOFTWARE\\Veltrane\\" + productKey + "\\Configuration", name, v);
  }

  int32_t Install(int32_t bSimulate) {
    int32_t v = -1;
    LastStatus = Option.Install(7, 0, bSimulate, v);
    return v;
  }

  // Pumps the UI loop until the bring-up of the first poll tick reports the option Ready or Not Ready.
  // The bound is real time: at a high time scale a bound of option time would be over before a loaded
  // machine had run the first tick.
  bool PumpUntilSettled() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      ui::ProcessMessages();
      if (StatusShown(gOption.ProductName + " Ready") || StatusShown(gOption.ProductName + " Not Ready"))
        return true;
      ui::WaitForWork(100);
    }
    return false;
  }

  TTempDir Dir;
  TOption Option;
  TFakeHostObject Host;
  std::vector<std::string> Messages;
  std::deque<int32_t> Answers;
  std::vector<std::string> Dialogs;
  int32_t DialogAnswer = 1;
  int32_t LastStatus = 0;
};
