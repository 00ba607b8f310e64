#include <bit>
#include <chrono>
#include <string>
#include <vector>

#include "../bus/bus_fixture.h"
#include "bus/calvon.h"
#include "bus/platform_nodes.h"
#include "config/coil_config.h"
#include "lockin/orvx_bring_up.h"
#include "lockin/orvx_module.h"
#include "measure/min_max.h"
#include "option/host_services.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "platform/host_object_factory.h"
#include "support/fake_host_object.h"
#include "temperature/coil_thermometry.h"
#include "temperature/therm_thread.h"
#include "temperature/thermometer_tables.h"

namespace {

std::vector<uint8_t> Real(float f) {
  const auto v = std::bit_cast<uint32_t>(f);
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// The measurement module on the recording fake (not simulated), with the bus open.
class CoilThermometry : public TBusFixture {
 protected:
  void SetUp() override {
    TBusFixture::SetUp();
    gOption.ProductName = "ORVX II";
    gOption.PlatformKind = kPlatformGlacio;
    gCoilThermometry.Reset();
    CoilCal = TCoilCalibration{};
    RegisterOrvxModuleClass();
    OpenBus();
    ASSERT_NE(OrvxModule(), nullptr);
  }
  void TearDown() override {
    ReleaseHostObject();
    RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), nullptr);
    gCoilThermometry.Reset();
    TBusFixture::TearDown();
  }

  // The platform reports a stable temperature of `kelvin`.
  void UseHost(double kelvin) {
    Host.Temperature = kelvin;
    Host.TemperatureStatus = 1;
    const auto table = Host.Table();
    RegisterHostObject(HostObjectIdentifier(kPlatformGlacio), &table);
    ASSERT_TRUE(CreateHostObjectFor(kPlatformGlacio));
  }

  // Passes until the fall-back or a generous real-time bound; whether it fell back.
  static bool PassUntilFallBack(TThermThread& pass, double optionMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const double until = ElapsedMilliseconds() + optionMs;
    while (!gCoilThermometry.FellBack.load() && std::chrono::steady_clock::now() < end &&
           ElapsedMilliseconds() < until) {
      pass.Pass();
      SleepMs(kThermPassMs);
    }
    return gCoilThermometry.FellBack.load();
  }

  TFakeHostObject Host;

  // The writes to the module's node as (index, subindex, bytes).
  std::vector<TCanCall> ModuleWrites() const {
    std::vector<TCanCall> out;
    for (const auto& c : Lib.CallsOf("VX_WriteSDO"))
      if (c.Args[1] == 22) out.push_back(c);
    return out;
  }

  static size_t StatusCount(const std::string& text) {
    size_t n = 0;
    for (const auto& r : StatusHistory()) n += r.Text == text ? 1 : 0;
    return n;
  }

  static void SetCoilReading(float kelvin, double stamp) {
    std::lock_guard lk(gBus.PdoStatsLock);
    gBus.PdoSample = kelvin;
    gBus.PdoSampleTime = stamp;
  }
};

TEST_F(CoilThermometry, ThermometerTableWritesNameHeaderAndPairsInOrder) {
  ASSERT_EQ(LoadThermometerTable(*OrvxModule(), "table 25,0,1,0,120,350  150 300", "C1024"), 0);
  const auto w = ModuleWrites();
  ASSERT_EQ(w.size(), 10u);
  // name block, then 71, 72, 70, then point number, X and Y per pair
  EXPECT_EQ((std::vector<int64_t>{w[0].Args[3], w[0].Args[4]}), (std::vector<int64_t>{0x6800, 5}));
  EXPECT_EQ(std::string(w[0].Data.begin(), w[0].Data.begin() + 9), "ORVXC1024");
  const std::vector<std::pair<int64_t, int64_t>> objects = {{0x6800, 7}, {0x6800, 8}, {0x6800, 6},
                                                            {0x6801, 1}, {0x6801, 2}, {0x6801, 3},
                                                            {0x6801, 1}, {0x6801, 2}, {0x6801, 3}};
  for (size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(w[i + 1].Args[3], objects[i].first) << i;
    EXPECT_EQ(w[i + 1].Args[4], objects[i].second) << i;
  }
  EXPECT_EQ(w[1].Data, std::vector<uint8_t>{0});
  EXPECT_EQ(w[2].Data, std::vector<uint8_t>{1});
  EXPECT_EQ(w[3].Data, std::vector<uint8_t>{2}) << "two whole pairs";
  EXPECT_EQ(w[5].Data, Real(120.0f));
  EXPECT_EQ(w[6].Data, Real(350.0f));
  EXPECT_EQ(w[7].Data, std::vector<uint8_t>{2});
  EXPECT_EQ(w[9].Data, Real(300.0f));
}

