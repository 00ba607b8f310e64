// The coil-temperature accumulator: its arithmetic, its traces, and writers on several threads (the
// bus callback, the thermometer thread and the run share one lock; the thread sanitizer checks it).
#include "measure/min_max.h"

#include <future>
#include <thread>
#include <vector>

#include "measure_fixture.h"

namespace {

// Adds nothing to the shared measurement fixture; the tests use its helpers TraceTexts, NearRel
// and kRel and the globals it provides.
class MinMaxTest : public TMeasureFixture {};

// MinMaxStop returns 1 and leaves its outputs alone when no accumulation is running, so the 7, 8
// and 9 put in beforehand survive.
TEST_F(MinMaxTest, StopWithoutStartChangesNothing) {
  double mn = 7, mx = 8, avg = 9;
  EXPECT_EQ(MinMaxStop(mn, mx, avg), 1);
  EXPECT_EQ(mn, 7);
  EXPECT_EQ(mx, 8);
  EXPECT_EQ(avg, 9);
  MinMaxAdd(5);  // not accumulating: ignored
  // Had the earlier MinMaxAdd(5) been kept, this stop would give a maximum of 5 instead of the
  // three zeros checked below.
  MinMaxStart(0);
  EXPECT_EQ(MinMaxStop(mn, mx, avg), 0);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 0);
  EXPECT_EQ(avg, 0);
  EXPECT_EQ(MinMaxStop(mn, mx, avg), 1) << "stopped once";
}

// A start value of 0 or -1 is not counted as a reading: case two's mean is 40 / 4 = 10, and case
// three's minimum is 300, not -1. A positive start value with no readings gives itself for all
// three results.
TEST_F(MinMaxTest, ExtremesAndMean) {
  struct TCase {
    double T0;
    std::vector<double> Readings;
    double Min, Max, Average;
  };
  const TCase cases[] = {
      {4.5, {4.25, 4.75, 4.5}, 4.25, 4.75, 4.5},  // the start value counts
      {0, {10, 12, 11, 7}, 7, 12, 10},            // no start value
      {-1, {300}, 300, 300, 300},
      {2, {}, 2, 2, 2},
      // single precision extremes, double precision mean
      {0, {4.2, 4.3}, static_cast<double>(4.2f), static_cast<double>(4.3f), 4.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.T0);
    EXPECT_EQ(MinMaxStart(c.T0), 0);
    for (double r : c.Readings) MinMaxAdd(r);
    double mn = 0, mx = 0, avg = 0;
    ASSERT_EQ(MinMaxStop(mn, mx, avg), 0);
    EXPECT_EQ(mn, c.Min);
    EXPECT_EQ(mx, c.Max);
    // The mean is compared with a relative tolerance, while the extremes must match exactly, even
    // the single-precision ones.
    EXPECT_TRUE(NearRel(avg, c.Average, kRel));
  }
}

// Mask 1 gives no accumulator lines. Mask 2 traces the start value, each add with the running
// count (5 then 2, counting the start value 4), and at stop the extremes 4 and 5 and the mean (4 +
// 5) / 2 = 4.5 over N = 2.
TEST_F(MinMaxTest, TracesWithTheAccumulatorMask) {
  DebugMode = 1;  // the chain mask only
  MinMaxStart(4);
  MinMaxAdd(5);
  double mn, mx, avg;
  MinMaxStop(mn, mx, avg);
  EXPECT_TRUE(TraceTexts().empty());
  DebugMode = 2;
  MinMaxStart(4);
  MinMaxAdd(5);
  MinMaxStop(mn, mx, avg);
  EXPECT_EQ(TraceTexts(), (std::vector<std::string>{
                              "Phasor, MinMax start avg, 4, 0", "Phasor, minmax add coil, 5, 2",
                              "Phasor, MinMax stop min,max, 4, 5", "Phasor, MinMax stop Avg N, 4.5, 2"}));
}

// MinMaxStart must switch PdoStatsOn on, or writer 0 adds nothing. The expected mean then needs
// the bus sums (400 × 100) merged with the 800 direct readings: 140000 / 1200 = 350 / 3. The trace
// count is one line per MinMaxAdd (800), plus the start line and the two stop lines; bus-written
// readings leave no trace.
TEST_F(MinMaxTest, ConcurrentWritersLoseNothing) {
  DebugMode = 2;  // the trace path runs too
  MinMaxStart(0);
  constexpr int kWriters = 3;
  constexpr int kReadings = 400;
  std::vector<std::future<void>> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(std::async(std::launch::async, [w] {
      for (int i = 0; i < kReadings; ++i) {
        if (w == 0) {
          // The way the bus callback writes the module's readings.
          std::lock_guard lk(gBus.PdoStatsLock);
          if (gBus.PdoStatsOn) {
            gBus.PdoStats.Sum += 100;
            gBus.PdoStats.Count += 1;
            gBus.PdoStats.Min = std::min(gBus.PdoStats.Min, 100.0f);
            gBus.PdoStats.Max = std::max(gBus.PdoStats.Max, 100.0f);
          }
        } else {
          MinMaxAdd(w == 1 ? 50 : 200);
        }
      }
    }));
  }
  // A bounded wait turns a deadlocked writer into a failure rather than a hung test.
  for (auto& f : writers) ASSERT_EQ(f.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  double mn = 0, mx = 0, avg = 0;
  ASSERT_EQ(MinMaxStop(mn, mx, avg), 0);
  EXPECT_EQ(mn, 50);
  EXPECT_EQ(mx, 200);
  EXPECT_EQ(avg, (50.0 + 100.0 + 200.0) / 3.0);
  EXPECT_EQ(TraceTexts().size(), 2u * kReadings + 3u);
}

// The start value and every reading are 10, so any interleaving of adds with start and stop must
// still give 10 for all three results. Any other value shows torn shared state.
TEST_F(MinMaxTest, StartAndStopRaceWithWriters) {
  std::atomic<bool> stop{false};
  auto writer = std::async(std::launch::async, [&] {
    while (!stop.load()) MinMaxAdd(10);
  });
  for (int i = 0; i < 200; ++i) {
    MinMaxStart(10);
    double mn = 0, mx = 0, avg = 0;
    ASSERT_EQ(MinMaxStop(mn, mx, avg), 0);
    EXPECT_EQ(mn, 10);
    EXPECT_EQ(mx, 10);
    EXPECT_EQ(avg, 10);
  }
  // Ends the writer's loop; it may still add after the last stop, which nothing here reads.
  stop = true;
  ASSERT_EQ(writer.wait_for(std::chrono::seconds(120)), std::future_status::ready);
}

}  // namespace
