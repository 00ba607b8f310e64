// The measurement module's table and its drive, averaging, gain and run-control operations.
#include <cmath>
#include <set>

#include "lockin/orvx_module_table.h"
#include "lockin_fixture.h"
#include "option/platform_access.h"

namespace {

using TOrvxControl = TLockinFixture;

// The table must hold 96 parameter rows in exactly this sequence, then a -1 end row; the numbers
// are not sorted, so a row's position and its parameter number differ (position 12 carries number
// 21).
TEST(OrvxModuleTable, NinetySixParametersInTheFirmwaresOrderThenTheEndMark) {
  const std::vector<int32_t> order = {
      1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 21, 23, 22, 24, 13, 14, 15, 16, 17, 18, 19, 20, 59,
      25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 58, 41, 42, 43, 44, 46, 47, 48, 45,
      49, 50, 54, 55, 56, 57, 60, 61, 62, 63, 64, 65, 66, 88, 89, 90, 91, 92, 98, 99, 67, 68, 69, 70, 71,
      72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 93, 94, 95, 96, 97, -1};
  // ASSERT stops the test here, so the loop below never indexes past the end of a shorter table.
  ASSERT_EQ(kOrvxModuleTable.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(kOrvxModuleTable[i].Number, order[i]) << "row " << i;
  struct TRow {
    int32_t Number, Index, Sub, Type;
  };
  // A sample of rows across the object ranges, checking the object index, subindex and data type
  // that a lookup by parameter number returns.
  const TRow rows[] = {
      {12, 0x6000, 6, kSdoUInt8},  {18, 0x6001, 6, kSdoDomain}, {19, 0x6001, 7, kSdoUInt8},
      {20, 0x6002, 1, kSdoInt32},  {31, 0x6002, 9, kSdoReal32}, {40, 0x6003, 9, kSdoReal32},
      {58, 0x6005, 1, kSdoUInt16}, {45, 0x6015, 6, kSdoReal32}, {69, 0x6800, 5, kSdoDomain},
      {84, 0x6802, 10, kSdoUInt8}, {90, 0x6A00, 1, kSdoInt16},  {91, 0x6A00, 3, kSdoInt16},
      {95, 0x6400, 3, kSdoUInt16}, {97, 0x6401, 2, kSdoReal32}, {99, 0x7000, 21, kSdoUInt32}};
  for (const TRow& r : rows) {
    const TSdoEntry* e = FindSdoEntry(kOrvxModuleTable, r.Number);
    ASSERT_NE(e, nullptr) << r.Number;
    EXPECT_EQ(e->Index, r.Index) << r.Number;
    EXPECT_EQ(e->SubIndex, r.Sub) << r.Number;
    EXPECT_EQ(e->Type, r.Type) << r.Number;
  }
  // Parameter 18 is the domain at 0x6001/6, the object ReadResults reads below; ScaleOrLength
  // holds its byte length of 44, which is the length of the result block built there.
  EXPECT_EQ(FindSdoEntry(kOrvxModuleTable, 18)->ScaleOrLength, 44);
  // Number 51 is absent from the order list, so the lookup returns nullptr rather than a
  // neighbouring row.
  EXPECT_EQ(FindSdoEntry(kOrvxModuleTable, 51), nullptr);
}

TEST_F(TOrvxControl, DriveIsClampedToTheLimitsAndRememberedOnlyWhenWritten) {
  TORVXModule& m = Open();
  // With limits 0..15, a request of 20 is written as 15 and -3 as 0; DriveFieldSet holds the
  // clamped value, not the request.
  DriveFieldMax = 15;
  DriveFieldMin = 0;
  EXPECT_EQ(m.SetDriveField(20), 0);
  EXPECT_FLOAT_EQ(LastReal(0x6000, 1), 15.0f);
  EXPECT_EQ(DriveFieldSet.load(), 15.0);
  EXPECT_EQ(m.SetDriveField(-3), 0);
  EXPECT_FLOAT_EQ(LastReal(0x6000, 1), 0.0f);
  // A refused write keeps the last value that reached the module.
  Lib.ScriptSdoWrite(kNode, 0x6000, 1, VX_ERR_SDO_TIMEOUT, 0x05040000);
  // The scripted timeout becomes the call's result, and DriveFieldSet stays 0, the last value that
  // was written successfully.
  EXPECT_EQ(m.SetDriveField(7.5), VX_ERR_SDO_TIMEOUT);
  EXPECT_EQ(DriveFieldSet.load(), 0.0);
  // The frequency follows the same rule on its own limits and on subindex 2: a request of 20000 is
  // written as 10000.
  DriveFrequencyMin = 10;
  DriveFrequencyMax = 10000;
  EXPECT_EQ(m.SetDriveFrequency(20000), 0);
  EXPECT_FLOAT_EQ(LastReal(0x6000, 2), 10000.0f);
  EXPECT_EQ(DriveFrequencySet.load(), 10000.0);
}

TEST_F(TOrvxControl, AveragingTimeByModeDurationCyclesAndFrequency) {
  TORVXModule& m = Open();
  struct TCase {
    TAveraging A;
    double Written;
    double Samples;
  };
  // Written is the time sent to 0x6000/3 and Samples the simulated count. Mode 1 sends cycles over
  // frequency (10/1000 = 0.01 s), modes 0 and 2 send the duration, and samples are duration times
  // frequency (2 × 1000 = 2000). Frequency 0 writes 0 and still gives one sample; mode 3 writes
  // max(0.5, 40/10) = 4 s but counts 0.5 × 10 = 5 samples.
  const TCase cases[] = {
      {{.Mode = 1, .Duration = 2, .Cycles = 10, .Frequency = 1000}, 0.01, 2000},
      {{.Mode = 2, .Duration = 2, .Cycles = 10, .Frequency = 1000}, 2.0, 2000},
      {{.Mode = 0, .Duration = 2, .Cycles = 10, .Frequency = 1000}, 2.0, 2000},
      {{.Mode = 1, .Duration = 2, .Cycles = 10, .Frequency = 0}, 0.0, 1},
      // Every mode beyond 1 takes the longer of the two.
      {{.Mode = 3, .Duration = 0.5, .Cycles = 40, .Frequency = 10}, 4.0, 5},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(m.SetAveragingTime(c.A), 0);
    EXPECT_FLOAT_EQ(LastReal(0x6000, 3), static_cast<float>(c.Written)) << c.A.Mode << " " << c.A.Frequency;
    EXPECT_DOUBLE_EQ(AveragingTimeSet.load(), c.Written);
    double samples = 0;
    // State 59 must match the expected count, so SetAveragingTime also updates the simulated
    // module while writing to the fake bus.
    m.GetSimState(59, samples);
    EXPECT_DOUBLE_EQ(samples, c.Samples);
  }
  // The plain form takes the same order: mode, duration, cycles, frequency.
  EXPECT_EQ(m.SetAveragingTime(1, 2, 10, 1000), 0);
  EXPECT_FLOAT_EQ(LastReal(0x6000, 3), 0.01f);
}

TEST_F(TOrvxControl, GainOutsideOneToHundredIsSentAsAutorange) {
  TORVXModule& m = Open();
  // A gain above 100 or below 1 is written to 0x6000/4 as -2, the autorange value; 10 and 100 are
  // written unchanged.
  const std::pair<double, float> cases[] = {{1000, -2.0f}, {0.5, -2.0f}, {10, 10.0f}, {100, 100.0f}};
  for (const auto& [gain, sent] : cases) {
    EXPECT_EQ(m.WriteGain(gain), 0);
    EXPECT_FLOAT_EQ(LastReal(0x6000, 4), sent) << gain;
  }
  double g = 0;
  // After the out-of-range 0.5 the simulated gain (state 16) reads 1.0, not 0.5.
  m.WriteGain(0.5);
  m.GetSimState(16, g);
  EXPECT_EQ(g, 1.0);
}

// With both simulation bits set, the status reads 2, each run-control call returns 0, and each
// result-number read counts up by one.
TEST_F(TOrvxControl, SimulatedModuleAnswersWithoutBusTraffic) {
  TORVXModule& m = Open(kSimCan | kSimOrvx);
  EXPECT_EQ(m.GetMeasureStatus(), 2);
  EXPECT_EQ(m.StartMeasurement(), 0);
  EXPECT_EQ(m.StopLockin(), 0);
  EXPECT_EQ(m.StopMeasurement(true), 0);
  int32_t n1 = 0, n2 = 0;
  EXPECT_EQ(m.GetResultNumber(n1), 0);
  EXPECT_EQ(m.GetResultNumber(n2), 0);
  EXPECT_EQ(n2, n1 + 1);
  // Mode 0 keeps the duration, so reading the averaging time back gives the 3 s just set.
  m.SetAveragingTime(0, 3, 0, 0);
  double t = 0;
  EXPECT_EQ(m.GetAveragingTime(t), 0);
  EXPECT_EQ(t, 3.0);
  // Open cleared the recorded calls, so an empty list shows that none of these operations reached
  // the library.
  EXPECT_TRUE(Lib.Calls().empty());
}

TEST_F(TOrvxControl, TriggerThatNeverReachesMeasuringFailsWithTheLastStatus) {
  TORVXModule& m = Open();
  TraceFlags = kTraceAcSteps;
  struct TCase {
    uint8_t Status;
    int32_t Result;
  };
  // An idle module after the trigger is a failure too, not a measurement under way.
  for (const TCase c : {TCase{0, 1}, TCase{3, 3}, TCase{6, 6}}) {
    // The status stays fixed, so the wait for measuring times out and StartMeasurement returns
    // that status, except idle 0, which returns 1.
    Set(0x6001, 7, {c.Status});
    EXPECT_EQ(m.StartMeasurement("AC"), c.Result) << int(c.Status);
  }
  // With kTraceAcSteps set, the timeout and the final status/result pair go to the debug log;
  // "0,1" is the first case's idle status and its result.
  EXPECT_TRUE(TraceHas("Triggering measurement timeout"));
  EXPECT_TRUE(TraceHas("Triggering measurement exit status,result 0,1"));
  // A status that cannot be read is -1 and fails the trigger the same way.
  Lib.ScriptSdoRead(kNode, 0x6001, 7, {VX_ERR_SDO_TIMEOUT, {}, 0x05040000});
  // The scripted answer fails the first read and the default status fails every later one, so both
  // GetMeasureStatus and the trigger see an unreadable status.
  Lib.SetDefaultStatus("VX_ReadSDO", VX_ERR_SDO_TIMEOUT);
  EXPECT_EQ(m.GetMeasureStatus(), -1);
  EXPECT_EQ(m.StartMeasurement("AC"), -1);
}

TEST_F(TOrvxControl, TriggerStopsARailedModuleFirst) {
  TORVXModule& m = Open();
  // Scripted answers are used in order before the value from Set applies: the trigger's check and
  // the stop both see 4, the stop then sees 0, and every read after the trigger gives 2.
  Lib.ScriptSdoRead(kNode, 0x6001, 7, {VX_OK, {4}, 0});  // found railed
  Lib.ScriptSdoRead(kNode, 0x6001, 7, {VX_OK, {4}, 0});  // the stop sees it too
  Lib.ScriptSdoRead(kNode, 0x6001, 7, {VX_OK, {0}, 0});  // stopped
  Set(0x6001, 1, R32(0));
  Set(0x6001, 7, {2});  // measuring once triggered
  EXPECT_EQ(m.StartMeasurement("AC"), 0);
  // The run object gets exactly two writes, 0 to stop the railed module and then 1 to trigger it;
  // any extra stop or start would show here.
  const auto run = WritesTo(0x6000, 6);
  ASSERT_EQ(run.size(), 2u);
  EXPECT_EQ(run[0], std::vector<uint8_t>{0});
  EXPECT_EQ(run[1], std::vector<uint8_t>{1});
}

TEST_F(TOrvxControl, StopWithZeroFieldRunsTheModuleOnceAtZeroDrive) {
  TORVXModule& m = Open();
  Set(0x6001, 7, {0});
  Set(0x6001, 1, R32(5));                                // the module still drives 5 Oe
  Lib.ScriptSdoRead(kNode, 0x6001, 7, {VX_OK, {2}, 0});  // first status: measuring
  Lib.ScriptSdoRead(kNode, 0x6001, 7, {VX_OK, {0}, 0});  // stopped
  Lib.ScriptSdoRead(kNode, 0x6001, 7, {VX_OK, {0}, 0});  // StartMeasurement's check
  Lib.ScriptSdoRead(kNode, 0x6001, 7, {VX_OK, {2}, 0});  // measuring at zero drive
  // The four scripted statuses are used in order: StopMeasurement(true) sees 2 and stops, sees 0,
  // writes drive 0, triggers through StartMeasurement, which checks 0 and then sees 2, and stops
  // again.
  EXPECT_EQ(m.StopMeasurement(true), 0);
  EXPECT_FLOAT_EQ(LastReal(0x6000, 1), 0.0f);
  const auto run = WritesTo(0x6000, 6);
  ASSERT_EQ(run.size(), 3u);  // stop, trigger at zero, stop
  // The last write to the run object is 0, so the module ends stopped after the zero-drive run.
  EXPECT_EQ(run[2], std::vector<uint8_t>{0});
}

TEST_F(TOrvxControl, ResultBlockIsDecodedAndAShortBlockFailsTheRead) {
  TORVXModule& m = Open();
  TraceFlags = kTraceAcSteps;
  std::vector<uint8_t> block;
  auto put = [&block](std::vector<uint8_t> b) { block.insert(block.end(), b.begin(), b.end()); };
  // The block is a 4-byte sequence number, a 4-byte sample count, eight 4-byte reals and a 4-byte
  // timer, 4 + 4 + 32 + 4 = 44 bytes, in the byte order U and R32 produce.
  put(U(17, 4));
  put(U(4000, 4));
  for (float v : {1.5e-4f, -2.5e-5f, 1e-7f, 2e-7f, 3.25e-3f, -1e-3f, 3e-7f, 4e-7f}) put(R32(v));
  put(U(123, 4));
  ASSERT_EQ(block.size(), 44u);
  Lib.ScriptSdoRead(kNode, 0x6001, 6, {VX_OK, block, 0});
  Set(0x6002, 9, R32(0.25f));
  Set(0x6003, 9, R32(0.5f));
  Set(0x6001, 4, R32(10));
  Set(0x6001, 7, {2});
  Set(0x6011, 1, R32(0.125f));
  Set(0x6011, 2, R32(45));
  Set(0x6011, 3, {5});
  // Going by the checks below, the first real is the in-phase voltage, the second the quadrature
  // voltage, the fifth the channel 2 in-phase voltage and the eighth the channel 2 quadrature
  // standard deviation.
  TORVXDataBlock r;
  TRawMeasureResults raw;
  // measureType and pointType are set before the read; the other raw fields come from the objects
  // scripted above, maxSig from 0x6002/9, maxCal from 0x6003/9, and trim ratio, phase and null
  // status from 0x6011.
  raw.measureType = 1;
  raw.pointType = 9;
  ASSERT_EQ(m.ReadResults(r, raw), 0);
  EXPECT_EQ(r.resultSequenceNum, 17);
  EXPECT_EQ(r.numSamples, 4000);
  EXPECT_FLOAT_EQ(r.InPhaseVoltage, 1.5e-4f);
  EXPECT_FLOAT_EQ(r.QuadVoltage, -2.5e-5f);
  EXPECT_FLOAT_EQ(r.InPhaseVoltageCh2, 3.25e-3f);
  EXPECT_FLOAT_EQ(r.QuadStdDevCh2, 4e-7f);
  EXPECT_EQ(r.measureTimer, 123);
  // measureGain comes from 0x6001/4 and measureStatus from 0x6001/7, not from the block.
  EXPECT_EQ(r.measureGain, 10.0);
  EXPECT_EQ(r.measureStatus, 2);
  EXPECT_DOUBLE_EQ(raw.maxSig, 0.25);
  EXPECT_DOUBLE_EQ(raw.maxCal, 0.5);
  EXPECT_DOUBLE_EQ(raw.ch2_inPhase, static_cast<double>(3.25e-3f));
  EXPECT_DOUBLE_EQ(raw.trim_ratio, 0.125);
  EXPECT_DOUBLE_EQ(raw.trim_phase, 45.0);
  EXPECT_EQ(raw.null_status, 5);
  EXPECT_TRUE(TraceHas("AC RawData,N,n,17,"));

  // At 40 bytes the timer is missing; ReadResults returns VX_ERR_PROTOCOL and r2 keeps its -5, so
  // no field is taken from a block shorter than 44 bytes.
  block.resize(40);
  Lib.ScriptSdoRead(kNode, 0x6001, 6, {VX_OK, block, 0});
  TORVXDataBlock r2;
  r2.resultSequenceNum = -5;
  EXPECT_EQ(m.ReadResults(r2, raw), VX_ERR_PROTOCOL);
  EXPECT_EQ(r2.resultSequenceNum, -5);  // nothing of a short block is taken
}

}  // namespace
