// The oven on ZNTA with the rig and the simulated controller library: the controller redirects its own
// temperature requests to the oven, which reads them back and follows them; after removal the
// controller has no registration left, so a request then reaches nothing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "../apps/znta-sim/znta_sim.h"
#include "bus/bus_state.h"
#include "option/option_fixture.h"
#include "option/platform_channel.h"
#include "option/rig_control_client.h"
#include "orvx/znta_comm.h"
#include "oven/oven_rig_support.h"
#include "temperature/oven_access.h"

namespace {

// The platform behind the controller: a temperature request is remembered (it was redirected) and
// the chamber sits at high vacuum.
struct TPlatform {
  std::mutex Lock;
  double Kelvin = 300, Rate = 10;
  int32_t Approach = 0;
  int32_t Requests = 0;
  std::atomic<int32_t> Sequence{0};  // the host runs a sequence
  std::atomic<int32_t> Direct{0};    // requests the controller carried out itself
};
TPlatform gPlatform;

ZntaSimPlatform Table() {
  ZntaSimPlatform t{};
  t.ctx = &gPlatform;
  t.GetField = [](void*, double* oe, int32_t* status) {
    *oe = 0;
    *status = 1;
    return 0;
  };
  t.SetField = [](void*, double, double, int32_t, int32_t) { return 0; };
  t.GetMagnetLimits = [](void*, double* a, double* b, double* c) {
    *a = 90000;
    *b = 1;
    *c = 700;
    return 0;
  };
  t.GetTemperature = [](void*, double* k, int32_t* status) {
    *k = 300;
    *status = 1;
    return 0;
  };
  t.SetTemperature = [](void*, double, double, int32_t) {
    ++gPlatform.Direct;
    return 0;
  };
  t.RecordTemperatureRequest = [](void*, double k, double rate, int32_t approach) {
    std::lock_guard lk(gPlatform.Lock);
    gPlatform.Kelvin = k;
    gPlatform.Rate = rate;
    gPlatform.Approach = approach;
    ++gPlatform.Requests;
    return 0;
  };
  t.GetTemperatureRequest = [](void*, double* k, double* rate, int32_t* approach) {
    std::lock_guard lk(gPlatform.Lock);
    *k = gPlatform.Kelvin;
    *rate = gPlatform.Rate;
    *approach = gPlatform.Approach;
    return 0;
  };
  t.GetTempLimits = [](void*, int32_t which, double* v) {
    v[0] = which == 1 ? 1.7 : 0.01;
    v[1] = which == 1 ? 1000 : 20;
    v[2] = which == 1 ? 1 : 0.1;
    return 0;
  };
  t.SetTempLimits = [](void*, int32_t, const double*) { return 0; };
  t.GetChamber = [](void*, int32_t* state) {
    *state = 7;
    return 0;
  };
  t.SetChamber = [](void*, int32_t) { return 0; };
  t.GetPressure = [](void*, double* torr) {
    *torr = 1e-6;
    return 0;
  };
  t.SequenceRunning = [](void*) -> int32_t { return gPlatform.Sequence.load(); };
  t.SetHoldoff = [](void*, int32_t, double) {};
  t.StopSequence = [](void*) {};
  t.Now = [](void*) { return 0.0; };
  return t;
}

class TZntaOvenOnRig : public TOptionFixture {
 protected:
  void SetUp() override {
    TOptionFixture::SetUp();
    SetTimeScale(100);
    Path = std::filesystem::path(ORVX_LIB_DIR) / "libzntacomm.so";
    Handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(Handle, nullptr) << "the controller library is built with these tests: " << Path;
    const auto attach = reinterpret_cast<ZntaSimAttachFn>(dlsym(Handle, "znta_sim_attach"));
    ASSERT_NE(attach, nullptr);
    const ZntaSimPlatform table = Table();
    gPlatform.Sequence = 0;
    TracePath = Dir.Path() / "controller.trace";
    attach(&table, TracePath.c_str());
    Send = reinterpret_cast<ZntaGpibSendFn>(dlsym(Handle, "GpibSend"));
    ASSERT_NE(Send, nullptr);
    setenv("ORVX_ZNTA_LIBRARY", Path.c_str(), 1);
  }
  void TearDown() override {
    TOptionFixture::TearDown();  // stops the rig: the next test's oven starts without this one's fault
    if (Handle != nullptr)
      if (const auto attach = reinterpret_cast<ZntaSimAttachFn>(dlsym(Handle, "znta_sim_attach")))
        attach(nullptr, nullptr);
    unsetenv("ORVX_ZNTA_LIBRARY");
  }

  // A temperature command as the platform's own sequence or front panel sends it.
  int32_t PlatformTemp(double kelvin) { return Command("TEMP " + std::to_string(kelvin) + " 20 0;"); }
  int32_t Command(const std::string& cmd) {
    char reply[4096] = {};
    char error[256] = {};
    int32_t length = 0, flag = 0;
    return Send(0, cmd.c_str(), static_cast<int32_t>(cmd.size()), reply, 4096, &length, &flag, error, 255, 0,
                1000);
  }

