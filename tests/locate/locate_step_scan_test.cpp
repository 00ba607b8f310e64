#include <string>

#include "locate/locate_thread.h"
#include "locate_fixture.h"
#include "option/holdoff.h"
#include "option/host_services.h"
#include "platform/host_object_factory.h"
#include "seqcmd/locate_run_step.h"
#include "seqcmd/seqcmd_dispatch.h"
#include "support/fake_host_object.h"

namespace {

// The locate step's scans run on the calling (UI) thread over the simulated modules, inside a host
// sequence on a sealed chamber.
class TLocateStepScanTest : public TLocateFixture {
 protected:
  void SetUp() override {
    TLocateFixture::SetUp();
    gOption.PlatformKind = kPlatformCalvon;
    Host.MacroState = 1;
    Host.Chamber = 2;
    const auto table = Host.Table();
    RegisterHostObject(HostObjectIdentifier(kPlatformCalvon), &table);
    ASSERT_TRUE(CreateHostObjectFor(kPlatformCalvon));
    ResetSequenceLocateCmd();
    // The simulated sample sits at 20 mm.
    CoilCal.SampleOffset = CoilCal.CoilCenter - 20.0;
  }
  void TearDown() override {
    StopLocateThread();
    ReleaseHostObject();
    RegisterHostObject(HostObjectIdentifier(kPlatformCalvon), nullptr);
    ResetSequenceLocateCmd();
    TLocateFixture::TearDown();
  }
  TFakeHostObject Host;
};

TEST_F(TLocateStepScanTest, AScanStepFindsTheCentreHereAndThenReleasesItsHold) {
  for (const char* line : {"3 0 0 0", "2 0 5 1000"}) {
    SCOPED_TRACE(line);
    Host.ClearCalls();
    CenterPosition = 5.0;
    SetHoldoff(0.1);
    EXPECT_EQ(SeqCmdRun(kClassLocate, line), 0);
    // Done by the time the step returns, without the locate thread.
    EXPECT_NEAR(CenterPosition.load(), 20.0, 0.05);
    EXPECT_FALSE(LocateBusy());
    EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
    EXPECT_EQ(CurrentHoldoffStep(), 0u);
  }
}

TEST_F(TLocateStepScanTest, AFailedScanKeepsTheCentreAndStillReleases) {
  ModCal.ScanAmplitude = 0;  // without a drive the AC scan sees nothing
  CenterPosition = 5.0;
  SetHoldoff(0.1);
  EXPECT_EQ(SeqCmdRun(kClassLocate, "2 0 0 1000"), 0);
  EXPECT_EQ(CenterPosition.load(), 5.0);
  EXPECT_TRUE(StatusShown("Unable to center sample"));
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
  EXPECT_EQ(CurrentHoldoffStep(), 0u);
}

}  // namespace
