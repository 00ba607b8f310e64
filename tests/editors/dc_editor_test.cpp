/*
 * Exercises the DC magnetization sequence editor. Load fills the form and takes the coil's default
 * frequency when the command's frequency is 0. Ok checks each field against the default limits
 * before writing the command. Acceleration and amplitude are tied through acceleration = (2πf)² ×
 * amplitude, with the amplitude in mm. The baseline command is 2 mm at 40 Hz, 1 s, one repetition.
 */
#include "ui/editors/seq_dc_editor.h"

#include <functional>

#include "editor_fixture.h"

namespace {

class DcEditor : public TEditorFixture {
 protected:
  TfrmZNTA Items;
  TfrmMapData Map;
  // Items and Map are declared first because the editor is built from them.
  TfrmSeqMeasure Ed{Items, Map};
  TDCMeasureCmd Cmd;

  void SetUp() override {
    TEditorFixture::SetUp();
    Cmd.Amplitude = 2;
    Cmd.Frequency = 40;
    Cmd.Duration = 1;
    Cmd.Repetitions = 1;
    Ed.Load(&Cmd);
  }
};

TEST_F(DcEditor, ShowsTheCommandWithTheCoilFrequencyForAMissingOne) {
  gCoilDefaults.MeasureFrequency = 33;
  Cmd.Frequency = 0;
  Ed.Load(&Cmd);
  EXPECT_EQ(Ed.Caption, "ORVX II DC Magnetization");
  EXPECT_EQ(Ed.Frequency.Text, "33");
  EXPECT_EQ(Ed.PeakAmplitude.Text, "2");
  // (2 pi 33)^2 * 2 mm
  EXPECT_EQ(Ed.MaxAccel.Text, "85.984");
  // The fixture does not reset gCoilDefaults, so the test puts it back for the tests after it.
  gCoilDefaults = TCoilDefaults{};
}

TEST_F(DcEditor, AccelerationSetsTheAmplitudeTruncatedToThreeDecimals) {
  Ed.Frequency.Text = "40";
  Ed.MaxAccel.Text = "100";
  Ed.AccelerationChanged();
  // 1000 * 100 / (2 pi 40)^2 = 1.58314...
  EXPECT_EQ(Ed.PeakAmplitude.Text, "1.583");
  // A negative acceleration is ignored, so the amplitude keeps 1.583.
  Ed.MaxAccel.Text = "-1";
  Ed.AccelerationChanged();
  EXPECT_EQ(Ed.PeakAmplitude.Text, "1.583");
}

TEST_F(DcEditor, OkWritesEveryFieldIntoTheCommand) {
  Ed.MeasureMode.ItemIndex = 1;
  Ed.Action.ItemIndex = 1;
  Ed.Repetitions.Text = "4";
  Ed.PeakAmplitude.Text = "1.5";
  Ed.Frequency.Text = "20";
  Ed.AveragingTime.Text = "750";
  Ed.Ranging.ItemIndex = 0;
  Ed.RangeList.ItemIndex = 1;
  Ed.Centering.ItemIndex = 0;
  Ed.DeltaTime.Text = "1";
  Ed.DeltaTemperature.Text = "2";
  Ed.DeltaField.Text = "3";
  Items.CheckBoxList[4].Checked = true;
  Map.CheckboxFromQmapflags(2, "m.qmap");
  ASSERT_TRUE(Ed.Ok());
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(Cmd.GetFileString(), "ORV2AD 34078743 1 1 1.5 20 750 4 0 10 \"A/C,1,1,2,3\" \"Q/M,2,m.qmap\"");
}

struct TBadDcEntry {
  const char* Name;
  // Pointer to the control each case breaks; After is the text Ok leaves in that control.
  TControl TfrmSeqMeasure::*Field;
  const char* Text;
  std::string Message;
  std::string After;
};

TEST_F(DcEditor, EachCheckRefusesWithItsMessageAndChangesNothing) {
  // Unreadable or nan text becomes 0, and readable values outside the range go to the nearer
  // bound, e.g. 0.5 Hz to 0.976 and 1e8 Oe to 10000000.
  const TBadDcEntry cases[] = {
      {"amp text", &TfrmSeqMeasure::PeakAmplitude, "two", "Incorrect Amplitude [0 to 5 mm]", "0"},
      {"amp huge", &TfrmSeqMeasure::PeakAmplitude, "1e200", "Incorrect Amplitude [0 to 5 mm]", "5"},
      {"freq low", &TfrmSeqMeasure::Frequency, "0.5", "Incorrect Frequency [0.976 to 93.749 Hz]", "0.976"},
      {"freq nan", &TfrmSeqMeasure::Frequency, "nan", "Incorrect Frequency [0.976 to 93.749 Hz]", "0"},
      {"reps zero", &TfrmSeqMeasure::Repetitions, "0", "Incorrect Repetition Count [1 to 604800]", "1"},
      {"duration", &TfrmSeqMeasure::AveragingTime, "800", "Incorrect Duration [0 to 750 sec]", "750"},
      {"duration empty", &TfrmSeqMeasure::AveragingTime, "", "Incorrect Duration [0 to 750 sec]", "0"},
      {"delta time", &TfrmSeqMeasure::DeltaTime, "-3", "Incorrect Time [0 to 86400 min]", "0"},
      {"delta temperature", &TfrmSeqMeasure::DeltaTemperature, "10001",
       "Incorrect Temperature [0 to 10000 K]", "10000"},
      {"delta field", &TfrmSeqMeasure::DeltaField, "1e8", "Incorrect Field [0 to 10000000 Oe]", "10000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from the baseline, so a control rewritten by the previous case does not
    // carry over.
    Ed.Load(&Cmd);
    const std::string before = Cmd.GetFileString();
    Boxes.clear();
    (Ed.*c.Field).Text = c.Text;
    EXPECT_FALSE(Ed.Ok());
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, c.Message);
    EXPECT_EQ(Boxes[0].Kind, 0);
    EXPECT_EQ((Ed.*c.Field).Text, c.After);
    EXPECT_EQ(Cmd.GetFileString(), before);
  }
}

}  // namespace
