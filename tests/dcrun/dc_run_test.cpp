#include <cmath>
#include <optional>

#include "dcrun_fixture.h"
#include "locate/center_scan.h"
#include "measure/ac_measure.h"

namespace {

using TDcRun = TDcRunFixture;

// The simulated sample at 300 K and 1000 Oe, through the simulated motor and module.
constexpr double kMomentAt1000Oe = 3.08e-5;  // emu

TEST_F(TDcRun, CountedRunWritesOneRowPerPointWithTheSignOfTheField) {
  Request(Command(1, 3));
  ASSERT_TRUE(WaitForRunEnd());
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    EXPECT_EQ(Number(rows[i], kColNumber), static_cast<double>(i + 1));
    EXPECT_EQ(Number(rows[i], kColField), 1000.0);
    EXPECT_NEAR(Number(rows[i], kColMoment), kMomentAt1000Oe, 0.02 * kMomentAt1000Oe);
    EXPECT_LT(std::fabs(Number(rows[i], kColMomentQ)), 0.05 * kMomentAt1000Oe);
    EXPECT_EQ(Number(rows[i], kColStatus), 0.0);
  }
  EXPECT_EQ(RawRows().size(), 3u);
  EXPECT_TRUE(StatusShown("Measurement Complete."));
  const auto progress = RunProgressSince(0);
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress.back().Kind, "DC");
  EXPECT_EQ(progress.back().Point, 3);
  EXPECT_EQ(progress.back().Planned, 3);
  EXPECT_EQ(progress.back().RemainingS, 0.0);
  // Points start at least the interval apart: three points take two intervals of option time.
  EXPECT_GE(progress.back().ElapsedS, 2.0);
  EXPECT_EQ(Window.Results, 3);
  EXPECT_EQ(MeasureState.load(), 0);

  Host.Field = -1000;
  Request(Command(1, 1));
  ASSERT_TRUE(WaitForRunEnd(1));
  rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(Number(rows[3], kColNumber), 1.0);
  EXPECT_NEAR(Number(rows[3], kColMoment), -kMomentAt1000Oe, 0.02 * kMomentAt1000Oe);
  const TLastDCPoint last = LastDCPoint();
  EXPECT_TRUE(last.Valid);
  EXPECT_EQ(last.RowText, rows[3]);
  EXPECT_NEAR(last.Moment, -kMomentAt1000Oe, 0.02 * kMomentAt1000Oe);
}

TEST_F(TDcRun, MotorIsSetToTheMeasuringOscillationBoundByMeaning) {
  Request(Command(1, 1));
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_DOUBLE_EQ(MotorAmplitudeSet.load(), 2.0);
  EXPECT_NEAR(MotorFrequencySet.load(), 6e6 / (1172.1 * 128), 1e-9);
  EXPECT_DOUBLE_EQ(AveragingTimeSet.load(), 1.0);
  EXPECT_DOUBLE_EQ(DriveFrequencySet.load(), 40.0);
  EXPECT_EQ(DriveFieldSet.load(), 0.0);
}

TEST_F(TDcRun, StopRequestEndsAnEndlessRun) {
  Request(Command(0, 1));
  ASSERT_TRUE(PumpUntil([] { return LastRunProgressSerial() >= 2; }));
  DCStopRequest = true;
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_FALSE(StatusShown("Measurement Complete."));
  EXPECT_GE(Rows().size(), 2u);
  EXPECT_EQ(RunProgressSince(0).front().Planned, 0);
  EXPECT_EQ(MeasureState.load(), 0);
}

TEST_F(TDcRun, HeatsinkAboveItsLimitForLongerThanTheDelayStopsTheRunAndTheMotor) {
  gSettings.MaxSinkTemperature = 50;
  gSettings.ShutdownTemperatureDelay = 2500;
  MotorHeatsinkTemp = 80;
  // Started by a sequence step that waits for it: the stop lets the step go.
  Host.MacroState = 1;
  DCHoldoffStep = SetHoldoff(2.0);
  DCSequenceWaiting = true;
  Request(Command(1, 100, false));
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
  EXPECT_TRUE(
      StatusShown("Motor module heatsink temperature exceeds maximum 50\u00B0C, measurement stopped"));
  double amplitude = -1;
  Motor()->GetSimState(110, amplitude);
  EXPECT_EQ(amplitude, 0.0);
  EXPECT_EQ(MotorAmplitudeSet.load(), 0.0);
  // Points start at least 1 s apart, so by the fourth the limit has been passed for 3 s.
  const auto rows = Rows();
  EXPECT_GE(rows.size(), 1u);
  EXPECT_LE(rows.size(), 4u);
  EXPECT_EQ(MeasureState.load(), 0);
}

