/*
 * Exercises the AC susceptibility sequence editor. Load copies a command into the form's controls.
 * Ok checks every field and only when all pass writes them back and hides the form. The list
 * buttons and View Sequence build lists and a tree from the form's values. The fixture loads a
 * valid command (one repetition, 5 Oe, 4000 Hz) before each test, so each test changes only the
 * fields it examines, and TEditorFixture records every box the editor shows.
 */
#include "ui/editors/seq_ac_editor.h"

#include <functional>

#include "editor_fixture.h"

namespace {

class AcEditor : public TEditorFixture {
 protected:
  TfrmZNTA Items;
  TfrmMapData Map;
  TfrmTreeView Tree;
  // The editor is built from Items, Map and Tree, so those members must be declared above it:
  // members are initialised in declaration order.
  TfrmSeqAC Ed{Items, Map, Tree};
  TACMeasureCmd Cmd;

  void SetUp() override {
    TEditorFixture::SetUp();
    // A baseline inside the default limits (drive 0..15 Oe, 10..10000 Hz), so a test's own change
    // is the only thing Ok can refuse.
    Cmd.Repetitions = 1;
    Cmd.ScanAmplitudes = {5};
    Cmd.ScanFrequencies = {4000};
    Ed.Load(&Cmd);
  }
};

TEST_F(AcEditor, ShowsTheCommand) {
  // MeasureType 0 is continuous, which is why the repetition count shows disabled below.
  Cmd.MeasureType = 0;
  Cmd.ScanAmplitudes = {1, 2.5};
  Cmd.ac_fixedGain = 10;
  Cmd.ac_autorangeMode = 0;
  Cmd.ac_sequencing = 0;
  Cmd.ac_measureMethod = 4;
  Cmd.AutoCenter = 0;
  Cmd.DataFlags = 1 << 4;
  Ed.Load(&Cmd);
  EXPECT_EQ(Ed.Caption, "ORVX II AC Susceptibility");
  EXPECT_EQ(Ed.MeasureMode.ItemIndex, 0);
  EXPECT_FALSE(Ed.Repetitions.Enabled);
  EXPECT_EQ(Ed.AmplitudeList.Text, "1,2.5");
  // The expectations fix the mapping from command values to list indices, e.g. fixed gain 10 is
  // range entry 1, sequencing 0 shows as order 1 and AutoCenter 0 as centering 1.
  EXPECT_EQ(Ed.RangeList.ItemIndex, 1);
  EXPECT_EQ(Ed.Order.ItemIndex, 1);
  EXPECT_EQ(Ed.MeasureMethod.ItemIndex, 1);  // an unknown method shows the three-point one
  EXPECT_EQ(Ed.Centering.ItemIndex, 1);
  // DataFlags with only bit 4 set ticks box 4 and leaves box 3 clear.
  EXPECT_TRUE(Items.CheckBoxList[4].Checked);
  EXPECT_FALSE(Items.CheckBoxList[3].Checked);
}

TEST_F(AcEditor, OkWritesEveryFieldIntoTheCommand) {
  Ed.MeasureMode.ItemIndex = 1;
  Ed.Repetitions.Text = "3";
  // Commas and blanks both separate items, so "1, 2 3" is stored as the three amplitudes written
  // "Amp 1,2,3".
  Ed.AmplitudeList.Text = "1, 2 3";
  Ed.FrequencyList.Text = "100,1000";
  Ed.Time.Text = "2.5";
  Ed.Cycles.Text = "50";
  Ed.Averaging.ItemIndex = 2;
  Ed.Ranging.ItemIndex = 0;
  Ed.RangeList.ItemIndex = 2;
  Ed.Order.ItemIndex = 1;
  Ed.MeasureMethod.ItemIndex = 2;
  Ed.AutoNulling.Checked = false;
  Ed.Centering.ItemIndex = 0;
  Ed.DeltaTime.Text = "15";
  Ed.DeltaTemperature.Text = "5";
  Ed.DeltaField.Text = "100";
  Items.CheckBoxList[3].Checked = true;
  Map.CheckboxFromQmapflags(5, "/x/m.qmap");
  // The spacing fields are set directly, and Ok carries them into the command's file string.
  Ed.AmplitudeSpacing.sVal = 1;
  Ed.AmplitudeSpacing.eVal = 3;
  Ed.AmplitudeSpacing.vCount = 3;
  ASSERT_TRUE(Ed.Ok());
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(Cmd.GetFileString(),
            "ORV2AC 34078735 1 3 0 0 5 2 2.5 50 0  0 100 \"Amp 1,2,3\" \"Frq 100,1000\" \"A/C,1,15,5,100\" "
            "\"Q/M,5,/x/m.qmap\" \"H/F,0,3,1,3,1,1,4000,4000\"");
  EXPECT_FALSE(Ed.Visible);
}

TEST_F(AcEditor, ContinuousWithOneValueAndStopSettings) {
  Ed.MeasureMode.ItemIndex = 0;
  Ed.AmplitudeList.Text = "7";
  Ed.Ranging.ItemIndex = 1;
  Ed.RangeList.ItemIndex = 2;
  Ed.AutoNulling.Checked = true;
  ASSERT_TRUE(Ed.Ok());
  EXPECT_EQ(Cmd.MeasureType, 0);
  EXPECT_EQ(Cmd.ScanAmplitudes, std::vector<double>{7});
  EXPECT_EQ(Cmd.ac_autorangeMode, 1);
  EXPECT_EQ(Cmd.ac_fixedGain, 1);  // autorange ignores the range shown
  EXPECT_EQ(Cmd.ac_Nulling, 1);
}

TEST_F(AcEditor, NimbNullingTakesTheTargetPhase) {
  // With NimbVariant 1, auto nulling writes mode 2 plus the target phase; without it the same box
  // gives mode 1, as the test above shows.
  gOption.NimbVariant = 1;
  Ed.AutoNulling.Checked = true;
  Ed.TargetPhase.Text = "-45.5";
  ASSERT_TRUE(Ed.Ok());
  EXPECT_EQ(Cmd.ac_Nulling, 2);
  EXPECT_EQ(Cmd.ac_DrTargetPhase, -45.5);
}

// One refusal case. Set breaks one field. Message is the expected box text, or empty for the
// command-length check. Kind is the box kind. FieldAfter reads a control back after the refusal
// and Expected is its value.
struct TBadAcEntry {
  const char* Name;
  std::function<void(TfrmSeqAC&)> Set;
  std::string Message;
  int32_t Kind;
  std::function<std::string(TfrmSeqAC&)> FieldAfter;
  std::string Expected;
};

TEST_F(AcEditor, EachCheckRefusesWithItsMessageAndChangesNothing) {
  // Builds a reader for any text control of the form through a pointer to member; none is used
  // where the check leaves the field as typed.
  const auto text = [](TControl TfrmSeqAC::*f) { return [f](TfrmSeqAC& e) { return (e.*f).Text; }; };
  const auto none = [](TfrmSeqAC&) { return std::string(); };
  // "1" followed by 999 copies of ",1" gives 1000 valid amplitudes, so only the command-length
  // check can refuse them.
  const std::string thousand = [] {
    std::string s = "1";
    for (int i = 1; i < 1000; ++i) s += ",1";
    return s;
  }();
  // List checks show kind 3 and leave the text alone. Range checks show kind 0 and rewrite the
  // field: unreadable, empty, nan and overflowing text (1e999) become 0, and readable values go to
  // the nearer bound (-5 to 1, 1e300 to 604800).
  const TBadAcEntry cases[] = {
      {"missing", [](TfrmSeqAC& e) { e.AmplitudeList.Text = " "; }, "The drive amplitude list is missing.", 3,
       none, ""},
      {"text item", [](TfrmSeqAC& e) { e.AmplitudeList.Text = "1,abc"; },
       "The drive amplitude list contains an invalid number: abc", 3, none, ""},
      {"nan item", [](TfrmSeqAC& e) { e.AmplitudeList.Text = "nan"; },
       "The drive amplitude list contains an invalid number: nan", 3, none, ""},
      {"amp high", [](TfrmSeqAC& e) { e.AmplitudeList.Text = "20"; },
       "The drive amplitude list has a value: 20, out of range [0 to 15 Oe].", 3, none, ""},
      {"amp negative", [](TfrmSeqAC& e) { e.AmplitudeList.Text = "-1"; },
       "The drive amplitude list has a value: -1, out of range [0 to 15 Oe].", 3, none, ""},
      {"freq missing", [](TfrmSeqAC& e) { e.FrequencyList.Text = ""; },
       "The drive frequency list is missing.", 3, none, ""},
      {"freq low", [](TfrmSeqAC& e) { e.FrequencyList.Text = "100,5"; },
       "The drive frequency list has a value: 5, out of range [10 to 10000 Oe].", 3, none, ""},
      {"continuous amps",
       [](TfrmSeqAC& e) {
         e.MeasureMode.ItemIndex = 0;
         e.AmplitudeList.Text = "1, 2, 3";
       },
       "The amplitude list contains more than one amplitude.\r\n1, 2, 3\r\nThis is not allowed for "
       "continuous "
       "measurements.",
       3, none, ""},
      {"continuous freqs",
       [](TfrmSeqAC& e) {
         e.MeasureMode.ItemIndex = 0;
         e.FrequencyList.Text = "10,20";
       },
       "The frequency list contains more than one frequency.\r\n10,20\r\nThis is not allowed for continuous "
       "measurements.",
       3, none, ""},
      {"reps text", [](TfrmSeqAC& e) { e.Repetitions.Text = "abc"; },
       "Incorrect Repetition Count [1 to 604800]", 0, text(&TfrmSeqAC::Repetitions), "0"},
      {"reps empty", [](TfrmSeqAC& e) { e.Repetitions.Text = ""; },
       "Incorrect Repetition Count [1 to 604800]", 0, text(&TfrmSeqAC::Repetitions), "0"},
      {"reps negative", [](TfrmSeqAC& e) { e.Repetitions.Text = "-5"; },
       "Incorrect Repetition Count [1 to 604800]", 0, text(&TfrmSeqAC::Repetitions), "1"},
      {"reps huge", [](TfrmSeqAC& e) { e.Repetitions.Text = "1e300"; },
       "Incorrect Repetition Count [1 to 604800]", 0, text(&TfrmSeqAC::Repetitions), "604800"},
      {"time nan", [](TfrmSeqAC& e) { e.Time.Text = "nan"; }, "Incorrect Duration [0.1 to 86400 sec]", 0,
       text(&TfrmSeqAC::Time), "0"},
      {"cycles zero",
       [](TfrmSeqAC& e) {
         e.Averaging.ItemIndex = 1;
         e.Cycles.Text = "0";
       },
       "Incorrect cycle Count [1 to 864000000]", 0, text(&TfrmSeqAC::Cycles), "1"},
      {"delta time overflow", [](TfrmSeqAC& e) { e.DeltaTime.Text = "1e999"; },
       "Incorrect Time [0 to 86400 min]", 0, text(&TfrmSeqAC::DeltaTime), "0"},
      {"delta temperature", [](TfrmSeqAC& e) { e.DeltaTemperature.Text = "500"; },
       "Incorrect Temperature [0 to 400 K]", 0, text(&TfrmSeqAC::DeltaTemperature), "400"},
      {"delta field", [](TfrmSeqAC& e) { e.DeltaField.Text = "-1"; }, "Incorrect Field [0 to 160000 Oe]", 0,
       text(&TfrmSeqAC::DeltaField), "0"},
      {"thousand amplitudes",
       [&](TfrmSeqAC& e) {
         e.MeasureMode.ItemIndex = 1;
         e.AmplitudeList.Text = thousand;
       },
       "", 3, none, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Reloading before each case undoes the field the previous case broke or rewrote.
    Ed.Load(&Cmd);
    // Taken before the change so the case can show that a refused Ok wrote nothing into the
    // command.
    const std::string before = Cmd.GetFileString();
    Boxes.clear();
    c.Set(Ed);
    EXPECT_FALSE(Ed.Ok());
    ASSERT_EQ(Boxes.size(), 1u);
    // Only the start of the length message is compared, because the length it reports is not
    // spelled out here.
    if (c.Message.empty())
      EXPECT_EQ(Boxes[0].Text.rfind("Too many drives/frequencies specified, command length (", 0), 0u)
          << Boxes[0].Text;
    else
      EXPECT_EQ(Boxes[0].Text, c.Message);
    EXPECT_EQ(Boxes[0].Kind, c.Kind);
    EXPECT_EQ(c.FieldAfter(Ed), c.Expected);
    EXPECT_EQ(Cmd.GetFileString(), before);
    // A refused Ok keeps the form open, unlike the successful Ok above.
    EXPECT_TRUE(Ed.Visible);
  }
}

TEST_F(AcEditor, ARefusedRangeBringsItsPageAndFieldForward) {
  // 200000 Oe is above the 160000 Oe field limit; the refusal switches to page 2 and focuses the
  // field so the user sees what to correct.
  Ed.DeltaField.Text = "200000";
  EXPECT_FALSE(Ed.Ok());
  EXPECT_EQ(Ed.Pages.ItemIndex, 2);
  EXPECT_EQ(Ed.Focused, "DeltaField");
}

TEST_F(AcEditor, NimbPhaseOutOfRange) {
  gOption.NimbVariant = 1;
  Ed.AutoNulling.Checked = true;
  Ed.TargetPhase.Text = "400";
  const std::string before = Cmd.GetFileString();
  EXPECT_FALSE(Ed.Ok());
  EXPECT_EQ(OnlyMessage(), "Invalid DR Target Frequency [-360.00 to 360.00 Deg.]");
  // The phase limit is ±360, so 400 is rewritten to the upper bound.
  EXPECT_EQ(Ed.TargetPhase.Text, "360");
  EXPECT_EQ(Cmd.GetFileString(), before);
}

TEST_F(AcEditor, ListButtonsRefuseWhileContinuousAndFillTheListOtherwise) {
  Ed.MeasureMode.ItemIndex = 0;
  // In continuous mode each generator refuses with its own box, giving two boxes.
  EXPECT_FALSE(Ed.GenerateAmplitudeList());
  EXPECT_FALSE(Ed.GenerateFrequencyList());
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[0].Text, "Only one amplitude is allowed for continuous measuring");
  EXPECT_EQ(Boxes[1].Text, "Only one frequency is allowed for continuous measuring");
  Ed.MeasureMode.ItemIndex = 1;
  Ed.FrequencySpacing.sVal = 10;
  Ed.FrequencySpacing.eVal = 1000;
  Ed.FrequencySpacing.vCount = 3;
  // The generator opens a dialog, which the responder answers OK.
  ui::SetDialogResponder([](const std::string&, const std::string&) { return ui::kResultOK; });
  ASSERT_TRUE(Ed.GenerateFrequencyList());
  // Three values from 10 to 1000 come out a factor of ten apart.
  EXPECT_EQ(Ed.FrequencyList.Text, "10,100,1000");
  ASSERT_TRUE(Ed.Ok());
  EXPECT_EQ(Cmd.fSpaceCount, 3);
  EXPECT_EQ(Cmd.fSpaceStart, 10);
  EXPECT_EQ(Cmd.ScanFrequencies, (std::vector<double>{10, 100, 1000}));
}

TEST_F(AcEditor, ViewSequenceShowsTheLoopInTheChosenOrder) {
  Ed.AmplitudeList.Text = "1,99";
  Ed.FrequencyList.Text = "100,x";
  // Order 1 puts frequencies in the outer loop and amplitudes inside each of them.
  Ed.Order.ItemIndex = 1;
  // The view does not refuse bad items: "x" is marked as a syntax error and 99 Oe, above the 15 Oe
  // limit, as too large.
  Ed.ViewSequence();
  ASSERT_EQ(Tree.Nodes.size(), 2u);
  EXPECT_EQ(Tree.Nodes[0].Text, "100 Hz");
  EXPECT_EQ(Tree.Nodes[1].Text, "x <syntax>");
  ASSERT_EQ(Tree.Nodes[0].Children.size(), 2u);
  EXPECT_EQ(Tree.Nodes[0].Children[0].Text, "1 Oe");
  EXPECT_EQ(Tree.Nodes[0].Children[1].Text, "99 <too large>");
  EXPECT_TRUE(Tree.Visible);
  // Cancel hides the sequence tree along with the editor.
  Ed.Cancel();
  EXPECT_FALSE(Tree.Visible);
}

}  // namespace
