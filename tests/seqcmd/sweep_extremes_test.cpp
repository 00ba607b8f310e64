#include <gtest/gtest.h>

#include <cmath>

#include "seqcmd/hysteresis_field_cmd.h"
#include "seqcmd/seqcmd_dispatch.h"

namespace {

// A start field far beyond the int range puts the sweep's starting index at the saturation limit;
// walking the point list from there must stay defined and give finite fields.
TEST(SweepExtremes, StartFieldBeyondTheIntRangeGivesFinitePoints) {
  TSequenceCmd* cmd = CreateSeqCmd(kClassHysField, nullptr);
  ASSERT_NE(cmd, nullptr);
  SeqCmdParse(kClassHysField, cmd, "0 1 0 2 40 1 1 1 1 1 6 -5066 -506666666666666 1  5");
  auto* f = static_cast<THysteresisFieldCmd*>(cmd);
  const int32_t n = f->GetNumFields();
  ASSERT_GE(n, 1);
  for (int32_t ix : {1, 2, n / 2, n}) EXPECT_TRUE(std::isfinite(f->GetFieldFromIx(ix, n))) << ix;
}

}  // namespace
