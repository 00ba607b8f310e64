// A sequence step's AC or DC run shows in its measure window, loaded and locked; a stop step gives
// the window its Start button back.
#include "acrun/acrun_fixture.h"
#include "platform/measure_window_hooks.h"
#include "seqcmd/seqcmd_dispatch.h"
#include "ui/ac_measure_window.h"
#include "ui/dc_measure_window.h"

namespace {

// Routes the measure window hooks to this fixture's own AC and DC windows. The show hooks cast the
// sequence command to its AC or DC command type and load it into the window. The release hooks
// give the window its Start button back. TearDown clears the hooks before the base fixture tears
// down, so no hook outlives the windows it captures.
class TMeasureWindowSequence : public TAcRunFixture {
 protected:
  void SetUp() override {
    TAcRunFixture::SetUp();
    TMeasureWindowHooks hooks;
    hooks.ShowAC = [this](const TSequenceCmd& c) {
      AC.ShowForSequence(static_cast<const TACMeasureCmd&>(c));
    };
    hooks.ShowDC = [this](const TSequenceCmd& c) {
      DC.ShowForSequence(static_cast<const TDCMeasureCmd&>(c));
    };
    hooks.ReleaseAC = [this] { AC.ReleaseStart(); };
    hooks.ReleaseDC = [this] { DC.ReleaseStart(); };
    SetMeasureWindowHooks(std::move(hooks));
  }
  void TearDown() override {
    ClearMeasureWindowHooks();
    TAcRunFixture::TearDown();
  }
  static void Run(int32_t cls, const std::string& params) {
    // Each step runs with a holdoff of 0.1 and must return 0 from SeqCmdRun.
    SetHoldoff(0.1);
    EXPECT_EQ(SeqCmdRun(cls, params), 0);
    ResetRunRequests();  // no measurement thread here: the start request stays unanswered
  }
  TMeasureForm AC;
  TfrmRzmMeasure DC;
};

TEST_F(TMeasureWindowSequence, StepShowsItsCommandLockedAndAStopStepReleasesTheWindow) {
  ASSERT_FALSE(AC.Visible);
  // The two AC steps differ in their fourth number (0, then 1) and in their quoted values. The
  // first loads 7 and 2000 and locks the window with Stop showing; the second restores Start and
  // enables the amplitude edit again.
  Run(kClassAC, "0 1 1 0 1 3 0 1 100 1  1 1 \"Amp 7\" \"Frq 2000\"");
  EXPECT_TRUE(AC.Visible);
  EXPECT_EQ(AC.Amplitude.Text, "7");
  EXPECT_EQ(AC.Frequency.Text, "2000");
  EXPECT_EQ(AC.StartButton.Text, "Stop");
  EXPECT_FALSE(AC.Amplitude.Enabled);
  Run(kClassAC, "0 1 1 1 1 3 0 1 100 1  1 1 \"Amp 5\" \"Frq 4000\"");
  EXPECT_EQ(AC.StartButton.Text, "Start");
  EXPECT_TRUE(AC.Amplitude.Enabled);

  ASSERT_FALSE(DC.Visible);
  // The two DC steps differ in their third number (0, then 1). The first step's fourth and fifth
  // numbers, 3 and 20, appear as the peak amplitude and frequency.
  Run(kClassDC, "0 1 0 3 20 1 3 1 1");
  EXPECT_TRUE(DC.Visible);
  EXPECT_EQ(DC.PeakAmplitude.Text, "3");
  EXPECT_EQ(DC.Frequency.Text, "20");
  EXPECT_EQ(DC.StartButton.Text, "Stop");
  EXPECT_FALSE(DC.PeakAmplitude.Enabled);
  Run(kClassDC, "0 1 1 2 40 1 1 1 1");
  EXPECT_EQ(DC.StartButton.Text, "Start");
  EXPECT_TRUE(DC.PeakAmplitude.Enabled);
}

}  // namespace
