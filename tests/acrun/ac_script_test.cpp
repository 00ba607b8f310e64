/*
 * Checks the pure helpers behind an AC run: the step script a point starts with and what later
 * points reuse, which step letters acquire, the order in which the amplitude and frequency indexes
 * walk the scan grid, and the autorange gain rule. No fixture or module is involved; each test
 * calls the helpers directly on literal inputs.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "measure/ac_script.h"

namespace {

// Method 1 keeps only "B" from its second point on, whichever first letter it started with;
// methods 3 and 5 repeat their whole first script unless it began with "N".
TEST(ACScripts, FirstAndFollowingPointsOfEachMethod) {
  struct Case {
    int32_t method, nulling;
    bool nimb;
    const char *first, *following, *scheme;
  };
  const Case cases[] = {
      {1, 0, false, "CB", "B", "CB"},
      {1, 1, false, "NB", "B", "B"},
      {1, 0, true, "NB", "B", "B"},
      {3, 0, false, "BTbrW", "BTbrW", "BTb"},
      {3, 2, false, "NBTbrW", "BTbrW", "BTb"},
      {5, 0, false, "CBTbrc", "CBTbrc", "CBTbc"},
      {7, 0, false, "CB", "B", "CB"},
  };
  for (const auto& c : cases) {
    const std::string first = ACInitialScript(c.method, c.nulling, c.nimb);
    EXPECT_EQ(first, c.first) << c.method << "/" << c.nulling;
    // Applying the following-script rule to its own result must be stable, so continuous runs
    // never lengthen their script.
    EXPECT_EQ(ACFollowingScript(first), c.following) << c.method;
    // A third point does not grow the script.
    EXPECT_EQ(ACFollowingScript(ACFollowingScript(first)), c.following) << c.method;
    EXPECT_EQ(ACReducedScheme(first), c.scheme) << c.method;
  }
}

TEST(ACScripts, OnlyMeasuringLettersAcquire) {
  for (const char ch : std::string("BTbCcr")) EXPECT_TRUE(ACAcquires(ch)) << ch;
  for (const char ch : std::string("NWdX")) EXPECT_FALSE(ACAcquires(ch)) << ch;
  EXPECT_EQ(ACPointType('r'), 6);
  EXPECT_EQ(ACPointType('N'), 8);
}

// Collects each (amplitude, frequency) pair visited until AdvanceACIndexes reports the end; the
// guard caps the walk at 100 entries if it never does.
std::vector<std::pair<int, int>> Walk(size_t na, size_t nf, bool frequencyFirst) {
  std::vector<std::pair<int, int>> out;
  int32_t a = 0, f = 0;
  for (int guard = 0; guard < 100; ++guard) {
    out.emplace_back(a, f);
    if (AdvanceACIndexes(a, f, na, nf, frequencyFirst)) break;
  }
  return out;
}

TEST(ACScripts, IndexesVisitEverySettingOnceInTheChosenOrder) {
  using V = std::vector<std::pair<int, int>>;
  EXPECT_EQ(Walk(2, 3, true), (V{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
  EXPECT_EQ(Walk(2, 3, false), (V{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}));
  EXPECT_EQ(Walk(1, 1, true), (V{{0, 0}}));
  // An empty grid still yields the starting pair once, because the pair is recorded before the
  // first advance.
  EXPECT_EQ(Walk(0, 0, false), (V{{0, 0}}));
}

TEST(ACScripts, AutorangeWithTheDefaultLimits) {
  struct Case {
    double gain, peak, next;
  };
  // Upper limit 0.8 x 4.5 = 3.6 V, lower 0.0444 x 4.5 = 0.1998 V; a peak of exactly 3.6 stays in
  // range, and gains 1 and 100 are the ends of the steps.
  const Case cases[] = {
      {10, 3.7, 1},  {1, 3.7, 1},    {100, 4.0, 10},   // above 0.8 x 4.5 V
      {1, 0.1, 10},  {10, 0.1, 100}, {100, 0.1, 100},  // below 0.0444 x 4.5 V
      {10, 3.6, 10}, {10, 0.2, 10},                    // in range
  };
  for (const auto& c : cases)
    EXPECT_EQ(NextAutorangeGain(c.gain, c.peak, 0.8, 0.0444, 4.5), c.next) << c.gain << " " << c.peak;
}

}  // namespace