TEST_F(CoilThermometry, MalformedThermometerTablesAreRefusedBeforeAnythingIsWritten) {
  for (const char* text : {"TABLE 25,0,1,0,120,350,150", "TABLE 25,0,1,0,120,35O,150,300",
                           "TABLE 25,0.5,1,0,120,350,150,300", "TBL 25,0,1,0,120,350,150,300"}) {
    SCOPED_TRACE(text);
    Lib.ClearCalls();
    EXPECT_EQ(LoadThermometerTable(*OrvxModule(), text, "C1024"), 1);
    EXPECT_TRUE(Lib.CallsOf("VX_WriteSDO").empty());
  }
}

TEST_F(CoilThermometry, MagnetoResistanceTableWritesBothAxesAndTheWholeGrid) {
  std::string text = "$TABLE2D 0,0,0,0,0,0,0,3,5,0,2,10,300,0,1,2,3,4";
  for (int k = 0; k < 15; ++k) text += "," + std::to_string(k);
  ASSERT_EQ(LoadMagnetoResistanceTable(*OrvxModule(), text, "C1024"), 0);
  size_t values = 0;
  for (const auto& c : ModuleWrites()) values += (c.Args[3] == 0x6803 && c.Args[4] == 3) ? 1 : 0;
  EXPECT_EQ(values, 3u + 5u + 15u);
  EXPECT_EQ(LoadMagnetoResistanceTable(*OrvxModule(), "$TABLE2D 0,0,0", "C1024"), -1);
}

TEST_F(CoilThermometry, BridgeReadingAtTenOhmsIsAShortJustAboveItGoesOn) {
  struct TCase {
    float Ohms;
    const char* Shown;
  };
  for (const TCase c : {TCase{10.0f, "Invalid ORVX coilset resistance reading = 10 Ohms, "},
                        TCase{10.1f,
                              "ORVX Coilset thermometer calibration data is missing from the Coil config "
                              "file."}}) {
    SCOPED_TRACE(c.Ohms);
    ClearStatusHistory();
    Lib.SetObject(22, 0x6121, 1, Real(c.Ohms));
    EXPECT_EQ(StartCoilThermometry(), -1);
    EXPECT_TRUE(HasStatus(1, c.Shown));
    EXPECT_EQ(gCoilThermometry.RedirectChannel.load(), 0);
    EXPECT_FALSE(gCoilThermometry.ThreadRunning.load());
  }
}

TEST_F(CoilThermometry, SimulatedModuleOrNimbStartsNothingAndSucceeds) {
  gOption.SimulationMask = kSimOrvx;
  EXPECT_EQ(StartCoilThermometry(), 0);
  EXPECT_TRUE(Lib.Calls().empty());
  EXPECT_FALSE(gCoilThermometry.ThreadRunning.load());
}

