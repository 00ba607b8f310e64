// The virtual measurement module's behaviour on the wire: drive and averaging with the module's own
// limits, run control and status, results from the sample model, nulling and the recorder, and the
// faults a test can inject.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "can/rig/measurement_module_node.h"
#include "node_client.h"

namespace {

using R = TRigType;

class TRigLockin : public ::testing::Test {
 protected:
  TRigLockin() {
    Module.Geometry = [this] { return Geo; };
  }
  TRigMeasurementModule Module{22, false, true};
  // The sample at the coil centre, oscillated 2 mm at 40 Hz (the motor's phasor at 95 degrees).
  TRigSampleGeometry Geo{0, 2, 40, 95};
  TNodeClient Client{Module};
  double Read(uint16_t index, uint8_t sub, R type) { return ReadNumber(Client, index, sub, type); }
  // Polls the result sequence number until it passes `than` (bounded far above the averaging time).
  bool SequenceBeyond(double than) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      if (Read(0x6002, 1, R::I32) > than) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
};

TEST_F(TRigLockin, DriveAveragingAndGainAsTheModuleAppliesThem) {
  EXPECT_EQ(Client.Download(0x6000, 1, Real(20)), 0u);
  EXPECT_EQ(Read(0x6001, 1, R::R32), 17.0);  // the module's own field limit
  EXPECT_EQ(Client.Download(0x6000, 2, Real(5)), 0u);
  EXPECT_EQ(Read(0x6001, 2, R::R32), 10.0);
  EXPECT_EQ(Client.Download(0x6000, 2, Real(1000)), 0u);
  EXPECT_EQ(Client.Download(0x6000, 3, Real(0.5)), 0u);
  EXPECT_EQ(Read(0x6002, 2, R::I32), 500.0);
  // Autorange (-2, or any gain outside 1..100) picks the highest gain that keeps the pick-up in range:
  // the default sample's signal is small.
  for (const auto& [sent, actual] :
       {std::pair{-2.0, 100.0}, std::pair{10.0, 10.0}, std::pair{1000.0, 100.0}}) {
    EXPECT_EQ(Client.Download(0x6000, 4, Real(sent)), 0u);
    EXPECT_EQ(Read(0x6001, 4, R::R32), actual) << sent;
  }
  EXPECT_EQ(Read(0x6A00, 1, R::I16), 0.0);
  EXPECT_EQ(Client.Download(0x6A00, 3, RigEncodeNumber(R::I16, 50)), 0u);
  EXPECT_EQ(Read(0x6A00, 1, R::I16), 1.0);
}

TEST_F(TRigLockin, TriggeredModuleMeasuresTheSampleAtTheFieldAndTemperatureItIsTold) {
  TRigSampleModel para;
  std::string error;
  ASSERT_TRUE(TRigSampleModel::Parse("paramagnet C=2.3e-5 theta=0", para, error)) << error;
  Module.SetSample(para);
  Module.SetConditions(1000, 300);
  Client.Download(0x6000, 5, RigEncodeNumber(R::U16, 2));
  Client.Download(0x6000, 3, Real(0.01));
  EXPECT_EQ(Read(0x6001, 7, R::U8), 0.0);
  const double before = Read(0x6002, 1, R::I32);
  EXPECT_EQ(Client.Download(0x6000, 6, {1}), 0u);
  EXPECT_EQ(Read(0x6001, 7, R::U8), 2.0);
  ASSERT_TRUE(SequenceBeyond(before));
  const auto block = Client.Upload(0x6001, 6);
  ASSERT_EQ(block.Abort, 0u);
  ASSERT_EQ(block.Data.size(), 44u);
  // DC: m = C H / T = 7.6667e-5 emu; the voltage is m x amplitude x frequency (SYSTEM CALIBRATION 1)
  // times the armature's share of the encoder's amplitude, 1 - (28 / 8828) / (1 - (5 / 40)^2), at 85
  // degrees (180 less the motor's phase) for a lossless moment.
  const double dc = 2.3e-2 / 300 * 2 * 40 * (1 - 28.0 / 8828 / (1 - 0.015625));
  const double i1 = RealAt(block.Data, 8), q1 = RealAt(block.Data, 12);
  EXPECT_NEAR(std::hypot(i1, q1), dc, 1e-6 * dc);
  EXPECT_NEAR(std::atan2(q1, i1) * 180 / M_PI, 85.0, 1e-4);
  EXPECT_FLOAT_EQ(static_cast<float>(Read(0x6002, 9, R::R32)), static_cast<float>(std::hypot(i1, q1)));
  // Half the field, half the moment; the other sign at negative field.
  Module.SetConditions(-500, 300);
  const auto half = Client.Upload(0x6001, 6);
  EXPECT_NEAR(RealAt(half.Data, 8), -0.5 * i1, 1e-6 * dc);
  // AC: a fully shielding superconductor (chi' = -V / 4 pi) in 10 Oe at 1000 Hz, the calibration coil
  // giving 1e-6 V per Oe and Hz. The pick-up sees the sample and 0.0826 % of the calibration coil;
  // the calibration channel the coil less the sample.
  TRigSampleModel sc;
  ASSERT_TRUE(TRigSampleModel::Parse("superconductor V=1 Tc=9 width=0.1", sc, error)) << error;
  Module.SetSample(sc);
  Module.SetConditions(10, 2);
  Geo.Z = std::numeric_limits<double>::quiet_NaN();  // wherever the measurement wants it
  Client.Download(0x6000, 5, RigEncodeNumber(R::U16, 0));
  Client.Download(0x6000, 1, Real(10));
  Client.Download(0x6000, 2, Real(1000));
  const double cal = 0.01, chi = -1 / (4 * M_PI), k = 0.0008264462809917355;
  const auto ac = Client.Upload(0x6001, 6);
  EXPECT_NEAR(RealAt(ac.Data, 8), chi * cal + k * cal, 1e-6 * cal);
  EXPECT_NEAR(RealAt(ac.Data, 12), 0.0, 1e-6 * cal);
  EXPECT_NEAR(RealAt(ac.Data, 24), cal - (1 - k) * chi * cal, 1e-6 * cal);
  // The reversed calibration coil turns its own share round, not the sample's.
  Client.Download(0x6000, 5, RigEncodeNumber(R::U16, 1));
  const auto reversed = Client.Upload(0x6001, 6);
  EXPECT_NEAR(RealAt(reversed.Data, 8), chi * cal - k * cal, 1e-6 * cal);
  EXPECT_NEAR(RealAt(reversed.Data, 24), -cal - (1 - k) * chi * cal, 1e-6 * cal);
  EXPECT_EQ(Client.Download(0x6000, 6, {0}), 0u);
  EXPECT_EQ(Read(0x6001, 7, R::U8), 0.0);
}

TEST_F(TRigLockin, AFixedGainTooHighForTheSignalRailsTheLockin) {
  TRigSampleModel ferro;
  std::string error;
  ASSERT_TRUE(TRigSampleModel::Parse("ferromagnet Ms=1e-3 Hc=100 Hs=200", ferro, error)) << error;
  Module.SetSample(ferro);
  Module.SetConditions(5000, 300);  // about 0.08 V at 2 mm, 40 Hz: inside 100 mV only at gain 1
  Client.Download(0x6000, 5, RigEncodeNumber(R::U16, 2));
  Client.Download(0x6000, 3, Real(0.01));
  for (const auto& [gain, status] : {std::pair{1.0, 2.0}, std::pair{10.0, 4.0}, std::pair{-2.0, 2.0}}) {
    Client.Download(0x6000, 4, Real(gain));
    Client.Download(0x6000, 6, {1});
    ASSERT_TRUE(SequenceBeyond(Read(0x6002, 1, R::I32)));
    EXPECT_EQ(Read(0x6001, 7, R::U8), status) << "gain " << gain;
  }
  EXPECT_EQ(Read(0x6001, 4, R::R32), 1.0) << "autorange settles on gain 1";
}

TEST_F(TRigLockin, InjectedMeasurementFaults) {
  Client.Download(0x6000, 3, Real(0.01));
  Module.Faults.RailOnStart = true;
  Client.Download(0x6000, 6, {1});
  EXPECT_EQ(Read(0x6001, 7, R::U8), 3.0);
  Module.ClearModuleFaults();
  Module.Faults.NeverMeasures = true;
  Client.Download(0x6000, 6, {1});
  EXPECT_EQ(Read(0x6001, 7, R::U8), 0.0);
  Module.ClearModuleFaults();
  Module.Faults.RailWhileMeasuring = true;
  Client.Download(0x6000, 6, {1});
  ASSERT_TRUE(SequenceBeyond(Read(0x6002, 1, R::I32)));
  EXPECT_EQ(Read(0x6001, 7, R::U8), 4.0);
  Module.Faults.ShortResultBlock = true;
  EXPECT_EQ(Client.Upload(0x6001, 6).Data.size(), 40u);
}

TEST_F(TRigLockin, NullingFinishesFailsOrRunsOn) {
  struct TCase {
    const char* Name;
    bool Fails, NeverEnds;
    uint8_t Command;
    double Final, TrimPhase;
  };
  // The sample at the centre in 10 Oe at 1000 Hz: the pick-up reads only its share of the calibration
  // coil, which the trim takes over (ratio 0.000826, opposite phase).
  Client.Download(0x6000, 5, RigEncodeNumber(R::U16, 0));
  Client.Download(0x6000, 1, Real(10));
  const TCase cases[] = {{"standard", false, false, 1, 5, 180},
                         {"phase to target", false, false, 3, 5, 100},
                         {"fails", true, false, 1, 4, 0},
                         {"never ends", false, true, 1, 1, 0}};
  for (const TCase& c : cases) {
    Module.ClearModuleFaults();
    Module.Faults.NullingFails = c.Fails;
    Module.Faults.NullingNeverEnds = c.NeverEnds;
    Client.Download(0x6011, 2, Real(0));
    Client.Download(0x6015, 6, Real(10));
    EXPECT_EQ(Client.Download(0x6010, 4, {c.Command}), 0u);
    EXPECT_NE(Read(0x6011, 3, R::U8), 5.0) << c.Name;
    for (int i = 0; i < 3; ++i) Read(0x6011, 3, R::U8);
    EXPECT_EQ(Read(0x6011, 3, R::U8), c.Final) << c.Name;
    EXPECT_FLOAT_EQ(static_cast<float>(Read(0x6011, 2, R::R32)), static_cast<float>(c.TrimPhase)) << c.Name;
    Client.Download(0x6010, 4, {0});
  }
  EXPECT_FLOAT_EQ(static_cast<float>(Read(0x6011, 1, R::R32)), 0.0008264462809917355f);
  EXPECT_NEAR(RealAt(Client.Upload(0x6001, 6).Data, 8), 0.0, 1e-12) << "nulled: the pick-up reads nothing";
}

TEST_F(TRigLockin, RecorderHandsOverItsPointsThenHasNoMoreData) {
  Client.Download(0x6000, 1, Real(10));
  Client.Download(0x6400, 1, {255});
  Client.Download(0x6400, 2, RigEncodeNumber(R::U16, 3));
  Client.Download(0x6400, 3, RigEncodeNumber(R::U16, 1));
  Client.Download(0x6400, 1, {0});
  EXPECT_EQ(Read(0x6400, 1, R::U8), 1.0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Client.Upload(0x6401, 1).Abort, 0u) << k;
    const auto cal = Client.Upload(0x6401, 2);
    EXPECT_EQ(cal.Abort, 0u) << k;
    EXPECT_GT(RealAt(cal.Data, 0), 0.0f) << k;  // the first samples of the calibration coil's sine
  }
  EXPECT_EQ(Client.Upload(0x6401, 1).Abort, rig_abort::kNoData);
  Module.Faults.RecorderNeverReady = true;
  Client.Download(0x6400, 1, {0});
  EXPECT_EQ(Read(0x6400, 1, R::U8), 0.0);
}

}  // namespace