  bool BringUp() {
    setenv("ORVX_CAN_LIBRARY", (std::filesystem::path(ORVX_LIB_DIR) / "libcancomm.so").c_str(), 1);
    setenv("ORVX_CAN_RIG", "1", 1);
    setenv("ORVX_CAN_CHANNEL", "virtual:oven-rig", 1);
    setenv("ORVX_CAN_RIG_TIME_SCALE", "100", 1);
    setenv("ORVX_CAN_SDO_TIMEOUT_MS", "100", 1);
    const auto system = Dir.Path() / "base" / "VxZnta" / "ORVXII" / "System";
    std::filesystem::create_directories(system);
    WriteWholeFile(system / "orvxII.ini", "OVEN TYPE = 1\r\nENABLE OVEN = 1\r\n");
    UsePlatform("zntalumi");
    Answers = {ui::kResultOK};
    Install(0);
    const bool settled = PumpUntilSettled();
    for (const char* name : {"ORVX_CAN_LIBRARY", "ORVX_CAN_RIG", "ORVX_CAN_CHANNEL",
                             "ORVX_CAN_RIG_TIME_SCALE", "ORVX_CAN_SDO_TIMEOUT_MS"})
      unsetenv(name);
    if (!StatusShown("ORVX II Ready")) {
      ADD_FAILURE() << "not ready:\n" << LevelledStatuses();
    }
    return settled && PlatformLibraryLoaded() && StatusShown("ORVX II Ready");
  }

  // The commands the controller received, one a line ("<command> -> <reply>").
  std::string ControllerTrace() const {
    return std::filesystem::exists(TracePath) ? ReadWholeFile(TracePath) : std::string();
  }
  bool Sent(const std::string& command) const {
    return ControllerTrace().find(command + " -> ") != std::string::npos;
  }

  std::filesystem::path Path, TracePath;
  void* Handle = nullptr;
  ZntaGpibSendFn Send = nullptr;
};

TEST_F(TZntaOvenOnRig, FollowsTheControllersRedirectedRequestsUntilRemoved) {
  ASSERT_TRUE(BringUp());
  EXPECT_TRUE(StatusShown("Searching for Oven module..."));
  ASSERT_EQ(OvenInitialize(gBus.OvenNode.load()), 0);
  ASSERT_EQ(OvenStartUp(false), 0) << LevelledStatuses();
  ASSERT_TRUE(OvenIsActive());
  for (double kelvin : {460.0, 390.0}) {
    ASSERT_EQ(PlatformTemp(kelvin), 0);
    EXPECT_TRUE(PumpUntil([&] { return std::fabs(HostTemperature(Option) - kelvin) < 1.0; }))
        << "at " << HostTemperature(Option) << " K on the way to " << kelvin;
  }
  int32_t v = 0;
  Option.Uninstall(v);
  EXPECT_FALSE(OvenIsActive());
  // The controller outlives the option: with its redirection switched on again, a request must find
  // no registration of the removed option to call.
  ui::DropPending();
  ASSERT_EQ(Command("$redir temp RzmOven 6 0 0;"), 0);
  ASSERT_EQ(PlatformTemp(500), 0);
  EXPECT_EQ(ui::PendingCount(), 0u) << "the controller still called into the removed option";
}

// Started while the host runs a sequence, the coil set's parking temperature is forced past it.
TEST_F(TZntaOvenOnRig, StartUpDuringASequenceForcesTheParkingTemperature) {
  ASSERT_TRUE(BringUp());
  ASSERT_EQ(OvenInitialize(gBus.OvenNode.load()), 0);
  gPlatform.Sequence = 1;
  ASSERT_EQ(OvenStartUp(false), 0) << LevelledStatuses();
  EXPECT_TRUE(Sent("FORCE TEMP 295 10 0;")) << ControllerTrace();
  int32_t v = 0;
  Option.Uninstall(v);
}

// A fault the module comes back from is recovered and the oven follows the controller again; one it
// does not come back from shuts the oven down and gives the controller its own limits and its own
// temperature requests back.
TEST_F(TZntaOvenOnRig, InjectedFaultsEndInRecoveryOrAShutdownThatRestoresTheController) {
  struct TCase {
    const char* Fault;
    bool Recovers;
  };
  for (const TCase& c : {TCase{"12 fault reboot", true}, TCase{"12 fault over-temperature", false}}) {
    SCOPED_TRACE(c.Fault);
    ClearStatusHistory();
    std::filesystem::remove(TracePath);
    ASSERT_EQ(RigControl("12 clear"), 0);
    ASSERT_TRUE(BringUp());
    ASSERT_EQ(OvenInitialize(gBus.OvenNode.load()), 0);
    ASSERT_EQ(OvenStartUp(false), 0) << LevelledStatuses();
    ASSERT_EQ(PlatformTemp(420), 0);
    ASSERT_TRUE(PumpUntil([&] { return std::fabs(HostTemperature(Option) - 420) < 1.0; }));
    ASSERT_EQ(RigControl(c.Fault), 0);
    if (c.Recovers) {
      ASSERT_TRUE(PumpUntil([&] { return StatusShown(" Oven recovered from error, setting last temp."); }))
          << LevelledStatuses();
      EXPECT_TRUE(OvenIsActive());
      ASSERT_EQ(PlatformTemp(380), 0);
      EXPECT_TRUE(PumpUntil([&] { return std::fabs(HostTemperature(Option) - 380) < 1.0; }))
          << "at " << HostTemperature(Option) << " K after the recovery";
    } else {
      ASSERT_TRUE(PumpUntil([&] {
        return StatusShown("An unrecoverable Oven Module error occurred. Oven has been shut down");
      })) << LevelledStatuses();
      EXPECT_FALSE(OvenIsActive());
      EXPECT_TRUE(Sent("$LIMITS TEMP 1 1.7 402.0 1.0;")) << ControllerTrace();
      EXPECT_TRUE(Sent("$LIMITS TEMP 2 .01 20.0 .1;"));
      // With the redirection stopped, the controller carries a request out itself.
      const int32_t direct = gPlatform.Direct.load();
      ASSERT_EQ(PlatformTemp(300), 0);
      EXPECT_EQ(gPlatform.Direct.load(), direct + 1) << "the request still went to the shut-down oven";
    }
    ASSERT_EQ(RigControl("12 clear"), 0);
    int32_t v = 0;
    Option.Uninstall(v);
  }
}

}  // namespace