// A coil thermometer 25 % away from a platform that reports a stable temperature never passes the
// check: after the time-out control goes back to the system thermometer, reported once however long
// the thread goes on. Within 20 % the same readings keep the coil thermometer in charge.
TEST_F(CoilThermometry, DisagreementFallsBackOnceAfterTheTimeout) {
  UseHost(300.0);
  Lib.SetTimeStamp(100.0);
  gCoilThermometry.RedirectChannel = 25;
  TThermThread pass(1);
  SetCoilReading(250.0f, 100.0);  // 50 K off: 16.7 % of the platform's, 20 % of the coil's
  EXPECT_FALSE(PassUntilFallBack(pass, 3 * kCoilTemperatureTimeoutMs));
  EXPECT_EQ(gCoilThermometry.RedirectChannel.load(), 25);
  SetCoilReading(225.0f, 100.0);  // 75 K off: 25 % of the platform's
  ASSERT_TRUE(PassUntilFallBack(pass, 10 * kCoilTemperatureTimeoutMs));
  for (int i = 0; i < 20; ++i) {
    pass.Pass();
    SleepMs(kCoilTemperatureTimeoutMs / 10);
  }
  const std::string text =
      "ORVX II Thermometer not responding or out of calibration, changing to System thermometer";
  EXPECT_EQ(StatusCount(text), 1u);
  EXPECT_EQ(gCoilThermometry.RedirectChannel.load(), 0);
}

TEST_F(CoilThermometry, TemperatureModuleFaultFallsBackAtTheFirstPass) {
  Lib.SetTimeStamp(100.0);
  SetCoilReading(5.0f, 100.0);
  gBus.TcmFault = 15;
  gCoilThermometry.RedirectChannel = 25;
  TThermThread pass(1);
  pass.Pass();
  EXPECT_TRUE(gCoilThermometry.FellBack.load());
  EXPECT_EQ(gCoilThermometry.RedirectChannel.load(), 0);
}

TEST_F(CoilThermometry, ReadingThatStoppedComingCountsAsDead) {
  Lib.SetTimeStamp(100.0);
  SetCoilReading(5.0f, 69.0);
  EXPECT_FALSE(CoilThermometerAlive());
  SetCoilReading(5.0f, 71.0);
  EXPECT_TRUE(CoilThermometerAlive());
}

// Without a redirect the running thread only feeds the measurement's accumulator, and it stops on request.
TEST_F(CoilThermometry, ThreadWithoutRedirectFeedsTheAccumulatorAndStops) {
  SetCoilReading(4.25f, 0.0);
  ASSERT_EQ(MinMaxStart(0), 0);
  auto* thread = new TThermThread(7);
  thread->ThermStart = true;
  ASSERT_TRUE(thread->Start());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (gCoilThermometry.Passes.load() < 3 && std::chrono::steady_clock::now() < end) SleepMs(50);
  EXPECT_TRUE(TThread::Release(thread, 10000));
  double mn = 0, mx = 0, avg = 0;
  ASSERT_EQ(MinMaxStop(mn, mx, avg), 0);
  EXPECT_EQ(mn, 4.25);
  EXPECT_EQ(mx, 4.25);
  EXPECT_EQ(avg, 4.25);
}

// The coil thermometer set up on another platform than the fixture's: the bus is opened again so that
// it creates that platform's nodes. A module whose bridge reads 100 Ohm and whose calibrated
// thermometer reads 290 K.
class CoilThermometryOn : public CoilThermometry {
 protected:
  void ReopenOn(int32_t platform) {
    gBus.Can->Free();
    gBus.Can.reset();
    gOption.PlatformKind = platform;
    RegisterPlatformNodeClasses();
    OpenBus();
    ASSERT_NE(OrvxModule(), nullptr);
    CoilCal.UserTempIx = 25;
    CoilCal.ThermCal = "TABLE 25,0,1,0,120,350,150,300";
    Lib.SetObject(22, 0x6121, 1, Real(100.0f));
    Lib.SetObject(22, 0x6004, 1, Real(290.0f));
  }
  // The writes to the controller's node of (index, subindex) as single bytes.
  std::vector<std::vector<uint8_t>> ControllerWrites(int64_t index, int64_t sub) const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& c : Lib.CallsOf("VX_WriteSDO"))
      if (c.Args[1] == 2 && c.Args[3] == index && c.Args[4] == sub) out.push_back(c.Data);
    return out;
  }
};

