// The sample wizard's centring scan: the offset it finds obeys the rule of a typed offset and reaches
// the coil record only when Next accepts the page; a cancelled travel check is reported as a cancel,
// not as a motor fault, and no scan follows it.
#include <string>
#include <vector>

#include "locate/motor_positioning.h"
#include "locate/sample_position.h"
#include "wizard/wizard_fixture.h"

namespace {

class TWizardScanOffset : public TWizardFixture {
 protected:
  void SetUp() override {
    TWizardFixture::SetUp();
    W->WizardSetup_ManualLocate();
    W->Show();
    CoilCal.SampleOffset = 7.5;
    SampleOffset = 7.5;
  }
  void ExpectOldOffset(const std::string& when) {
    EXPECT_EQ(CoilCal.SampleOffset.load(), 7.5) << when;
    EXPECT_EQ(SampleOffset.load(), 7.5) << when;
  }
};

TEST_F(TWizardScanOffset, AScannedOffsetOutsideTheHoldersRangeIsRefused) {
  struct TCase {
    bool Oven;
    double Offset;
    const char* Box;
  };
  const TCase cases[] = {
      {false, 42.0, "Invalid Sample Offset (0 to 40.1)"},    // above the coil centre
      {true, 12.0, "Invalid Sample Offset (22.8 to 40.1)"},  // below the heater stick's lowest
  };
  for (const auto& c : cases) {
    Boxes.clear();
    W->OvenSelected = c.Oven;
    W->SampleOffsetText.Text = "7.50";
    Rig.ScanOffset = c.Offset;
    Press("<== Scan for Sample Offset");
    EXPECT_EQ(Boxes, std::vector<std::string>{c.Box}) << c.Offset;
    EXPECT_EQ(W->SampleOffsetText.Text, "7.50") << c.Offset;
    ExpectOldOffset("after a refused scan");
  }
}

TEST_F(TWizardScanOffset, AnAcceptedScanReachesTheCoilRecordOnlyThroughNext) {
  Rig.ScanOffset = 12;
  Press("<== Scan for Sample Offset");
  EXPECT_EQ(W->SampleOffsetText.Text, "12.00");
  ExpectOldOffset("after the scan's OK");
  Press("Cancel");
  ExpectOldOffset("after Cancel");

  W->WizardSetup_ManualLocate();
  W->Show();
  Press("<== Scan for Sample Offset");
  ExpectOldOffset("after the scan's OK");
  Press("Next");
  EXPECT_EQ(CoilCal.SampleOffset.load(), 12.0);
  EXPECT_EQ(SampleOffset.load(), 12.0);
}

TEST_F(TWizardScanOffset, ACancelledTravelCheckIsACancelAndNoScanFollows) {
  Rig.CalibrateResult = kTravelCancelled;
  bool scanned = false;
  Rig.DuringMotor = [&scanned] { scanned = true; };
  Press("<== Scan for Sample Offset");
  EXPECT_TRUE(StatusShown("Motor travel check was cancelled"));
  EXPECT_FALSE(StatusShown("Unable to determine motor limits."));
  EXPECT_TRUE(Boxes.empty()) << Boxes.front();
  EXPECT_FALSE(scanned);
  EXPECT_TRUE(Rig.MoveTargets.empty());
  ExpectOldOffset("after a cancelled check");
}

}  // namespace
