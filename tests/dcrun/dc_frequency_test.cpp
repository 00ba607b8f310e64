#include <gtest/gtest.h>

#include "measure/dc_frequency.h"

namespace {

struct TCase {
  double Requested;
  double Lockin, Motor;
  int32_t n, m, k;
};

TEST(DCLockinFrequency, DividersAndFrequencies) {
  const TCase cases[] = {
      // 6e6/(1171*128) lies farther above 40 Hz than 6e6/(1172*128) lies below it.
      {40, 40, 6e6 / (1172.1 * 128), 585, 1172, 128},
      {10, 23400.0 / 2340, 6e6 / (2344.1 * 256), 2340, 2344, 256},
      {60, 23400.0 / 390, 6e6 / (1563.1 * 64), 390, 1563, 64},
      // Outside the divided range both frequencies stay as requested.
      {100, 100, 100, 0, 0, 0},
      {93.75, 93.75, 93.75, 0, 0, 0},
      {7.8, 7.8, 7.8, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Requested);
    const TDCFrequencies f = DCLockinFrequency(c.Requested);
    EXPECT_DOUBLE_EQ(f.Lockin, c.Lockin);
    EXPECT_DOUBLE_EQ(f.Motor, c.Motor);
    EXPECT_EQ(f.n, c.n);
    EXPECT_EQ(f.m, c.m);
    EXPECT_EQ(f.k, c.k);
  }
  EXPECT_NEAR(DCLockinFrequency(40).Motor, 39.9923, 1e-4);
}

}  // namespace
