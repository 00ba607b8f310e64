/*
 * Tests the field and temperature hysteresis sweep editors, which share one data-items dialog and
 * one mapped-data dialog. Controls are set by their captions. The preview shown while editing must
 * equal the targets that PlanFieldSweep or PlanTemperatureSweep computes for the command Ok
 * writes. Each refused Ok shows one message and leaves the command's file string unchanged, and a
 * run longer than a day asks first. The session tests drive the same editors through the script
 * host's open, set, describe, list and press calls, and through the modal SeqCmdEdit.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "common/message_box.h"
#include "editor_fixture.h"
#include "measure/sweep_plan.h"
#include "seqcmd/platform_limits.h"
#include "ui/editor_sessions.h"
#include "ui/editors/seq_editors.h"
#include "ui/editors/seq_field_sweep_editor.h"
#include "ui/editors/seq_tempr_sweep_editor.h"
#include "ui/seqcmd_editors.h"
#include "ui/window_script.h"

namespace {

using TSets = std::vector<std::pair<std::string, std::string>>;

// Limits as the platform reports them before any query: -160000..160000 Oe, 1..1000 Oe/s, 1.7..400 K,
// 0.001..20 K/min.
class SweepEditor : public TEditorFixture {
 protected:
  TfrmZNTA Items;
  TfrmMapData Map;
  TfrmMvsField Field{Items, Map};
  TfrmMvsTemp Tempr{Items, Map};
  THysteresisFieldCmd FieldCmd;
  THysteresisTemprCmd TemprCmd;

  // Limits are reset and the query is cleared, so each test sees the unqueried limits listed
  // above. Frequency 40 lies inside the 10 to 10000 Hz range that the AC checks use.
  void SetUp() override {
    TEditorFixture::SetUp();
    ResetPlatformLimits();
    SetPlatformLimitQuery({});
    FieldCmd.Frequency = TemprCmd.Frequency = 40;
    Field.Load(&FieldCmd);
    Tempr.Load(&TemprCmd);
  }
  // Resetting the limits again keeps a test's changes from reaching the next test.
  void TearDown() override {
    ResetPlatformLimits();
    TEditorFixture::TearDown();
  }
  // Apply stops the test at the first caption the window refuses and prints the reason the window
  // gave.
  static void Apply(TWindow& w, const TSets& sets) {
    for (const auto& [caption, value] : sets) {
      std::string why;
      ASSERT_TRUE(w.SetControlByCaption(caption, value, &why)) << caption << ": " << why;
    }
  }
};

struct TSweepCase {
  const char* Name;
  TSets Sets;
  // The first and last sweep positions picked, 1 to 6 unless a case says otherwise.
  int32_t PickStart = 1, PickEnd = 6;
};

TEST_F(SweepEditor, FieldPreviewIsThePointListOfTheRun) {
  // In "count cut to the sweep time", a 1000 Oe/s sweep has too little time for 1000 points of 5
  // s, so the count is cut; the preview must still match the plan.
  const TSweepCase cases[] = {
      {"defaults", {}},
      {"linear, 11 fields, four quadrants", {{"Number of Fields", "11"}}, 1, 5},
      {"square law, max to min to max",
       {{"Acquisition", "Uniform Spacing in Field^2"},
        {"Minimum Field (Oe)", "-1000"},
        {"Maximum Field (Oe)", "1000"},
        {"Number of Fields", "21"}},
       2,
       6},
      {"log law, full loop",
       {{"Acquisition", "Uniform Spacing in Log(Field)"},
        {"Minimum Field (Oe)", "-2000"},
        {"Maximum Field (Oe)", "2000"},
        {"Starting Field (Oe)", "100"},
        {"Number of Fields", "15"}},
       1,
       8},
      {"increment, persistent at each field",
       {{"Field Control", "Persistent at each field"},
        {"Count Choice", "Field Increment"},
        {"Increment", "250"}},
       3,
       5},
      {"continuous, keep 20%",
       {{"Acquisition", "Continuous Measuring"}, {"Keep", "20% of measurements"}, {"Averaging Time", "5"}}},
      {"count cut to the sweep time",
       {{"Sweep Rate (Oe/sec)", "1000"}, {"Averaging Time", "5"}, {"Number of Fields", "1000"}}},
      {"no averaging time, continuous", {{"Acquisition", "Continuous Measuring"}, {"Averaging Time", "0"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    THysteresisFieldCmd cmd;
    cmd.Frequency = 40;
    Field.Load(&cmd);
    // Pick comes before Apply, so the captions act on the picked range of a freshly loaded
    // command.
    Field.Pick(c.PickStart, c.PickEnd);
    Apply(Field, c.Sets);
    ASSERT_EQ(Field.Preview.Error, "");
    // The points are copied before Ok, so the test compares what was shown while editing.
    const std::vector<double> shown = Field.Preview.Points;
    ASSERT_TRUE(Field.Ok()) << (Boxes.empty() ? "" : Boxes.back().Text);
    // Planning the written command with kSweepStep must give exactly the shown targets.
    EXPECT_EQ(shown, PlanFieldSweep(cmd, kSweepStep).SweepTargets);
    EXPECT_GT(shown.size(), 2u);
  }
  // No case may raise a message box at all.
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(SweepEditor, TemperaturePreviewIsThePointListOfTheRun) {
  const TSweepCase cases[] = {
      {"defaults", {}},
      {"cooling, square law",
       {{"Acquisition", "Uniform Spacing in Temperature^2"},
        {"Start Temperature (K)", "300"},
        {"End Temperature (K)", "5"},
        {"Number of Temperatures", "40"}}},
      {"increment, settle",
       {{"Temperature Control", "Settle at each temperature"},
        {"Count Choice", "Temperature Increment"},
        {"Start Temperature (K)", "10"},
        {"End Temperature (K)", "100"},
        {"Increment", "7.5"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    THysteresisTemprCmd cmd;
    cmd.Frequency = 40;
    Tempr.Load(&cmd);
    Apply(Tempr, c.Sets);
    ASSERT_EQ(Tempr.Preview.Error, "");
    const std::vector<double> shown = Tempr.Preview.Points;
    ASSERT_TRUE(Tempr.Ok()) << (Boxes.empty() ? "" : Boxes.back().Text);
    EXPECT_EQ(shown, PlanTemperatureSweep(cmd, kSweepStep).SweepTargets);
    EXPECT_GT(shown.size(), 2u);
  }
}

struct TRefusal {
  const char* Name;
  TSets Sets;
  std::string Message;
  // SamePick picks position 3 as both first and last.
  bool SamePick = false;
};

TEST_F(SweepEditor, EachFieldCheckRefusesWithItsMessageAndWritesNothing) {
  // Some bounds follow from other controls. With the minimum above the default maximum of 5000,
  // the minimum's bound ends at 5000. The starting field must lie strictly inside the default
  // -5000 to 5000 range.
  const TRefusal cases[] = {
      {"same pick twice", {}, "At least one quadrant must be selected.", true},
      {"no points", {{"Number of Fields", "0"}}, "Incorrect Number of Fields [1 to 1000]"},
      {"a million points", {{"Number of Fields", "1000000"}}, "Incorrect Number of Fields [1 to 1000]"},
      {"a million points by increment",
       {{"Count Choice", "Field Increment"}, {"Increment", "0.01"}},
       "Incorrect Field Increment [10.011 to 160000 Oe]"},
      {"turning point outside the limits",
       {{"Maximum Field (Oe)", "200000"}},
       "Incorrect Maximum Field [-160000 to 160000 Oe]"},
      {"minimum above maximum",
       {{"Minimum Field (Oe)", "6000"}},
       "Incorrect Minimum Field [-160000 to 5000 Oe]"},
      {"start = minimum", {{"Starting Field (Oe)", "-5000"}}, "Incorrect Starting Field [-4999 to 4999 Oe]"},
      {"asymmetric non-linear",
       {{"Acquisition", "Uniform Spacing in Field^2"}, {"Minimum Field (Oe)", "-1000"}},
       "Asymetric Field Maximums for Non-linear Sampling"},
      {"rate 0", {{"Sweep Rate (Oe/sec)", "0"}}, "Incorrect Sweep Rate [1 to 1000 Oe/sec]"},
      {"motor amplitude", {{"Peak Amplitude", "9"}}, "Incorrect Motor Amplitude [0 to 5 mm]"},
      {"wait", {{"Wait Time (sec)", "-1"}}, "Incorrect Wait Time [0 to 86400 sec]"},
      {"more than a week",
       {{"Field Control", "Persistent at each field"},
        {"Sweep Rate (Oe/sec)", "1"},
        {"Averaging Time", "600"},
        {"Number of Fields", "1000"}},
       "Invalid elapsed time exceeds one week"},
      {"AC amplitude", {{"Amplitudes", "3,99"}}, "Incorrect Drive Amplitude [0 to 15 mm]"},
      {"AC frequency text", {{"Frequencies (Hz)", "100,abc"}}, "Frequencies must be numeric values."},
  };
  // One snapshot serves every case, because each case reloads the same unchanged command.
  const std::string before = FieldCmd.GetFileString();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Boxes.clear();
    // Reloading resets every control, so only the case's own settings differ from the command.
    Field.Load(&FieldCmd);
    if (c.SamePick) Field.Pick(3, 3);
    Apply(Field, c.Sets);
    EXPECT_FALSE(Field.Ok());
    EXPECT_EQ(OnlyMessage(), c.Message);
    // A refused Ok keeps the window open.
    EXPECT_TRUE(Field.Visible);
    EXPECT_EQ(FieldCmd.GetFileString(), before);
  }
}

TEST_F(SweepEditor, EachTemperatureCheckRefusesWithItsMessageAndWritesNothing) {
  const TRefusal cases[] = {
      {"below the minimum", {{"Start Temperature (K)", "1"}}, "Incorrect Start Temperature [  2 to 400 K]"},
      {"above the maximum", {{"End Temperature (K)", "500"}}, "Incorrect End Temperature [  2 to 400 K]"},
      {"rate 0", {{"Sweep Rate (K/min)", "0"}}, "Incorrect Sweep Rate [0.001 to 20 K/min]"},
      {"no points", {{"Number of Temperatures", "0"}}, "Incorrect Number of Temperatures [1 to 1000]"},
      {"AC frequency", {{"Frequencies (Hz)", "5"}}, "Incorrect Frequency [10 to 10000 Hz]"},
  };
  const std::string before = TemprCmd.GetFileString();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Boxes.clear();
    Tempr.Load(&TemprCmd);
    Apply(Tempr, c.Sets);
    EXPECT_FALSE(Tempr.Ok());
    EXPECT_EQ(OnlyMessage(), c.Message);
    // The temperature command must also come through each refusal untouched.
    EXPECT_EQ(TemprCmd.GetFileString(), before);
  }
}

TEST_F(SweepEditor, MoreThanADayAsksAndCancelKeepsTheCommand) {
  int32_t answer = ui::kResultCancel;
  // The responder records every box. It answers confirmations with answer, which starts as Cancel,
  // and all other boxes with OK.
  ui::SetMessageResponder([&](const std::string& text, int32_t kind, int32_t) -> int32_t {
    Boxes.push_back({text, kind});
    return kind == kMsgConfirm ? answer : ui::kResultOK;
  });
  // About 2.3 days: 2499 points of 2 s settling, 60 s averaging and 15 s each.
  Apply(Field, {{"Field Control", "Persistent at each field"},
                {"Averaging Time", "60"},
                {"Number of Fields", "1000"}});
  const std::string before = FieldCmd.GetFileString();
  // Cancel makes Ok fail after exactly one confirmation box, with nothing written.
  EXPECT_FALSE(Field.Ok());
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "Elapsed time exceeds 24 hours, Continue?");
  EXPECT_EQ(Boxes[0].Kind, kMsgConfirm);
  EXPECT_EQ(FieldCmd.GetFileString(), before);
  EXPECT_TRUE(Field.Visible);
  // ElapsedTime counts days: about 2.3 lies between the 24-hour question and the one-week refusal.
  EXPECT_GT(Field.ElapsedTime, 1);
  EXPECT_LT(Field.ElapsedTime, 7);

  answer = ui::kResultOK;
  // Once confirmed, Ok writes the command, including the 60 s averaging time as Duration.
  EXPECT_TRUE(Field.Ok());
  EXPECT_EQ(FieldCmd.StepMode, 0);
  EXPECT_EQ(FieldCmd.Duration, 60);
}

TEST_F(SweepEditor, PointsAreApproximateWhileSweepingAndTheReadingErrorReplacesThem) {
  // While the field is swept, points are marked approximate; driving to each field drops that
  // word.
  EXPECT_EQ(Field.PreviewTitle.Text, "Approximate Fields");
  Apply(Field, {{"Field Control", "Driven at each field"}});
  EXPECT_EQ(Field.PreviewTitle.Text, "Fields");
  Apply(Field, {{"Acquisition", "Uniform Spacing in Field^2"},
                {"Minimum Field (Oe)", "-1000"},
                {"Maximum Field (Oe)", "5000"}});
  // A reading error takes over the title, and the preview text becomes that error line alone.
  EXPECT_EQ(Field.PreviewTitle.Text, "Asymetric Field Maximums");
  EXPECT_EQ(Field.PreviewShowText(), "preview Asymetric Field Maximums\n");
}

TEST_F(SweepEditor, TheAcquisitionChoiceEnablesWhatItUses) {
  Apply(Field, {{"Count Choice", "Field Increment"}});
  EXPECT_TRUE(Field.Increment.Enabled);
  EXPECT_FALSE(Field.Count.Enabled);
  // The other laws take only a count.
  Apply(Field, {{"Acquisition", "Uniform Spacing in 1/Field"}});
  // Keep is disabled as well, since only continuous measuring uses it.
  EXPECT_EQ(Field.CountChoice.ItemIndex, 0);
  EXPECT_FALSE(Field.CountChoice.Enabled);
  EXPECT_FALSE(Field.Keep.Enabled);
  // Continuous measuring keeps a share and, when it must sweep, sweeps.
  Apply(Field, {{"Field Control", "Persistent at each field"},
                {"Require Sweep Mode For Continuous Acquisition", "1"},
                {"Acquisition", "Continuous Measuring"}});
  // When sweep mode is required, continuous acquisition forces Control to index 0 and refuses any
  // other control choice.
  EXPECT_EQ(Field.Control.ItemIndex, 0);
  EXPECT_FALSE(Field.SetControlByCaption("Field Control", "Driven at each field"));
  EXPECT_TRUE(Field.Keep.Enabled);
  EXPECT_FALSE(Field.Count.Enabled);
  EXPECT_FALSE(Field.Increment.Enabled);
}

TEST_F(SweepEditor, RestoreDefaults) {
  Apply(Field, {{"Acquisition", "Continuous Measuring"},
                {"Sweep Rate (Oe/sec)", "7"},
                {"Averaging Time", "9"},
                {"Peak Amplitude", "1"},
                {"Field Control", "Driven at each field"},
                {"End Mode", "Driven"}});
  // Restore Defaults resets even the controls changed above, and leaves MaxAccel blank.
  ASSERT_TRUE(Field.PressButton("Restore Defaults"));
  EXPECT_EQ(Field.Acquisition.ItemIndex, 1);
  EXPECT_EQ(Field.SweepRate.Text, "500");
  EXPECT_EQ(Field.AveragingTime.Text, "2");
  EXPECT_EQ(Field.PeakAmplitude.Text, "2");
  EXPECT_EQ(Field.EndMode.ItemIndex, 0);
  EXPECT_EQ(Field.MaxAccel.Text, "");
}

// The editors as install registers them: the bench host's edit, set, show and press, and the host's
// modal edit.
class SweepEditorSession : public TEditorFixture {
 protected:
  void SetUp() override {
    TEditorFixture::SetUp();
    ResetPlatformLimits();
    SetPlatformLimitQuery({});
    // Editors are created before sessions are registered; TearDown undoes this in reverse: close,
    // unregister, destroy.
    CreateSeqEditors();
    RegisterSeqEditorSessions();
  }
  void TearDown() override {
    CloseScriptEditor();
    UnregisterSeqEditorSessions();
    DestroySeqEditors();
    TEditorFixture::TearDown();
  }
};

TEST_F(SweepEditorSession, EditSetShowOkWritesAndCancelChangesNothing) {
  THysteresisFieldCmd cmd;
  cmd.Frequency = 40;
  std::string text;
  ASSERT_TRUE(OpenScriptEditor(kClassHysField, &cmd, text)) << text;
  // Opening answers with the window's caption line.
  EXPECT_EQ(text, "window ORVX II Moment vs Field");
  for (const auto& [caption, value] : TSets{{"Minimum Field (Oe)", "-3000"},
                                            {"Maximum Field (Oe)", "3000"},
                                            {"Sweep Start Position", "2"},
                                            {"Number of Fields", "7"}}) {
    ASSERT_TRUE(SetScriptControl(caption, value, text)) << caption << ": " << text;
  }
  ASSERT_TRUE(DescribeScriptWindow(text));
  // Maximum to minimum to maximum (positions 2 to 6) in 7 fields: 13 points.
  EXPECT_NE(text.find("text \"Point List\" = 16 lines (enabled)\n  preview Approximate Fields\n  Lines = 13\n"
                      "  Time = 0:20:02\n  1: 3000.0\n  2: 2000.0\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  13: 3000.0\n"), std::string::npos);
  ASSERT_TRUE(PressScriptButton("OK", text));
  // Pressing OK answers "Value=0", and Cancel answers "Value=1".
  EXPECT_EQ(text, "Value=0");
  // The file string holds positions 2 and 6, the -3000, 0 and 3000 fields, and the 7 fields.
  EXPECT_NE(cmd.GetFileString().find(" 2 6 -3000 0 3000 10 1 7 50 "), std::string::npos)
      << cmd.GetFileString();

  const std::string before = cmd.GetFileString();
  ASSERT_TRUE(OpenScriptEditor(kClassHysField, &cmd, text));
  ASSERT_TRUE(SetScriptControl("Maximum Field (Oe)", "4000", text));
  ASSERT_TRUE(PressScriptButton("Cancel", text));
  EXPECT_EQ(text, "Value=1");
  // Cancel leaves the command as the earlier OK wrote it.
  EXPECT_EQ(cmd.GetFileString(), before);
}

// The value of the open editor's text control "Point List" as a front end lists it, unescaped.
std::string ListedPointList() {
  std::string list;
  EXPECT_TRUE(ListScriptWindow(".", list)) << list;
  // The listing is tab-separated, so the value starts after the tab that follows the caption and
  // ends at the next tab.
  const std::string head = "\ntext\tPoint List\t";
  const size_t at = list.find(head);
  if (at == std::string::npos) {
    ADD_FAILURE() << list;
    return {};
  }
  std::string value;
  for (size_t i = at + head.size(); i < list.size() && list[i] != '\t'; ++i) {
    // \n and \t become a newline and a tab, and any other escaped character stands for itself. A
    // backslash at the very end is kept as it is.
    if (list[i] == '\\' && i + 1 < list.size()) {
      const char c = list[++i];
      value += c == 'n' ? '\n' : (c == 't' ? '\t' : c);
    } else {
      value += list[i];
    }
  }
  return value;
}

TEST_F(SweepEditorSession, ThePointListIsListedAsShowPrintsItAndFollowsAnEdit) {
  THysteresisFieldCmd cmd;
  cmd.Frequency = 40;
  std::string text;
  ASSERT_TRUE(OpenScriptEditor(kClassHysField, &cmd, text)) << text;
  const TfrmMvsField& w = SeqEditors()->MvsField;
  for (const auto& [caption, value] : TSets{{"Minimum Field (Oe)", "-3000"},
                                            {"Maximum Field (Oe)", "3000"},
                                            {"Sweep Start Position", "2"},
                                            {"Number of Fields", "7"}}) {
    ASSERT_TRUE(SetScriptControl(caption, value, text)) << caption << ": " << text;
  }
  const std::string seven = ListedPointList();
  // The listed value is the preview's show text without its final newline.
  EXPECT_EQ(seven + "\n", w.PreviewShowText());
  EXPECT_EQ(seven.substr(0, seven.find("\n3: ")),
            "preview Approximate Fields\nLines = 13\nTime = 0:20:02\n1: 3000.0\n2: 2000.0");
  // `show` prints the same lines.
  ASSERT_TRUE(DescribeScriptWindow(text));
  std::string indented;
  // Each line is indented by two spaces as show prints it; the <= also indents an empty last line.
  for (size_t start = 0; start <= seven.size();) {
    const size_t end = std::min(seven.find('\n', start), seven.size());
    indented += "  " + seven.substr(start, end - start) + "\n";
    start = end + 1;
  }
  EXPECT_NE(text.find("text \"Point List\" = 16 lines (enabled)\n" + indented), std::string::npos) << text;

  // Fewer fields: the list is the run's new plan; a later first point starts the list there.
  ASSERT_TRUE(SetScriptControl("Number of Fields", "4", text)) << text;
  const std::string four = ListedPointList();
  EXPECT_EQ(four + "\n", w.PreviewShowText());
  EXPECT_NE(four, seven);
  // Four fields each way share the turning point: 4 + 3 = 7 lines.
  EXPECT_NE(four.find("Lines = 7\n"), std::string::npos) << four;
  ASSERT_TRUE(SetScriptControl("First Point", "6", text)) << text;
  const std::string later = ListedPointList();
  // With first point 6, the listing goes straight from the time line to point 6, and point 5 is
  // absent.
  EXPECT_NE(later.find(w.Preview.Time + "\n6: "), std::string::npos) << later;
  EXPECT_EQ(later.find("\n5: "), std::string::npos) << later;
  ASSERT_TRUE(PressScriptButton("Cancel", text));
}

TEST_F(SweepEditorSession, ModalEditWritesOnlyOnOk) {
  THysteresisTemprCmd cmd;
  cmd.Frequency = 40;
  int32_t answer = ui::kResultOK;
  // While the modal dialog is up, the responder edits the end temperature the way a user would. OK
  // writes 20, and Cancel discards 30.
  ui::SetDialogResponder([&](const std::string&, const std::string&) {
    SeqEditors()->MvsTemp.High.Text = "20";
    return answer;
  });
  EXPECT_TRUE(SeqCmdEdit(kClassHysTempr, &cmd));
  EXPECT_EQ(cmd.EndTempr, 20);
  answer = ui::kResultCancel;
  ui::SetDialogResponder([&](const std::string&, const std::string&) {
    SeqEditors()->MvsTemp.High.Text = "30";
    return answer;
  });
  EXPECT_FALSE(SeqCmdEdit(kClassHysTempr, &cmd));
  EXPECT_EQ(cmd.EndTempr, 20);
}

}  // namespace
