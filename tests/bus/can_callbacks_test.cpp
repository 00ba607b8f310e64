/*
 * Checks how PDOs, emergencies, events and sync items queued on TRecordingCanLibrary change the
 * shared state in gBus once RunCallbacks hands them to the callbacks. The state covered is the
 * measurement sample and its statistics, the three scan capture buffers, the oven reading and the
 * per-module fault flags. Each test opens the bus in SetUp, queues frames with PushPdo,
 * PushEmergency or PushEvent, runs the callbacks, then reads the results under the same locks the
 * callbacks take. The oven test also shows that host messages are only sent when
 * ui::ProcessMessages runs.
 */
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "bus/can_callbacks.h"
#include "bus_fixture.h"

namespace {

class CanCallbacksTest : public TBusFixture {
 protected:
  void SetUp() override {
    TBusFixture::SetUp();
    OpenBus();
  }

  // Builds an 8-byte PDO with the bits of `first` little-endian in bytes 0..3 and `second`
  // little-endian in bytes 4..7. For example, 2.5f (bits 0x40200000) and 1 give the bytes
  // 0,0,32,64,1,0,0,0 that the trace test expects.
  static TRecordingCanLibrary::TPdo Pdo(uint8_t node, uint8_t number, float first, uint32_t second,
                                        double stamp = 1.0) {
    TRecordingCanLibrary::TPdo p;
    p.Node = node;
    p.Pdo = number;
    p.Length = 8;
    const uint32_t a = std::bit_cast<uint32_t>(first);
    for (int i = 0; i < 4; ++i) {
      p.Data[static_cast<size_t>(i)] = static_cast<uint8_t>(a >> (8 * i));
      p.Data[static_cast<size_t>(i + 4)] = static_cast<uint8_t>(second >> (8 * i));
    }
    p.TimeStamp = stamp;
    return p;
  }
};

// Node 22 PDO 1 carries the reading and its status. Only status 1 keeps the value, NaN also forces
// the status to 0, and only a kept value above 0 enters the statistics and sets the sample time
// from the PDO stamp.
TEST_F(CanCallbacksTest, MeasurementSampleIsStoredAndCountedOnlyWhenValid) {
  struct TCase {
    float Value;
    uint16_t Status;
    float Sample;
    uint16_t SampleStatus;
    bool Counted;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const TCase cases[] = {
      {1.5f, 1, 1.5f, 1, true},     // a good reading
      {nan, 1, 0.0f, 0, false},     // NaN turns the status to 0 and the value to 0
      {2.0f, 3, 0.0f, 3, false},    // any other status zeroes the value
      {-1.0f, 1, -1.0f, 1, false},  // a reading that is not above 0 is stored but not counted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    {
      // The statistics and sample time are reset under the callback's lock before each case, so a
      // count or the 7.25 stamp can only come from this case's PDO.
      std::lock_guard lk(gBus.PdoStatsLock);
      gBus.PdoStatsOn = true;
      gBus.PdoStats = {};
      gBus.PdoSampleTime = 0.0;
    }
    Lib.PushPdo(Pdo(22, 1, c.Value, c.Status, 7.25));
    Lib.RunCallbacks();
    std::lock_guard lk(gBus.PdoStatsLock);
    EXPECT_EQ(gBus.PdoSample, c.Sample);
    EXPECT_EQ(gBus.PdoSampleStatus, c.SampleStatus);
    // Count is a double, so one counted sample reads as 1.0.
    EXPECT_EQ(gBus.PdoStats.Count, c.Counted ? 1.0 : 0.0);
    EXPECT_EQ(gBus.PdoSampleTime, c.Counted ? 7.25 : 0.0);
    if (c.Counted) {
      EXPECT_EQ(gBus.PdoStats.Sum, c.Value);
      EXPECT_EQ(gBus.PdoStats.Min, c.Value);
      EXPECT_EQ(gBus.PdoStats.Max, c.Value);
    }
  }
}

TEST_F(CanCallbacksTest, SamplesAreTracedWhenAsked) {
  // Both the Orvx trace flag and debug mode 2 are set before the sample is traced.
  TraceFlags = kTraceOrvx;
  DebugMode = 2;
  {
    std::lock_guard lk(gBus.PdoStatsLock);
    gBus.PdoStatsOn = true;
  }
  Lib.PushPdo(Pdo(22, 1, 2.5f, 1));
  Lib.RunCallbacks();
  // The data bytes are printed in decimal, and 0,0,32,64 is 2.5f little-endian.
  EXPECT_TRUE(TraceHas("RxPDO Node 22 pdo 1 len 8 data 0,0,32,64,1,0,0,0"));
  EXPECT_TRUE(TraceHas("Phasor, MinMax add sample, 2.5, 1"));
}

TEST_F(CanCallbacksTest, ScanCaptureKeepsItsBoundAndOnlyRecordsWhileOn) {
  // Capture is still off here, so these three PDOs must leave the buffers empty.
  for (int i = 0; i < 3; ++i) Lib.PushPdo(Pdo(22, 2, 1.0f, 0));
  Lib.RunCallbacks();
  EXPECT_EQ(gBus.ScanCh1.Count.load(), 0) << "capture is off";

  gBus.ScanCaptureOn = true;
  // Node 22 PDO 2 feeds ScanCh1 with the first float as amplitude. 5001 samples are one more than
  // the bound checked below.
  for (int i = 0; i < 5001; ++i) Lib.PushPdo(Pdo(22, 2, static_cast<float>(i), 0, i));
  // Node 22 PDO 3 goes to ScanCh2 with the first float as amplitude and the second as phase.
  Lib.PushPdo(Pdo(22, 3, 0.5f, std::bit_cast<uint32_t>(45.0f), 3.0));
  // Node 10 PDO 1 goes to the motor buffer with the second float as position and the PDO stamp as
  // time.
  Lib.PushPdo(Pdo(10, 1, 0.0f, std::bit_cast<uint32_t>(12.5f), 4.0));
  // The loop repeats until nothing more is delivered, so all 5003 queued PDOs are handled however
  // many one call passes on.
  while (Lib.RunCallbacks() > 0) {
  }
  EXPECT_EQ(gBus.ScanCh1.Count.load(), 5000) << "the 5001st sample is dropped";
  EXPECT_EQ(gBus.ScanCh1.Entries[4999].Amplitude, 4999.0);
  ASSERT_EQ(gBus.ScanCh2.Count.load(), 1);
  EXPECT_EQ(gBus.ScanCh2.Entries[0].Amplitude, 0.5);
  EXPECT_EQ(gBus.ScanCh2.Entries[0].Phase, 45.0);
  ASSERT_EQ(gBus.ScanMotor.Count.load(), 1);
  EXPECT_EQ(gBus.ScanMotor.Entries[0].Position, 12.5);
  EXPECT_EQ(gBus.ScanMotor.Entries[0].TimeStamp, 4.0);
}

TEST_F(CanCallbacksTest, ShortPdosAreDropped) {
  gBus.ScanCaptureOn = true;
  gBus.OvenUsingPDOs = true;
  struct TCase {
    uint8_t Node, Pdo, Length;
  };
  // Each route gets a frame shorter than 8 bytes: the sample and scan PDOs of node 22, the motor's
  // node 10 and the oven's node 12.
  for (const TCase c : {TCase{22, 1, 5}, TCase{22, 2, 7}, TCase{10, 1, 4}, TCase{12, 1, 0}}) {
    auto p = Pdo(c.Node, c.Pdo, 3.0f, 1);
    p.Length = c.Length;
    Lib.PushPdo(p);
  }
  Lib.RunCallbacks();
  EXPECT_EQ(gBus.ScanCh1.Count.load(), 0);
  EXPECT_EQ(gBus.ScanMotor.Count.load(), 0);
  {
    std::lock_guard lk(gBus.OvenPdoLock);
    EXPECT_FALSE(gBus.OvenPdoArrived);
  }
  std::lock_guard lk(gBus.PdoStatsLock);
  EXPECT_EQ(gBus.PdoSample, 0.0f);
}

// While OnlineState is 1 the PDO is still taken off the queue, since the second RunCallbacks finds
// nothing, but the sample stays 0.
TEST_F(CanCallbacksTest, PdosAreDrainedButIgnoredUnlessOperational) {
  gOption.OnlineState = 1;
  Lib.PushPdo(Pdo(22, 1, 3.0f, 1));
  Lib.RunCallbacks();
  EXPECT_EQ(Lib.RunCallbacks(), 0) << "the queue was drained";
  std::lock_guard lk(gBus.PdoStatsLock);
  EXPECT_EQ(gBus.PdoSample, 0.0f);
}

TEST_F(CanCallbacksTest, OnlyKnownFatalEmergenciesMarkAFault) {
  // The motor is moved to node 11, so the node 10 case shows that the configured node is used, not
  // a fixed one.
  gBus.MotorNode = 11;  // configured away from the default node
  gBus.OrvxDspMissingEmcy = 4;
  gBus.OrvxDspProgrammingEmcy = 5;
  gBus.MotorFollowingErrorEmcy = 2;
  gBus.TcmFaultEmcy = 6;
  struct TCase {
    const char* What;
    uint8_t Node;
    uint16_t Code;
    uint8_t Description;
    int32_t Orvx, Motor, Tcm;
  };
  // A fault needs code 0xFF00 and a description equal to the number configured for that node. It
  // sets 2 for the Orvx and motor modules and 15 for the temperature module.
  const TCase cases[] = {
      {"DSP card missing", 22, 0xFF00, 4, 2, 0, 0},
      {"DSP card programming", 22, 0xFF00, 5, 2, 0, 0},
      {"another module description", 22, 0xFF00, 3, 0, 0, 0},
      {"not a fatal code", 22, 0x1000, 4, 0, 0, 0},
      {"motor fault on the motor's node", 11, 0xFF00, 2, 0, 2, 0},
      {"node 10 is not the motor here", 10, 0xFF00, 2, 0, 0, 0},
      {"temperature module fault", 3, 0xFF00, 6, 0, 0, 15},
      {"description 0 never matches", 22, 0xFF00, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // The flags are cleared before each case so that each expectation sees only that case's
    // emergency.
    gBus.OrvxFault = 0;
    gBus.MotorFault = 0;
    gBus.TcmFault = 0;
    Lib.PushEmergency({c.Node, c.Code, c.Description, {}});
    Lib.RunCallbacks();
    EXPECT_EQ(gBus.OrvxFault.load(), c.Orvx);
    EXPECT_EQ(gBus.MotorFault.load(), c.Motor);
    EXPECT_EQ(gBus.TcmFault.load(), c.Tcm);
  }
  // A nonzero fault already present is not overwritten by a later matching emergency.
  gBus.OrvxFault = 3;
  Lib.PushEmergency({22, 0xFF00, 4, {}});
  Lib.RunCallbacks();
  EXPECT_EQ(gBus.OrvxFault.load(), 3) << "a reported fault stays reported";
}

TEST_F(CanCallbacksTest, EventsAreTracedAndSyncItemsDrained) {
  TraceFlags = kTraceMotor;
  Lib.PushEvent({1, 22, 5, 127});
  // Three sync items give four VX_CheckSync calls, because polling stops at the first empty
  // answer.
  Lib.AddSync(3);
  Lib.RunCallbacks();
  EXPECT_TRUE(TraceHas("Net E:1 D:22 5 127"));
  EXPECT_EQ(Lib.CallsOf("VX_CheckSync").size(), 4u) << "three items, then the empty answer";
}

TEST_F(CanCallbacksTest, OvenTemperatureIsReportedFromTheUiThreadAtMostEveryHalfSecond) {
  TraceFlags = kTraceGpib;
  gBus.OvenUsingPDOs = true;
  gBus.OvenRedirectReceived = true;
  // The library clock gives the oven reading its ReceiptTime, and it also drives the half-second
  // limit below.
  Lib.SetTimeStamp(100.0);
  // Node 12 PDO 1 carries the oven temperature as a float and its oven status in bytes 4..7.
  Lib.PushPdo(Pdo(12, 1, 350.5f, 5));
  Lib.RunCallbacks();
  {
    std::lock_guard lk(gBus.OvenPdoLock);
    EXPECT_EQ(gBus.OvenPdo.Temperature, 350.5f);
    EXPECT_EQ(gBus.OvenPdo.Status, 5);
    EXPECT_EQ(gBus.OvenPdo.ReceiptTime, 100.0);
  }
  EXPECT_FALSE(TraceHas("MAPDAT")) << "nothing is sent from the library's thread";
  ui::ProcessMessages();
  EXPECT_TRUE(TraceHas(" W: MAPDAT 24 -1 350.5 30;"));
  // Oven status 5 maps to host status 5 through OvenStatusToHostStatus.
  EXPECT_TRUE(TraceHas(" W: $RESTAT 1 5;"));
  EXPECT_TRUE(TraceHas(" W: $REL_SCAN 1"));
  EXPECT_FALSE(gBus.OvenRedirectReceived.load());
  EXPECT_EQ(gBus.OvenTempSentTime.load(), 100.0);

  // 100.4 s is only 0.4 s after the report at 100.0 s, so the reading is stored but not reported.
  Lib.SetTimeStamp(100.4);
  Lib.PushPdo(Pdo(12, 1, 351.0f, 3));
  Lib.RunCallbacks();
  ui::ProcessMessages();
  EXPECT_EQ(gBus.OvenTempSentTime.load(), 100.0) << "within 0.5 s of the last report";

  gBus.OvenUsingPDOs = false;
  Lib.PushPdo(Pdo(12, 1, 400.0f, 3));
  Lib.RunCallbacks();
  std::lock_guard lk(gBus.OvenPdoLock);
  // The value 351.0 comes from the unreported second PDO, which shows that storing and reporting
  // are separate.
  EXPECT_EQ(gBus.OvenPdo.Temperature, 351.0f) << "stored only while the oven uses PDOs";
}

TEST(OvenStatusMap, HostStatusByOvenStatus) {
  // The table is indexed by oven status 0..8, so for example status 3 gives 6 and status 8 gives
  // 15. Any status above 8 gives 0.
  const int32_t expected[] = {0, 10, 10, 6, 2, 5, 1, 10, 15};
  for (int32_t s = 0; s <= 8; ++s) EXPECT_EQ(OvenStatusToHostStatus(s), expected[s]) << s;
  EXPECT_EQ(OvenStatusToHostStatus(9), 0);
  EXPECT_EQ(OvenStatusToHostStatus(65535), 0);
}

}  // namespace
