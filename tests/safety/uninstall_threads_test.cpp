// Removing the hardware while one of the option's threads is held inside a host or bus call past its
// join bound: the bus object and its modules are kept allocated instead of being freed under it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "bus/bring_up.h"
#include "bus/bus_state.h"
#include "bus/calvon.h"
#include "bus/can_link.h"
#include "bus/platform_nodes.h"
#include "common/clock.h"
#include "config/coil_config.h"
#include "files/current_datafile.h"
#include "files/datafile.h"
#include "locate/locate_thread.h"
#include "locate/motor_bring_up.h"
#include "lockin/lockin_globals.h"
#include "lockin/orvx_bring_up.h"
#include "lockin/orvx_module.h"
#include "measure/run_commands.h"
#include "measure/run_measure.h"
#include "measure/run_requests.h"
#include "option/host_services.h"
#include "option/option_globals.h"
#include "platform/host_object_factory.h"
#include "platform/thread.h"
#include "support/data_rows.h"
#include "support/fake_host_object.h"
#include "support/measure_state.h"
#include "support/recording_can_library.h"
#include "support/temp_dir.h"
#include "temperature/coil_thermometry.h"
#include "temperature/thermometer_bring_up.h"

namespace {

// The host's temperature read, which the measurement and locate threads make for every row, can be
// shut: a thread that reaches it then waits there until it is opened again.
struct THostGate {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Shut = false;
  int Waiting = 0;
  int32_t (*Forward)(void*, double*, int32_t*) = nullptr;

