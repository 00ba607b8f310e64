// The AC measure window: its checks refuse bad values without starting anything, and it starts,
// pauses and stops a simulated run and shows the run's last point.
#include <chrono>
#include <future>

#include "acrun/acrun_fixture.h"
#include "common/number_format.h"
#include "ui/ac_measure_window.h"
#include "ui/measure_window_checks.h"
#include "window_by_caption.h"

namespace {

class TAcWindow : public TAcRunFixture {
 protected:
  void SetUp() override {
    TAcRunFixture::SetUp();
    Messages.clear();
    // Questions are answered Yes; every box is recorded.
    ui::SetMessageResponder([this](const std::string& text, int32_t, int32_t buttons) -> int32_t {
      Messages.push_back(text);
      return buttons == ui::kButtonsYesNo ? ui::kResultYes : ui::kResultOK;
    });
    Form = std::make_unique<TMeasureForm>();
    SetACMeasureWindow(Form->Ref());
    Form->Show();
  }
  void TearDown() override {
    SetACMeasureWindow({});
    Form.reset();
    TAcRunFixture::TearDown();
  }
  void Set(const std::string& caption, const std::string& value) { SetByCaption(*Form, caption, value); }
  void Press(const std::string& caption) { PressByCaption(*Form, caption); }
  std::unique_ptr<TMeasureForm> Form;
  std::vector<std::string> Messages;
};

TEST_F(TAcWindow, BadValuesShowTheirMessageAndStartNothing) {
  struct TCase {
    const char* Caption;
    const char* Value;
    const char* Message;
  };
  const TCase cases[] = {
      {"Repetitions", "abc", "Incorrect Repetition Count [1 to 604800]"},
      {"Repetitions", "", "Incorrect Repetition Count [1 to 604800]"},
      {"Repetitions", "-4", "Incorrect Repetition Count [1 to 604800]"},
      {"Repetitions", "1e9", "Incorrect Repetition Count [1 to 604800]"},
      {"Repetitions", "nan", "Incorrect Repetition Count [1 to 604800]"},
      {"Amplitude (Oe)", "1e6", "Incorrect Amplitude [0 to 15 Oe]"},
      {"Frequency (Hz)", "-1", "Incorrect Frequency [10 to 10000 Hz]"},
      {"Time", "0", "Incorrect Averaging Time [0.1 to 86400 secs]"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    DriveFieldMax = 15;
    DriveFrequencyMax = 10000;
    Set(c.Caption, c.Value);
    Press("Start");
    ASSERT_EQ(Messages.size(), 1u) << c.Caption << " " << c.Value << ": " << Messages.front();
    EXPECT_EQ(Messages[0], c.Message);
    EXPECT_FALSE(ACStartRequest.load());
    EXPECT_EQ(Form->StartButton.Text, "Start");
    EXPECT_EQ(Form->FindControl(c.Caption)->Control->Text, c.Value);
  }
  // A repetition count of 0 leaves the lowest allowed count in the command.
  TearDown();
  SetUp();
  Set("Repetitions", "0");
  Press("Start");
  EXPECT_EQ(ACRunCommand().Repetitions, 1);
}

TEST_F(TAcWindow, StartPauseStopOfASimulatedRunShowTheLastPoint) {
  DriveFieldMax = 15;
  DriveFrequencyMax = 10000;
  Set("Continuous Measuring", "1");
  Set("Frequency (Hz)", "1000");
  Press("Start");
  ASSERT_TRUE(Messages.empty()) << Messages.front();
  ASSERT_TRUE(ACStartRequest.load());
  EXPECT_EQ(Form->StartButton.Text, "Stop");
  EXPECT_FALSE(Form->FindControl("Repetitions")->Control->Enabled);
  const TACMeasureCmd cmd = ACRunCommand();
  EXPECT_EQ(cmd.MeasureType, 0);
  EXPECT_EQ(cmd.ac_frequency, 1000);
  EXPECT_EQ(cmd.interactive, 1);
  EXPECT_EQ(Form->ResultMoment.Text, "-----");

  // The run on a worker, as on the measurement thread; this thread pumps the window's messages.
  TACMeasure run;
  auto done = std::async(std::launch::async, [&run] { run.StartMeasure(0, false); });
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool paused = false, resumed = false;
  while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < bound) {
    ui::ProcessMessages();
    if (!paused && LastRunProgressSerial() >= 2 && ACRunState.load() != 0) {
      Press("Pause");
      paused = ACPauseRequest.load() && Form->PauseButton.Text == "Resume";
      Press("Resume");
      resumed = !ACPauseRequest.load() && Form->PauseButton.Text == "Pause";
      Press("Stop");
    }
  }
  ASSERT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  ui::ProcessMessages();
  EXPECT_TRUE(paused);
  EXPECT_TRUE(resumed);
  EXPECT_TRUE(StatusShown("Starting Continuous AC Measuring"));
  const TLastACPoint last = LastACPoint();
  ASSERT_TRUE(last.Valid);
  EXPECT_EQ(Form->ResultMoment.Text, FormatG(last.Moment, 5));
  EXPECT_EQ(Form->ResultField.Text, FormatFixed(last.Field, 2));
  EXPECT_EQ(Form->StartButton.Text, "Start");
  EXPECT_TRUE(Form->FindControl("Repetitions")->Control->Enabled);
  // The run told the window which setting it started.
  EXPECT_EQ(ACRunningSetup().Frequency, 1000);
  EXPECT_EQ(Form->Frequency.Text, "1000");
}

// The notice of a started setting shows the averaging of the longer-of-both mode, or else the drive
// the run uses now, and the range of the setting's gain.
TEST_F(TAcWindow, RunningSetupNoticeShowsWhatTheSettingUses) {
  struct Case {
    TACRunningSetup setup;
    const char *time, *cycles, *frequency, *amplitude;
    bool cyclesChosen;
    int rangeIndex;
  };
  const Case cases[] = {
      // 200 cycles at 100 Hz last 2 s, longer than 1 s: cycles govern; the drive texts stay as typed.
      {{2, 1, 200, 100, 7, 10}, "1", "200", "typed f", "typed a", true, GainToRangeIndex(10)},
      {{2, 5, 200, 100, 7, 1}, "5", "200", "typed f", "typed a", false, GainToRangeIndex(1)},
      {{2, 0, 0, 100, 7, 100}, "", "", "typed f", "typed a", false, GainToRangeIndex(100)},
      {{0, 1, 10, 4000, 2.5, 1}, "typed t", "typed c", "4000", "2.5", false, GainToRangeIndex(1)},
  };
  for (const Case& c : cases) {
    Form->Time.Text = "typed t";
    Form->Cycles.Text = "typed c";
    Form->Frequency.Text = "typed f";
    Form->Amplitude.Text = "typed a";
    Form->TimeChoice.Checked = true;
    Form->CyclesChoice.Checked = false;
    SetACRunningSetup(c.setup);
    Form->HandleMessage(WM_OPT_AC_SETUP, {});
    EXPECT_EQ(Form->Time.Text, c.time);
    EXPECT_EQ(Form->Cycles.Text, c.cycles);
    EXPECT_EQ(Form->Frequency.Text, c.frequency);
    EXPECT_EQ(Form->Amplitude.Text, c.amplitude);
    EXPECT_EQ(Form->CyclesChoice.Checked, c.cyclesChosen);
    EXPECT_EQ(Form->TimeChoice.Checked, !c.cyclesChosen);
    EXPECT_EQ(Form->Range.ItemIndex, c.rangeIndex);
  }
}

}  // namespace