TEST(MotorGuard, ShortExcursionsAreToleratedAndALongOneStopsWithItsMessage) {
  TMotorGuard guard;
  guard.Restart(0);
  std::vector<std::string> texts;
  // The board goes above its limit, back below (its timer starts again) and above once more; the
  // heatsink never reads.
  EXPECT_EQ(guard.Check(500, UnsetValue, 70, 50, 60, 1000, texts), 0);
  EXPECT_EQ(guard.Check(1400, UnsetValue, 50, 50, 60, 1000, texts), 0);
  EXPECT_EQ(guard.Check(2300, UnsetValue, 70, 50, 60, 1000, texts), 0);
  EXPECT_TRUE(texts.empty());
  EXPECT_EQ(guard.Check(2500, UnsetValue, 70, 50, 60, 1000, texts), TMotorGuard::kBoard);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Motor module board temperature exceeds maximum 60\u00B0C, measurement stopped");
  // A limit of 0 switches its check off.
  texts.clear();
  EXPECT_EQ(guard.Check(9000, 200, 200, 0, 0, 1000, texts), 0);
  EXPECT_TRUE(texts.empty());
}

TEST_F(TDcRun, SequenceStepIsReleasedOnceWhenItsRunEnds) {
  Host.MacroState = 1;  // a host sequence runs and waits for the step
  const uint64_t step = SetHoldoff(2.0);
  DCHoldoffStep = step;
  DCSequenceWaiting = true;
  Request(Command(1, 2, false));
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
  EXPECT_FALSE(DCSequenceWaiting.load());
  // The next step's hold is not touched by anything the ended run still does.
  SetHoldoff(2.0);
  ASSERT_TRUE(StopRunMeasure());
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
  EXPECT_NE(CurrentHoldoffStep(), 0u);
}

TEST_F(TDcRun, RunStartedByASequenceEndsWhenTheSequenceIsGone) {
  Host.MacroState = 0;
  Request(Command(0, 1, false));
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(StatusShown("Measurement Complete."));
}

TEST_F(TDcRun, SweepWhosePlatformRefusesTheFirstTargetMeasuresNothingAndReleasesItsStep) {
  Host.MacroState = 1;
  Host.SetResult = 1;
  DCHoldoffStep = SetHoldoff(2.0);
  DCSequenceWaiting = true;
  SetDCRunSweep(1, 1);
  Request(Command(2, 1, false));
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(StatusShown("Unable to Set Field for Hysteresis Measurement"));
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(StatusShown("Measurement Complete."));
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
}

TEST_F(TDcRun, ThreadStopsPromptlyInTheMiddleOfARunAndLetsItsStepGo) {
  Host.MacroState = 1;
  DCHoldoffStep = SetHoldoff(2.0);
  DCSequenceWaiting = true;
  Request(Command(0, 1, false));
  ASSERT_TRUE(PumpUntil([] { return LastRunProgressSerial() >= 1; }));
  EXPECT_TRUE(RunMeasureActive());
  ASSERT_TRUE(StopRunMeasure());
  EXPECT_FALSE(RunMeasureActive());
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
  EXPECT_EQ(MeasureState.load(), 0);
  EXPECT_FALSE(DCStartRequest.load());
}

}  // namespace

namespace {

TEST_F(TDcRun, AcAndDcRequestsRunOneAfterTheOtherOnTheThread) {
  TACMeasureCmd ac;
  ac.MeasureType = 1;
  ac.interactive = 1;
  ac.ScanAmplitudes = {5};
  ac.ScanFrequencies = {1000};
  ac.Repetitions = 2;
  ac.ac_measureMethod = 1;
  ac.ac_Nulling = 0;
  ac.ac_autorangeMode = 0;
  ac.ac_fixedGain = 1;
  ac.AutoCenter = 0;
  SetACRunCommand(ac);
  EXPECT_TRUE(RequestACStart());
  Request(Command(1, 1));
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_FALSE(ACStartRequest.load());
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  // The AC request is taken first, the DC request on the next pass.
  EXPECT_EQ(Number(rows[0], 21), 1.0);
  EXPECT_EQ(Number(rows[1], 21), 1.0);
  EXPECT_EQ(Number(rows[2], 21), 2.0);
  EXPECT_NEAR(Number(rows[2], kColMoment), 3.08e-5, 0.02 * 3.08e-5);
}

}  // namespace