namespace {

// Streamed process data: the thermometer's reading on PDO 1, and per new result the amplitude and
// phase of both channels on PDOs 2 and 3, each only while the node is operational.
TEST_F(TRigLockin, OperationalModuleStreamsTheThermometerAndEachNewResult) {
  Module.SetConditions(1000, 287.5);
  for (uint8_t k = 0; k < 3; ++k) Client.Download(static_cast<uint16_t>(0x1800 + k), 2, {255});
  TRigOutput out;
  Module.Tick(out);
  EXPECT_TRUE(out.empty()) << "pre-operational: nothing streamed";

  Client.Nmt(0x01, 22);
  Client.TakeSent();
  Module.Tick(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Frame.Id, 0x180u + 22);
  ASSERT_EQ(out[0].Frame.Dlc, 6);
  const std::vector<uint8_t> pdo1(out[0].Frame.Data.begin(), out[0].Frame.Data.begin() + 6);
  EXPECT_FLOAT_EQ(RealAt(pdo1, 0), 287.5f);
  EXPECT_EQ(pdo1[4], 1);  // a valid reading
  EXPECT_EQ(pdo1[5], 0);

  out.clear();
  Client.Download(0x6000, 5, RigEncodeNumber(R::U16, 2));
  Client.Download(0x6000, 3, Real(0.01));
  const double before = Read(0x6002, 1, R::I32);
  Client.Download(0x6000, 6, {1});
  ASSERT_TRUE(SequenceBeyond(before));
  Module.Tick(out);
  const auto block = Client.Upload(0x6001, 6).Data;
  ASSERT_EQ(block.size(), 44u);
  std::vector<uint8_t> pdo2, pdo3;
  for (const auto& e : out) {
    if (e.Frame.Id == 0x280u + 22) pdo2.assign(e.Frame.Data.begin(), e.Frame.Data.begin() + e.Frame.Dlc);
    if (e.Frame.Id == 0x380u + 22) pdo3.assign(e.Frame.Data.begin(), e.Frame.Data.begin() + e.Frame.Dlc);
  }
  ASSERT_EQ(pdo2.size(), 8u);
  ASSERT_EQ(pdo3.size(), 8u);
  // DC at +1000 Oe: the block's pick-up pair as amplitude and phase; no drive, so channel 2 is silent.
  const double i1 = RealAt(block, 8), q1 = RealAt(block, 12);
  EXPECT_FLOAT_EQ(RealAt(pdo2, 0), static_cast<float>(std::hypot(i1, q1)));
  EXPECT_NEAR(RealAt(pdo2, 4), 85.0, 0.01);
  EXPECT_FLOAT_EQ(RealAt(pdo3, 0), 0.0f);
}

}  // namespace
