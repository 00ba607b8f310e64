/*
 * Drives the registered editors through SeqCmdEdit, with the dialog responder standing in for the
 * host's modal dialog. Script queues steps. Each time a dialog is shown, the next step may change
 * the open form and then gives the answer; once the steps run out the answer is Cancel. A refused
 * OK shows the dialog again, so Dialogs records how often it was opened and which one.
 */
#include "editor_fixture.h"
#include "seqcmd/seqcmd_dispatch.h"
#include "ui/editors/seq_editors.h"
#include "ui/seqcmd_editors.h"

namespace {

// The editors as the install registers them, driven through the responder as a host's modal dialog.
class EditorRegistry : public TEditorFixture {
 protected:
  std::vector<std::string> Dialogs;
  void SetUp() override {
    TEditorFixture::SetUp();
    CreateSeqEditors();
  }
  void TearDown() override {
    DestroySeqEditors();
    TEditorFixture::TearDown();
  }
  // Answers each time with the next step's result after letting it change the open editor.
  void Script(std::vector<std::function<int32_t()>> steps) {
    // The queue and its index are held by shared pointers so the responder, copied into a
    // std::function, keeps advancing the same state across calls.
    auto shared = std::make_shared<std::vector<std::function<int32_t()>>>(std::move(steps));
    auto next = std::make_shared<std::size_t>(0);
    ui::SetDialogResponder([this, shared, next](const std::string& dialog, const std::string&) {
      Dialogs.push_back(dialog);
      return *next < shared->size() ? (*shared)[(*next)++]() : ui::kResultCancel;
    });
  }
};

TEST_F(EditorRegistry, OkAfterACorrectionWritesAndCancelChangesNothing) {
  TACMeasureCmd cmd;
  cmd.Repetitions = 1;
  cmd.ScanAmplitudes = {5};
  cmd.ScanFrequencies = {4000};
  Script({[] {
            SeqEditors()->AC.AmplitudeList.Text = "99";
            return ui::kResultOK;
          },
          [] {
            SeqEditors()->AC.AmplitudeList.Text = "3";
            return ui::kResultOK;
          }});
  // The first OK is refused because 99 Oe is over the limit; the second, with 3 Oe, is accepted.
  EXPECT_TRUE(SeqCmdEdit(kClassAC, &cmd));
  EXPECT_EQ(Dialogs.size(), 2u);  // the refused OK kept the dialog open
  EXPECT_EQ(OnlyMessage(), "The drive amplitude list has a value: 99, out of range [0 to 15 Oe].");
  EXPECT_EQ(cmd.ScanAmplitudes, std::vector<double>{3});
  EXPECT_FALSE(SeqEditors()->AC.Visible);

  const std::string before = cmd.GetFileString();
  Script({[] {
    SeqEditors()->AC.AmplitudeList.Text = "4";
    return ui::kResultCancel;
  }});
  // A Cancel after an edit returns false and leaves the command's file string unchanged.
  EXPECT_FALSE(SeqCmdEdit(kClassAC, &cmd));
  EXPECT_EQ(cmd.GetFileString(), before);
}

TEST_F(EditorRegistry, AnOkThatIsAlwaysRefusedEndsAsCancelled) {
  TDatafileCmd cmd;
  ui::SetDialogResponder([](const std::string&, const std::string&) { return ui::kResultOK; });
  EXPECT_FALSE(SeqCmdEdit(kClassDatafile, &cmd));
  // With no file chosen every OK is refused with a box; after kMaxModalTries showings the edit
  // gives up as cancelled and the command is untouched.
  EXPECT_EQ(Boxes.size(), static_cast<std::size_t>(kMaxModalTries));
  EXPECT_EQ(cmd.Datafile, "");
}

TEST_F(EditorRegistry, LocateOpensTheAdvancedEditorOnlyWhenTheSettingAsksForIt) {
  TLocateCmd cmd;
  // Without the setting, the touchdown editor opens and its OK writes MeasureType 1 over the 6.
  cmd.MeasureType = 6;
  Script({[] { return ui::kResultOK; }});
  EXPECT_TRUE(SeqCmdEdit(kClassLocate, &cmd));
  EXPECT_EQ(Dialogs.back(), SeqEditors()->Touchdown.Name);
  EXPECT_EQ(cmd.MeasureType, 1);

  // With the advanced setting, the locate editor opens instead; method entry 5 gives MeasureType
  // 6.
  gSettings.AdvancedLocateDialog = 1;
  Script({[] {
    SeqEditors()->Locate.Method.ItemIndex = 5;
    return ui::kResultOK;
  }});
  EXPECT_TRUE(SeqCmdEdit(kClassLocate, &cmd));
  EXPECT_EQ(Dialogs.back(), SeqEditors()->Locate.Name);
  EXPECT_EQ(cmd.MeasureType, 6);
}

TEST_F(EditorRegistry, EveryClassOfThisSetHasAnEditorAndUninstallDropsThem) {
  TDCMeasureCmd dc;
  TCommentCmd comment;
  Script({[] { return ui::kResultOK; }, [] { return ui::kResultOK; }});
  dc.Amplitude = 2;
  dc.Frequency = 40;
  dc.Repetitions = 1;
  EXPECT_TRUE(SeqCmdEdit(kClassDC, &dc));
  EXPECT_TRUE(SeqCmdEdit(kClassComment, &comment));
  // Once the editors are destroyed, SeqCmdEdit returns false without showing a dialog, which is
  // why Dialogs stays at two.
  DestroySeqEditors();
  EXPECT_EQ(SeqEditors(), nullptr);
  Script({[] { return ui::kResultOK; }});
  EXPECT_FALSE(SeqCmdEdit(kClassComment, &comment));
  EXPECT_EQ(Dialogs.size(), 2u);
}

}  // namespace

