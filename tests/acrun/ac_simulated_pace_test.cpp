#include <atomic>
#include <chrono>
#include <future>

#include "acrun_fixture.h"
#include "files/trace.h"
#include "platform/report_sinks.h"

namespace {

class AcSimulatedPace : public TAcRunFixture {
 protected:
  // A continuous window run of method 1 whose every step averages `seconds`.
  static TACMeasureCmd Continuous(double seconds) {
    TACMeasureCmd c;
    c.MeasureType = 0;
    c.interactive = 1;
    c.ScanAmplitudes = {5};
    c.ScanFrequencies = {1000};
    c.ac_measureMethod = 1;
    c.ac_Nulling = 0;
    c.ac_autorangeMode = 0;
    c.ac_fixedGain = 1;
    c.ac_durationMode = 0;
    c.ac_duration = seconds;
    c.AutoCenter = 0;
    return c;
  }

  // Runs the command on a worker, as on the measurement thread, while this thread pumps; `stopWhen`
  // is asked on every pump and sets the stop request once it answers true. False when the run did not
  // end within a bound far above what it needs.
  template <typename Pred>
  static bool RunUntil(const TACMeasureCmd& cmd, Pred stopWhen) {
    SetACRunCommand(cmd);
    EXPECT_TRUE(RequestACStart());
    TACMeasure run;
    auto done = std::async(std::launch::async, [&run] { run.StartMeasure(0, false); });
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < bound) {
      ui::ProcessMessages();
      if (!ACStopRequest.load() && stopWhen()) ACStopRequest = true;
    }
    if (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      // Leave nothing running on the fixture's state: stop it and wait it out before failing.
      ACStopRequest = true;
      done.wait();
      return false;
    }
    ui::ProcessMessages();
    return true;
  }
};

TEST_F(AcSimulatedPace, EveryStepOfASimulatedRunTakesTheAveragingTime) {
  constexpr double kAveragingMs = 2000;
  const double start = ElapsedMilliseconds();
  ASSERT_TRUE(RunUntil(Continuous(kAveragingMs / 1000), [] { return LastRunProgressSerial() >= 5; }));
  const double elapsed = ElapsedMilliseconds() - start;
  const size_t steps = RawRows().size();
  ASSERT_GE(Rows().size(), 5u);
  // Each acquisition step (one raw row) waited one averaging time of option time before its result, and
  // every written point took at least one step.
  EXPECT_GE(elapsed, static_cast<double>(steps) * kAveragingMs);
  EXPECT_LE(static_cast<double>(Rows().size()), elapsed / kAveragingMs);
}

TEST_F(AcSimulatedPace, AStopEndsTheAveragingWaitAtOnce) {
  // A hundred thousand seconds of averaging: at the fixture's time scale the wait alone would last
  // longer than the run's bound.
  TraceFlags = kTraceAcSteps;
  std::atomic<bool> waiting{false};
  TReportSinks sinks;
  sinks.TraceLine = [&waiting](const std::string& line) {
    if (line.find("Wait for new measure") != std::string::npos) waiting = true;
  };
  SetReportSinks(std::move(sinks));
  const double start = ElapsedMilliseconds();
  const bool ended = RunUntil(Continuous(1e5), [&waiting] { return waiting.load(); });
  TraceFlags = 0;
  ClearReportSinks();
  ASSERT_TRUE(waiting.load());
  EXPECT_TRUE(ended);
  EXPECT_LT(ElapsedMilliseconds() - start, 1e5 * 1000);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(ACRunState.load(), 0);
}

}  // namespace
