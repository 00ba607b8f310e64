// The DC measure window: its checks refuse bad values without starting anything, and it starts,
// pauses and stops a simulated run on the measurement thread and shows the run's last point.
#include <cmath>

#include <fstream>

#include "common/number_format.h"
#include "config/data_map.h"
#include "dcrun/dcrun_fixture.h"
#include "ui/dc_measure_window.h"
#include "window_by_caption.h"

namespace {

// Fixture that runs the DC measure window against the simulated DC run, recording every message
// box so each test can check exactly what the user was told.
class TDcWindow : public TDcRunFixture {
 protected:
  void SetUp() override {
    TDcRunFixture::SetUp();
    // Yes-No questions are answered Yes and all other boxes OK, so no confirmation can hold up a
    // start; the texts collect in Messages.
    ui::SetMessageResponder([this](const std::string& text, int32_t, int32_t buttons) -> int32_t {
      Messages.push_back(text);
      return buttons == ui::kButtonsYesNo ? ui::kResultYes : ui::kResultOK;
    });
    NewForm();
  }
  void TearDown() override {
    // The registered DC window is switched to Window's reference before Form is reset, so the form
    // being destroyed is no longer the registered one.
    SetDCMeasureWindow(Window.Ref());
    Form.reset();
    TDcRunFixture::TearDown();
  }
  // Builds, registers and shows a new form; the previous form is released by the assignment.
  void NewForm() {
    Form = std::make_unique<TfrmRzmMeasure>();
    SetDCMeasureWindow(Form->Ref());
    Form->Show();
  }
  void Set(const std::string& caption, const std::string& value) { SetByCaption(*Form, caption, value); }
  void Press(const std::string& caption) { PressByCaption(*Form, caption); }
  std::unique_ptr<TfrmRzmMeasure> Form;
  std::vector<std::string> Messages;
};

TEST_F(TDcWindow, BadValuesShowTheirMessageAndStartNothing) {
  struct TCase {
    const char* Caption;
    const char* Value;
    const char* Message;
  };
  const TCase cases[] = {
      {"Peak Amplitude", "abc", "Incorrect Amplitude [0 to 5 mm]"},
      {"Peak Amplitude", "9", "Incorrect Amplitude [0 to 5 mm]"},
      {"Frequency", "", "Incorrect Frequency [0.976 to 93.749 Hz]"},
      {"Frequency", "nan", "Incorrect Frequency [0.976 to 93.749 Hz]"},
      {"Repetitions", "-1", "Incorrect Repetition Count [1 to 604800]"},
      {"Averaging Time", "1e300", "Incorrect Duration [0 to 750 sec]"},
  };
  // Each case starts from a new form and an empty Messages, so the one box expected can only come
  // from that case's single bad value.
  for (const auto& c : cases) {
    NewForm();
    Messages.clear();
    Set(c.Caption, c.Value);
    Press("Start");
    ASSERT_EQ(Messages.size(), 1u) << c.Caption << " " << c.Value;
    EXPECT_EQ(Messages[0], c.Message);
    EXPECT_FALSE(DCStartRequest.load());
    EXPECT_EQ(Form->StartButton.Text, "Start");
    // The refused text is left as typed.
    EXPECT_EQ(Form->FindControl(c.Caption)->Control->Text, c.Value);
  }
  // Without a field reading the start is refused unless the settings override it.
  Host.FieldStatus = 0;
  // The host is registered again after its field status is cleared, so the next form's start sees
  // no field reading.
  UseHost();
  NewForm();
  Messages.clear();
  Press("Start");
  EXPECT_EQ(Messages, std::vector<std::string>{"No magnet field reading, cannot start the DC measurement."});
  EXPECT_FALSE(DCStartRequest.load());
}

TEST_F(TDcWindow, StartPauseStopOfASimulatedRunShowTheLastPoint) {
  Set("Continuous Measuring", "1");
  // Expected text is (2π·40)² × 2 × 0.001: 251.327² ≈ 63165.5, times 0.002 ≈ 126.331.
  EXPECT_EQ(Form->MaxAccel.Text, FormatFixed(std::pow(2 * 3.141592653589793 * 40, 2) * 2 * 0.001, 3));
  Press("Start");
  ASSERT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_EQ(Form->StartButton.Text, "Stop");
  EXPECT_TRUE(StatusShown("Starting Continuous DC Measuring"));
  // Pause only once at least two points have been reported and the run is measuring, so the
  // buttons act on a live run.
  ASSERT_TRUE(PumpUntil([] { return LastRunProgressSerial() >= 2 && MeasureState.load() != 0; }));
  Press("Pause");
  EXPECT_TRUE(DCPauseRequest.load());
  EXPECT_EQ(Form->PauseButton.Text, "Resume");
  Press("Resume");
  EXPECT_FALSE(DCPauseRequest.load());
  EXPECT_EQ(Form->PauseButton.Text, "Pause");
  Press("Stop");
  // Both the state and the thread must be idle before the last point is read; ProcessMessages then
  // delivers the window's pending updates.
  ASSERT_TRUE(PumpUntil([] { return MeasureState.load() == 0 && !MeasurementThreadBusy.load(); }));
  ui::ProcessMessages();
  const TLastDCPoint last = LastDCPoint();
  ASSERT_TRUE(last.Valid);
  EXPECT_EQ(Form->ResultMoment.Text, FormatG(last.Moment, 5));
  EXPECT_EQ(Form->ResultField.Text, FormatFixed(last.Field, 2));
  EXPECT_EQ(Form->StartButton.Text, "Start");
  EXPECT_TRUE(Form->FindControl("Repetitions")->Control->Enabled);
}

// A window start measures with the interactive data map (slot 0), never the sequence map, and loads
// the map file it names.
TEST_F(TDcWindow, StartTakesAndLoadsTheInteractiveDataMap) {
  const std::string map = (Dir / "interactive.map").string();
  std::ofstream(map) << "CHANNEL3=22,24576,1,U16,Drive\r\n";
  {
    std::lock_guard lk(DataMapLock());
    DataMaps[0].FileName = map;
    // The two slots get different files and masks, so the command shows which slot it took.
    DataMaps[0].ChannelMask = 0x4;
    DataMaps[1].FileName = (Dir / "sequence.map").string();
    DataMaps[1].ChannelMask = 0x1;
  }
  Press("Start");
  ASSERT_TRUE(Messages.empty()) << Messages.front();
  const TDCMeasureCmd cmd = DCRunCommand();
  EXPECT_EQ(cmd.QmapFile, map);
  EXPECT_EQ(cmd.QmapFlags, 0x4);
  {
    std::lock_guard lk(DataMapLock());
    EXPECT_TRUE(DataMaps[0].Loaded);
    EXPECT_EQ(DataMaps[0].Channels[3].Node, 22);
    // The sequence slot's file is never written and must stay unloaded.
    EXPECT_FALSE(DataMaps[1].Loaded);
  }
  // The run is stopped and waited for before TearDown.
  Press("Stop");
  ASSERT_TRUE(PumpUntil([] { return MeasureState.load() == 0 && !MeasurementThreadBusy.load(); }));
}

}  // namespace