namespace {

// Controls are found by their visible captions; a disabled control refuses the value.
TEST_F(EditorRegistry, EditorsAreDrivenByTheirCaptions) {
  TfrmSeqAC& ac = SeqEditors()->AC;
  TACMeasureCmd cmd;
  cmd.Repetitions = 1;
  cmd.ScanAmplitudes = {5};
  cmd.ScanFrequencies = {4000};
  cmd.MeasureType = 0;
  ac.Load(&cmd);
  std::string error;
  // Continuous mode disables the repetition count, so the value is only taken after switching to
  // multiple measurements.
  EXPECT_FALSE(ac.SetControlByCaption("Repetitions", "3", &error));  // continuous: disabled
  ASSERT_TRUE(ac.SetControlByCaption("Measurements", "Multiple Measurements", &error)) << error;
  ASSERT_TRUE(ac.SetControlByCaption("Repetitions", "3", &error)) << error;
  ASSERT_TRUE(ac.SetControlByCaption("Amplitudes (Oe)", "1,2", &error)) << error;
  ASSERT_TRUE(ac.SetControlByCaption("AC Measurement Type", "Five Point Measure", &error)) << error;
  ASSERT_TRUE(ac.PressButton("View Sequence...", &error)) << error;
  EXPECT_EQ(SeqEditors()->TreeView.Nodes.size(), 2u);
  ASSERT_TRUE(ac.Ok());
  EXPECT_EQ(cmd.ScanAmplitudes, (std::vector<double>{1, 2}));
  // Choosing "Five Point Measure" stores method 5.
  EXPECT_EQ(cmd.ac_measureMethod, 5);
  EXPECT_EQ(cmd.Repetitions, 3);

  TfrmSeqMeasure& dc = SeqEditors()->DC;
  TDCMeasureCmd d;
  d.Frequency = 40;
  dc.Load(&d);
  ASSERT_TRUE(dc.SetControlByCaption("Peak Amplitude", "1", &error)) << error;
  EXPECT_EQ(dc.MaxAccel.Text, "63.165");  // (2 pi 40)^2 * 1 mm
  EXPECT_FALSE(dc.DescribeControls().empty());
}

}  // namespace
