// AC and DC runs over the real CAN library with its module rig, started by sequence steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure/run_progress.h"
#include "option/rig_option_fixture.h"

namespace {

class TRunsOnRig : public TOptionOnRig {
 protected:
  bool BringUp() { return InstallOnRig("virtual:bring-up-rig") && IsReady(); }

  // Runs one step as the host does, within a running sequence, and waits until it lets the sequence go.
  int32_t Step(const std::string& keyword, const std::string& params) {
    int32_t v = 1;
    Option.RunSequenceMeasurement(Host.HMeasureOf(keyword), params, v);
    EXPECT_TRUE(PumpUntil([&] { return Host.Holdoff == 0; })) << keyword << " still holds the sequence";
    return v;
  }
};

TEST_F(TRunsOnRig, AcAndDcRunsGivePositiveMomentsForTheRigSample) {
  ASSERT_TRUE(BringUp());
  ASSERT_TRUE(CentreSample());

  Host.MacroState = 1;
  Host.Chamber = 1;  // purged and sealed: measurements are allowed
  ResetRunProgress();
  EXPECT_EQ(Step("ORV2AC", "0 1 2 0 1 1 0 1 100 1  1 1 \"Amp 5\" \"Frq 1000\" \"A/C,0,0,0,0\""), 0);
  EXPECT_EQ(Step("ORV2AD", "0 1 0 2 40 1 2 1 1 \"A/C,0,0,0,0\""), 0);

  // The rig's default sample is a soft ferromagnet with a remanent moment: positive at the rig's 0 Oe.
  std::vector<TRunProgress> ac, dc;
  for (const auto& p : RunProgressSince(0)) (p.Kind == "AC" ? ac : dc).push_back(p);
  ASSERT_EQ(ac.size(), 2u) << Statuses();
  ASSERT_EQ(dc.size(), 2u) << Statuses();
  for (const auto& p : ac) {
    EXPECT_TRUE(p.Valid) << FormatRunProgress(p);
    EXPECT_GT(p.Moment, 0) << FormatRunProgress(p);
  }
  for (const auto& p : dc) {
    EXPECT_TRUE(p.Valid) << FormatRunProgress(p);
    EXPECT_GT(p.Moment, 0) << FormatRunProgress(p);
  }
}

}  // namespace
