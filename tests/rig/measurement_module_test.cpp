// The virtual measurement module's behaviour on the wire: drive and averaging with the module's own
// limits, run control and status, results from the sample model, nulling and the recorder, and the
// faults a test can inject.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "can/rig/measurement_module_node.h"
#include "node_client.h"

namespace {

using R = TRigType;

class TRigLockin : public ::testing::Test {
 protected:
  TRigMeasurementModule Module{22, false, true};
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
  for (const auto& [sent, actual] : {std::pair{-2.0, 1.0}, std::pair{10.0, 10.0}, std::pair{1000.0, 1.0}}) {
    EXPECT_EQ(Client.Download(0x6000, 4, Real(sent)), 0u);
    EXPECT_EQ(Read(0x6001, 4, R::R32), actual) << sent;
  }
  EXPECT_EQ(Read(0x6A00, 1, R::I16), 0.0);
  EXPECT_EQ(Client.Download(0x6A00, 3, RigEncodeNumber(R::I16, 50)), 0u);
  EXPECT_EQ(Read(0x6A00, 1, R::I16), 1.0);
}

TEST_F(TRigLockin, TriggeredModuleMeasuresTheSampleAtTheFieldAndTemperatureItIsTold) {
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
  // DC at +1000 Oe and 300 K: worked out from the sample model by hand.
  EXPECT_FLOAT_EQ(RealAt(block.Data, 8), 0.000213785096158948f);
  EXPECT_FLOAT_EQ(RealAt(block.Data, 12), 0.0024435748306476397f);
  EXPECT_FLOAT_EQ(static_cast<float>(Read(0x6002, 9, R::R32)), 0.0024529088895257263f);
  // AC at 10 Oe drive: in quadrature, the other sign at negative field.
  Module.SetConditions(-1000, 300);
  Client.Download(0x6000, 5, RigEncodeNumber(R::U16, 1));
  Client.Download(0x6000, 1, Real(10));
  const auto ac = Client.Upload(0x6001, 6);
  EXPECT_FLOAT_EQ(RealAt(ac.Data, 8), 1.7124525855411819e-07f);
  EXPECT_FLOAT_EQ(RealAt(ac.Data, 12), 9.81162061413116e-05f);
  EXPECT_EQ(Client.Download(0x6000, 6, {0}), 0u);
  EXPECT_EQ(Read(0x6001, 7, R::U8), 0.0);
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
  const TCase cases[] = {{"standard", false, false, 1, 5, 87.5},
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
