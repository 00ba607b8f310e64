/*
 * Tests the locate editor's round trip with a TLocateCmd. Load fills the window from the command.
 * Ok then either refuses with one message box and leaves the command's file string as loaded, or
 * writes the method and values back. The touchdown editor loads the same command and turns it into
 * a plain touchdown.
 */
#include "ui/editors/seq_locate_editor.h"

#include "editor_fixture.h"

namespace {

class LocateEditor : public TEditorFixture {
 protected:
  TfrmSeqLocate Ed;
  TLocateCmd Cmd;
};

TEST_F(LocateEditor, ShowsTheMethodAndFieldsWithThreeDecimals) {
  // MeasureType 5 shows as list index 4, so the list index is the stored type minus one.
  Cmd.MeasureType = 5;
  Cmd.Location = 12.5;
  Ed.Load(&Cmd);
  EXPECT_EQ(Ed.Caption, "ORVX II Sequence Center Sample");
  EXPECT_EQ(Ed.Method.ItemIndex, 4);
  EXPECT_EQ(Ed.Location.Text, "12.500");
}

TEST_F(LocateEditor, HomeIsWrittenWithoutCheckingTheFields) {
  Cmd.AutoCenter = 1;
  Cmd.fDeltaTime = 5;
  Cmd.Frequency = 40;
  Ed.Load(&Cmd);
  // Index 5 is written at once: the out-of-range amplitude and the non-numeric location pass, and
  // AutoCenter and fDeltaTime are cleared.
  Ed.Method.ItemIndex = 5;
  Ed.Amplitude.Text = "999";
  Ed.Location.Text = "abc";
  ASSERT_TRUE(Ed.Ok());
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(Cmd.GetFileString(), "ORV2LS 6 0 999 40");
  EXPECT_EQ(Cmd.AutoCenter, 0);
  EXPECT_EQ(Cmd.fDeltaTime, 0);
}

TEST_F(LocateEditor, AcScanAndPositionsAreChecked) {
  struct TCase {
    int Method;
    TControl TfrmSeqLocate::*Field;
    const char* Text;
    const char* Message;
  };
  const TCase cases[] = {
      {1, &TfrmSeqLocate::Amplitude, "16", "Invalid Amplitude [0 to 15 Oe]"},
      {1, &TfrmSeqLocate::Frequency, "", "Invalid Frequency [10 to 10000 Hz]"},
      {3, &TfrmSeqLocate::Location, "70", "Invalid Location [0 to 65 mm]"},
      {4, &TfrmSeqLocate::Location, "-1", "Invalid Location [0 to 65 mm]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    // A fresh command for each case keeps one refusal from leaking into the next.
    Cmd = TLocateCmd();
    Cmd.Frequency = 100;
    Ed.Load(&Cmd);
    const std::string before = Cmd.GetFileString();
    Boxes.clear();
    Ed.Method.ItemIndex = c.Method;
    (Ed.*c.Field).Text = c.Text;
    EXPECT_FALSE(Ed.Ok());
    EXPECT_EQ(OnlyMessage(), c.Message);
    // A refused Ok must leave the command exactly as loaded.
    EXPECT_EQ(Cmd.GetFileString(), before);
  }
  // The window still holds the last case's texts; only the location is made valid, and index 4 is
  // written back as MeasureType 5.
  Ed.Method.ItemIndex = 4;
  Ed.Location.Text = "30.25";
  ASSERT_TRUE(Ed.Ok());
  EXPECT_EQ(Cmd.MeasureType, 5);
  EXPECT_EQ(Cmd.Location, 30.25);
}

TEST_F(LocateEditor, TouchdownMakesAPlainTouchdown) {
  TfrmSeqTouchdown t;
  Cmd.MeasureType = 5;
  Cmd.Location = 20;
  Cmd.AutoCenter = 1;
  t.Load(&Cmd);
  EXPECT_EQ(t.Caption, "ORVX II Center Sample");
  ASSERT_TRUE(t.Ok());
  EXPECT_EQ(Cmd.MeasureType, 1);
  EXPECT_EQ(Cmd.Location, 0);
  EXPECT_EQ(Cmd.AutoCenter, 0);
}

}  // namespace
