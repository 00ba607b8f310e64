// The remaining time of a counted DC run counts the points still to come at the pace the run keeps.
#include "dcrun/dcrun_fixture.h"

namespace {

TEST(TSafetyDcProgress, RemainingTimeCountsThePointsStillToCome) {
  struct TCase {
    const char* What;
    int32_t Done, Planned;
    double SinceFirstS, SpacingS, FirstPointS;
    double Remaining;
  };
  const TCase cases[] = {
      // The first point comes at once: the other four follow at the run's spacing.
      {"first of five", 1, 5, 0.0, 1.0, 0.0, 4.0},
      // A first point slower than the spacing sets the pace.
      {"slow first point", 1, 5, 0.0, 1.0, 2.5, 10.0},
      // Points at 0, 1 and 2 s: 27 more at 1 s each.
      {"third of thirty", 3, 30, 2.0, 1.0, 0.0, 27.0},
      // Points that come slower than planned are counted at the pace they come.
      {"late points", 3, 5, 6.0, 1.0, 0.0, 6.0},
      {"last point", 5, 5, 4.0, 1.0, 0.0, 0.0},
      {"endless run", 3, 0, 2.0, 1.0, 0.0, -1.0},
      {"no point yet", 0, 5, 0.0, 1.0, 0.0, -1.0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_DOUBLE_EQ(RemainingRunTimeS(c.Done, c.Planned, c.SinceFirstS, c.SpacingS, c.FirstPointS),
                     c.Remaining);
  }
}

// The run's own lines: its first point already expects the four others at the 1 s spacing of its
// 1 s points, and the last expects nothing.
class TSafetyDcProgressRun : public TDcRunFixture {};

TEST_F(TSafetyDcProgressRun, FirstPointOfACountedRunExpectsTheOthers) {
  // A slower clock than the fixture's: the points' spacing, not the real work between them, sets the
  // pace.
  SetTimeScale(20.0);
  Request(Command(1, 5));
  ASSERT_TRUE(WaitForRunEnd());
  const auto progress = RunProgressSince(0);
  ASSERT_EQ(progress.size(), 5u);
  EXPECT_EQ(progress[0].Planned, 5);
  EXPECT_GE(progress[0].RemainingS, 4.0);
  EXPECT_GT(progress[3].RemainingS, 0.0);
  EXPECT_EQ(progress[4].RemainingS, 0.0);
  EXPECT_NE(FormatRunProgress(progress[0]).find("remaining "), std::string::npos);
}

}  // namespace
