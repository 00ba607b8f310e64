// The one owner of the sample motion: a second taker is refused and told who has it; only the
// holder's token frees it; the two runs hand it on between them.
#include <gtest/gtest.h>

#include <string>

#include "bus/motion_owner.h"

namespace {

class TMotionOwner : public ::testing::Test {
 protected:
  void SetUp() override { ResetMotionOwner(); }
  void TearDown() override { ResetMotionOwner(); }
};

TEST_F(TMotionOwner, ASecondTakerIsRefusedWithWhoHasTheMotion) {
  struct TCase {
    TMotionTask Holder, Taker;
    const char* Refusal;
  };
  const TCase cases[] = {
      {TMotionTask::kTouchdown, TMotionTask::kDCRun,
       "Cannot start the DC measurement while a touchdown is running"},
      {TMotionTask::kWizardScan, TMotionTask::kDCRun,
       "Cannot start the DC measurement while the sample wizard's centering scan is running"},
      {TMotionTask::kScan, TMotionTask::kACRun,
       "Cannot start the AC measurement while a centering scan is running"},
      {TMotionTask::kDCRun, TMotionTask::kTouchdown,
       "Cannot start a touchdown while a DC measurement is running"},
      {TMotionTask::kACRun, TMotionTask::kWizardScan,
       "Cannot start the sample centering scan while an AC measurement is running"},
      {TMotionTask::kTravelCheck, TMotionTask::kMove,
       "Cannot move the sample while the motor travel is being checked"},
      {TMotionTask::kIdleStop, TMotionTask::kDCRun,
       "Cannot start the DC measurement while the motor is being stopped"},
  };
  for (const auto& c : cases) {
    ResetMotionOwner();
    const uint64_t held = TakeMotion(c.Holder);
    ASSERT_NE(held, 0u);
    EXPECT_EQ(TakeMotion(c.Taker), 0u) << c.Refusal;
    EXPECT_EQ(MotionRefusal(c.Taker), c.Refusal);
    // The refused taker disturbed nothing: the holder still has it and frees it with its token.
    EXPECT_EQ(MotionHolder(), c.Holder) << c.Refusal;
    EXPECT_TRUE(GiveMotion(held));
    EXPECT_EQ(MotionHolder(), TMotionTask::kNone);
  }
}

TEST_F(TMotionOwner, OnlyTheHoldersTokenFreesIt) {
  const uint64_t first = TakeMotion(TMotionTask::kMove);
  ASSERT_TRUE(GiveMotion(first));
  const uint64_t second = TakeMotion(TMotionTask::kHome);
  ASSERT_NE(second, 0u);
  // A late give-back of an earlier holder (or of nobody) never frees the present one.
  EXPECT_FALSE(GiveMotion(first));
  EXPECT_FALSE(GiveMotion(0));
  EXPECT_EQ(MotionHolder(), TMotionTask::kHome);
  EXPECT_TRUE(GiveMotion(second));
  EXPECT_FALSE(GiveMotion(second));
}

TEST_F(TMotionOwner, TheRunsHandTheMotionOnAndALeaseGivesItBack) {
  const uint64_t ac = TakeMotion(TMotionTask::kACRun);
  ASSERT_NE(ac, 0u);
  // The measurement thread runs one run after the other: the next run's start shares the claim.
  EXPECT_EQ(TakeMotion(TMotionTask::kDCRun), ac);
  EXPECT_EQ(MotionHolder(), TMotionTask::kDCRun);
  {
    const TMotionLease scan(TMotionTask::kScan);
    EXPECT_FALSE(scan.Held());
  }
  EXPECT_EQ(MotionHolder(), TMotionTask::kDCRun);
  ASSERT_TRUE(GiveMotion(ac));
  {
    const TMotionLease scan(TMotionTask::kScan);
    EXPECT_TRUE(scan.Held());
    EXPECT_EQ(MotionHolder(), TMotionTask::kScan);
  }
  EXPECT_EQ(MotionHolder(), TMotionTask::kNone);
}

}  // namespace