namespace {

TEST_F(TDcRun, IdleMotorIsStoppedOnceAfterTheRun) {
  gSettings.MotorIdleTimeout = 2000;
  Request(Command(1, 1));
  ASSERT_TRUE(WaitForRunEnd());
  auto amplitude = [] {
    double a = -1;
    Motor()->GetSimState(110, a);
    return a;
  };
  ASSERT_TRUE(PumpUntil([&] { return amplitude() == 0.0 && MotorAmplitudeSet.load() == 0.0; }));
  // Oscillating again (as a window might set it): the idle stop of the ended run does not come back.
  Motor()->SetSimState(110, 2);
  const double until = ElapsedMilliseconds() + 50 * gSettings.MotorIdleTimeout;
  PumpUntil([&] { return ElapsedMilliseconds() > until; });
  EXPECT_EQ(amplitude(), 2.0);
}

TEST_F(TDcRun, IdleStopWaitsForACentringScanThatHasTheMotor) {
  gSettings.MotorIdleTimeout = 2000;
  auto amplitude = [] {
    double a = -1;
    Motor()->GetSimState(110, a);
    return a;
  };
  // A scan on another thread (a wizard's, a locate step's) holds the motor from before the run ends.
  std::optional<TCentreScanMark> scan(std::in_place);
  Request(Command(1, 1));
  ASSERT_TRUE(WaitForRunEnd());
  const double oscillating = amplitude();
  ASSERT_GT(oscillating, 0.0);
  const double until = ElapsedMilliseconds() + 50 * gSettings.MotorIdleTimeout;
  PumpUntil([&] { return ElapsedMilliseconds() > until; });
  EXPECT_EQ(amplitude(), oscillating);
  // Once the scan is over the run's idle stop still comes.
  scan.reset();
  EXPECT_TRUE(PumpUntil([&] { return amplitude() == 0.0; }));
}

}  // namespace

namespace {

TEST_F(TDcRun, RowThatCannotBeWrittenIsReported) {
  const std::string gone = (Dir / "gone" / "x.dat").string();
  SetCurrentDataFileName(gone);
  Request(Command(1, 1));
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(StatusShown("Unable to add DC measure to datafile, I/O error 2, " + gone));
  EXPECT_TRUE(Rows().empty());
}

}  // namespace

namespace {

TEST_F(TDcRun, CentringHandedToARunningRunMovesTheCentreAndIsRecorded) {
  // The simulated sample sits at MinPosition - (offset - CoilCenter) = 20 mm: a touchdown finds it.
  CoilCal.SampleOffset = CoilCal.CoilCenter - 20.0;
  Request(Command(0, 1));
  ASSERT_TRUE(PumpUntil([] { return LastRunProgressSerial() >= 1; }));
  CentreRequestKind = 1;
  CentreRequest = true;
  ASSERT_TRUE(PumpUntil([] { return !CentreRequest.load(); }));
  const uint64_t seen = LastRunProgressSerial();
  ASSERT_TRUE(PumpUntil([&] { return LastRunProgressSerial() >= seen + 1; }));
  DCStopRequest = true;
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_NEAR(CenterPosition.load(), 20.0, 1e-9);
  const auto rows = Rows();
  size_t locateRows = 0;
  for (const auto& r : rows) locateRows += Number(r, 21) == 3.0 ? 1 : 0;
  EXPECT_EQ(locateRows, 1u);
  // The points after the centring are taken at the new centre, still in the run's measure state.
  EXPECT_EQ(Number(rows.back(), 21), 2.0);
  EXPECT_NEAR(Number(rows.back(), 48), 20.0, 1e-9);
  EXPECT_EQ(MeasureState.load(), 0);
}

}  // namespace