  void SetShut(bool shut) {
    {
      std::lock_guard lk(Lock);
      Shut = shut;
    }
    Changed.notify_all();
  }
  int Held() {
    std::lock_guard lk(Lock);
    return Waiting;
  }
};
THostGate gHostGate;

int32_t GatedGetTemperature(void* ctx, double* kelvin, int32_t* status) {
  {
    std::unique_lock lk(gHostGate.Lock);
    if (gHostGate.Shut) {
      ++gHostGate.Waiting;
      gHostGate.Changed.wait(lk, [] { return !gHostGate.Shut; });
      --gHostGate.Waiting;
    }
  }
  return gHostGate.Forward(ctx, kelvin, status);
}

// Lets the held thread go as soon as a stop has given up on it (a thread is left running), so that
// the host and bus calls the shutdown makes after that find them free again. Whatever happens, it
// lets go after 30 s of real time.
class TLetGoOnceLeft {
 public:
  explicit TLetGoOnceLeft(std::function<void()> letGo)
      : Thread_([letGo = std::move(letGo)](std::stop_token stop) {
          const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
          while (!stop.stop_requested() && TThread::LeftRunning() == 0 &&
                 std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          letGo();
        }) {}

 private:
  std::jthread Thread_;
};

// Until `done` or a generous real-time bound; whether `done` came true.
template <typename F>
bool WaitUntil(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The modules on a simulated bus (or the measurement module on the recording fake), a host whose
// temperature read can be held, a data file, the clock 1000 times faster than real time, and every
// real-time join bound cut to a thousandth so a held thread is given up on within milliseconds. The
// bring-up steps are only those a test registers.
class TSafetyUninstallThreads : public ::testing::Test {
 protected:
  TTempDir Dir;
  TFakeHostObject Host;
  TRecordingCanLibrary Lib;

  void SetUp() override {
    ResetMeasurementState(kPlatformGlacio, Dir.Path(), 1000.0);
    ResetBringUp();
    Host.Temperature = 300;
    Host.Field = 1000;
    Host.Chamber = 4;
    ASSERT_NO_FATAL_FAILURE(UseGatedHost());
    SetCanLibrary(&Lib);
    TThread::SetRealTimeBoundScale(0.001);
    const std::string file = (Dir / "run.dat").string();
    ASSERT_EQ(CreateDataFile(file, "uninstall", {}), 0);
    SetCurrentDataFileName(file);
  }

  void TearDown() override {
    gHostGate.SetShut(false);
    Lib.Release();
    // A thread that was left running ends once it is let go; it must be gone before the state it
    // uses is put back.
    EXPECT_TRUE(WaitUntil([] { return TThread::LeftRunning() == 0; }));
    StopRunMeasure();
    StopLocateThread();
    TThread::SetRealTimeBoundScale(1.0);
    // A kept bus still has the board open on this test's fake library, which goes with the test.
    SetCanTimeSource({});
    ReleaseHostObject();
    RegisterHostObject(HostObjectIdentifier(gOption.PlatformKind.load()), nullptr);
    gCoilThermometry.Reset();
    ResetBringUp();
    RestoreMeasurementState();
  }

  // The fake host, registered for the platform the option is on, with its temperature read gated.
  void UseGatedHost() {
    ReleaseHostObject();
    OrvxHostObject table = Host.Table();
    gHostGate.Forward = table.GetTemperature;
    table.GetTemperature = GatedGetTemperature;
    RegisterHostObject(HostObjectIdentifier(gOption.PlatformKind.load()), &table);
    ASSERT_TRUE(CreateHostObjectFor(gOption.PlatformKind.load()));
  }

  // Releases the hardware while the held thread still runs: the bus is kept, reachable, and the
  // thread that was left is named.
  void ExpectTheBusKept(const std::string& status) {
    const TCAN* bus = gBus.Can.get();
    DisconnectRzm(false);
    EXPECT_EQ(gBus.Can, nullptr);
    EXPECT_TRUE(BusKeptForLeftThreads(bus));
    EXPECT_TRUE(StatusShown(status));
  }
};

TEST_F(TSafetyUninstallThreads, MeasurementThreadHeldInAPointKeepsTheBus) {
  ASSERT_NO_FATAL_FAILURE(StartMeasurementModules(kSimAll));
  gHostGate.SetShut(true);
  TDCMeasureCmd cmd;
  cmd.MeasureType = 1;
  cmd.Repetitions = 3;
  cmd.Duration = 1;
  cmd.Amplitude = 2;
  cmd.Frequency = 40;
  cmd.interactive = 1;
  SetDCRunCommand(cmd);
  EXPECT_TRUE(RequestDCStart());
  StartRunMeasure();
  ASSERT_TRUE(WaitUntil([] { return gHostGate.Held() > 0; }));
  TLetGoOnceLeft letGo([] { gHostGate.SetShut(false); });
  ExpectTheBusKept("The measurement thread did not stop");
}

TEST_F(TSafetyUninstallThreads, LocateThreadHeldInARequestKeepsTheBus) {
  ASSERT_NO_FATAL_FAILURE(StartMeasurementModules(kSimAll));
  RegisterMotorClass();
  gHostGate.SetShut(true);
  // A centre given by hand: the request writes a locate row, which reads the platform's state.
  ASSERT_NE(RequestLocate(TLocateRequest{.Type = kLocateSpecify, .Location = 40}), 0u);
  ASSERT_TRUE(WaitUntil([] { return gHostGate.Held() > 0; }));
  TLetGoOnceLeft letGo([] { gHostGate.SetShut(false); });
  ExpectTheBusKept("The locate thread did not stop");
}

TEST_F(TSafetyUninstallThreads, WaveformCaptureHeldInABusReadKeepsTheBus) {
  ASSERT_NO_FATAL_FAILURE(StartMeasurementModules(kSimAll & ~(kSimCan | kSimOrvx)));
  RegisterOrvxModuleClass();
  EnableWaveforms = -1;
  // The capture thread's first read of the recorder never answers.
  Lib.Block("VX_ReadSDO");
  ASSERT_EQ(OrvxModule()->StartWaveform(1, 1000, 1), 0);
  ASSERT_TRUE(WaitUntil([this] { return Lib.Blocked() > 0; }));
  TLetGoOnceLeft letGo([this] { Lib.Release(); });
  ExpectTheBusKept("The waveform recorder did not stop");
}

TEST_F(TSafetyUninstallThreads, CoilThermometerHeldInAPassKeepsTheBus) {
  // On Calvon with the measurement module and the platform controller on the fake: the module's
  // bridge reads 100 Ohm, its calibrated thermometer 290 K, and the controller has room for the PIDs.
  RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), nullptr);
  gOption.PlatformKind = kPlatformCalvon;
  ASSERT_NO_FATAL_FAILURE(UseGatedHost());
  RegisterPlatformNodeClasses();
  ASSERT_NO_FATAL_FAILURE(StartMeasurementModules(kSimAll & ~(kSimCan | kSimOrvx | kSimSystem)));
  ASSERT_NE(CalvonController(), nullptr);
  RegisterCoilThermometer();
  CoilCal.UserTempIx = 25;
  CoilCal.ThermCal = "TABLE 25,0,1,0,120,350,150,300";
  Lib.SetObject(22, 0x6121, 1, {0x00, 0x00, 0xC8, 0x42});  // 100.0f
  Lib.SetObject(22, 0x6004, 1, {0x00, 0x00, 0x91, 0x43});  // 290.0f
  Lib.SetObject(2, 0x6025, 0, {6});
  Lib.SetObject(2, 0x6025, 2, {3});
  ASSERT_EQ(StartCoilThermometry(), 0);
  ASSERT_TRUE(gCoilThermometry.ThreadRunning.load());
  // Without a streamed reading a pass asks the platform for its temperature, and waits there.
  gHostGate.SetShut(true);
  ASSERT_TRUE(WaitUntil([] { return gHostGate.Held() > 0; }));
  TLetGoOnceLeft letGo([] { gHostGate.SetShut(false); });
  ExpectTheBusKept("The coil thermometer thread did not stop");
}

// The rule's other side: threads that end in time let the bus be freed as before.
TEST_F(TSafetyUninstallThreads, ThreadsThatEndInTimeLetTheBusGo) {
  TThread::SetRealTimeBoundScale(1.0);
  ASSERT_NO_FATAL_FAILURE(StartMeasurementModules(kSimAll));
  RegisterMotorClass();
  RegisterOrvxModuleClass();
  StartRunMeasure();
  ASSERT_NE(RequestLocate(TLocateRequest{.Type = kLocateSpecify, .Location = 40}), 0u);
  ASSERT_TRUE(WaitUntil([] { return !LocateBusy(); }));
  const TCAN* bus = gBus.Can.get();
  DisconnectRzm(false);
  EXPECT_EQ(gBus.Can, nullptr);
  EXPECT_FALSE(BusKeptForLeftThreads(bus));
}

}  // namespace