// On Calvon the controller takes the module's temperature PDO and regulates on it; the stop hands
// regulation back to the system thermometer exactly once, whether or not the thread fell back first.
TEST_F(CoilThermometryOn, CalvonControllerTakesTheCoilThermometerAndTheStopGivesItBack) {
  ReopenOn(kPlatformCalvon);
  ASSERT_NE(CalvonController(), nullptr);
  Lib.SetObject(2, 0x6025, 0, {6});  // PID tables beyond the controller's own
  Lib.SetObject(2, 0x6025, 2, {3});
  ASSERT_EQ(StartCoilThermometry(), 0);
  EXPECT_TRUE(gCoilThermometry.ThreadRunning.load());
  // Nothing streams on the fake, so the running thread may already have fallen back.
  EXPECT_TRUE(gCoilThermometry.RedirectChannel.load() == 25 || gCoilThermometry.FellBack.load());
  EXPECT_TRUE(HasStatus(0, "Initializing coil thermometer, please wait..."));
  // The controller listens to the module's transmit PDO 1 and regulates on the option's temperature.
  EXPECT_EQ(ControllerWrites(0x1401, 1).front(), U32Bytes(0x180 + 22));
  EXPECT_EQ(ControllerWrites(0x6038, 1).front(), std::vector<uint8_t>{1});
  EXPECT_EQ(ControllerWrites(0x6038, 2).front(), std::vector<uint8_t>{1});
  EXPECT_EQ(ControllerWrites(0x6038, 4).front(), U32Bytes(35000));

  StopCoilThermometry();
  EXPECT_FALSE(gCoilThermometry.ThreadRunning.load());
  EXPECT_EQ(gCoilThermometry.RedirectChannel.load(), 0);
  // Option temperature and control on the option's thermometer switched off once each.
  EXPECT_EQ(ControllerWrites(0x6038, 1).size(), 2u);
  EXPECT_EQ(ControllerWrites(0x6038, 1).back(), std::vector<uint8_t>{0});
  EXPECT_EQ(ControllerWrites(0x6038, 2).size(), 2u);
  EXPECT_EQ(ControllerWrites(0x6038, 2).back(), std::vector<uint8_t>{0});
  // A second stop finds nothing to undo.
  StopCoilThermometry();
  EXPECT_EQ(ControllerWrites(0x6038, 1).size(), 2u);
}

TEST_F(CoilThermometryOn, CalvonWithoutPidRoomStaysOnTheSystemThermometer) {
  ReopenOn(kPlatformCalvon);
  Lib.SetObject(2, 0x6025, 0, {5});
  EXPECT_EQ(StartCoilThermometry(), -1);
  EXPECT_TRUE(HasStatus(1, "Unable to configure ORVX II coil thermometry (11)"));
  EXPECT_FALSE(gCoilThermometry.ThreadRunning.load());
  EXPECT_EQ(gCoilThermometry.RedirectChannel.load(), 0);
  // The option's temperature was switched on and off again; regulation never went to the coil.
  EXPECT_EQ(ControllerWrites(0x6038, 1).back(), std::vector<uint8_t>{0});
  EXPECT_TRUE(ControllerWrites(0x6038, 2).empty());
}

// On ZNTA a controller that does not take the coil thermometer (here: no controller library at all)
// leaves the platform on its system thermometer, the module's table off and no thread.
TEST_F(CoilThermometryOn, ZntaControllerThatDoesNotTakeItFallsBackAtOnce) {
  ReopenOn(kPlatformZnta);
  EXPECT_EQ(StartCoilThermometry(), -1);
  EXPECT_TRUE(HasStatus(1, "Unable to setup temperature control, using system thermometer"));
  EXPECT_FALSE(gCoilThermometry.ThreadRunning.load());
  EXPECT_EQ(gCoilThermometry.RedirectChannel.load(), 0);
  EXPECT_EQ(ThermometerMapChannel.load(), 0);
  StopCoilThermometry();
  EXPECT_FALSE(gCoilThermometry.ThreadRunning.load());
}

}  // namespace
