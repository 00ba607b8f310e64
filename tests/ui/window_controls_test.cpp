// Controls by caption on a small window, and an editor window driven through the script session.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "option/option_globals.h"
#include "platform/responder.h"
#include "platform/window.h"
#include "seqcmd/datafile_cmd.h"
#include "ui/seqcmd_editors.h"
#include "ui/window_script.h"

namespace {

// One control of each kind is registered by caption. The edit, check and combo share a handler
// that counts Changes, the button counts Clicks, and the label has no handler. The order of the
// AddControl calls is the order that descriptions and listings follow.
class TSmallWindow : public TWindow {
 public:
  TSmallWindow() : TWindow("small", "Small") {
    Units.Items = {"emu", "Am2"};
    Units.ItemIndex = 0;
    Amplitude.Text = "5";
    // Later lookups by "amplitude (oe)" and "Amplitude (Oe)" find this control, so matching
    // ignores case, the '&' and the trailing colon. Error messages quote the caption exactly as
    // registered here.
    AddControl("&Amplitude (Oe):", TControlKind::Edit, Amplitude, [this] { ++Changes; });
    AddControl("Autorange", TControlKind::Check, Autorange, [this] { ++Changes; });
    AddControl("Units", TControlKind::Combo, Units, [this] { ++Changes; });
    AddControl("Start", TControlKind::Button, StartButton, [this] { ++Clicks; });
    AddControl("Status", TControlKind::Label, Status);
  }
  TControl Amplitude, Autorange, Units, StartButton, Status;
  int Changes = 0, Clicks = 0;
};

// A check accepts "1" and "off". A combo is chosen either by its item text, compared without case
// so "am2" picks "Am2", or by "#" and an index. The five successful sets give five handler calls.
TEST(TWindowControls, SetsEachKindByCaptionAndRunsItsChangeHandler) {
  TSmallWindow w;
  std::string error;
  EXPECT_TRUE(w.SetControlByCaption("amplitude (oe)", "12.5", &error)) << error;
  EXPECT_EQ(w.Amplitude.Text, "12.5");
  EXPECT_TRUE(w.SetControlByCaption("Autorange", "1", &error)) << error;
  EXPECT_TRUE(w.Autorange.Checked);
  EXPECT_TRUE(w.SetControlByCaption("Autorange", "off", &error)) << error;
  EXPECT_FALSE(w.Autorange.Checked);
  EXPECT_TRUE(w.SetControlByCaption("Units", "am2", &error)) << error;
  EXPECT_EQ(w.Units.ItemIndex, 1);
  EXPECT_TRUE(w.SetControlByCaption("Units", "#0", &error)) << error;
  EXPECT_EQ(w.Units.ItemIndex, 0);
  EXPECT_EQ(w.Changes, 5);
  EXPECT_TRUE(w.PressButton("Start", &error)) << error;
  EXPECT_EQ(w.Clicks, 1);
}

// Each refusal returns its reason and leaves the combo index, the check state and the change
// counter untouched. "#2" is past the last of the two items. Buttons and labels cannot be set. A
// disabled edit is refused with its registered caption quoted, and its text stays "5".
TEST(TWindowControls, RefusesWhatTheOperatorCouldNotDoAndLeavesTheControl) {
  struct TCase {
    const char* Caption;
    const char* Value;
    const char* Reason;
  };
  const TCase cases[] = {
      {"Nothing", "1", "no control \"Nothing\""},
      {"Autorange", "maybe", "\"maybe\" is not a check state"},
      {"Units", "T", "\"T\" is not a choice of \"Units\""},
      {"Units", "#2", "\"#2\" is not a choice of \"Units\""},
      {"Start", "1", "\"Start\" cannot be set"},
      {"Status", "x", "\"Status\" cannot be set"},
  };
  for (const auto& c : cases) {
    TSmallWindow w;
    std::string error;
    EXPECT_FALSE(w.SetControlByCaption(c.Caption, c.Value, &error)) << c.Caption << " " << c.Value;
    EXPECT_EQ(error, c.Reason);
    EXPECT_EQ(w.Changes, 0);
    EXPECT_EQ(w.Units.ItemIndex, 0);
    EXPECT_FALSE(w.Autorange.Checked);
  }
  TSmallWindow w;
  std::string error;
  w.Amplitude.Enabled = false;
  EXPECT_FALSE(w.SetControlByCaption("Amplitude (Oe)", "7", &error));
  EXPECT_EQ(error, "\"&Amplitude (Oe):\" is disabled");
  EXPECT_EQ(w.Amplitude.Text, "5");
  w.StartButton.Visible = false;
  // A hidden button cannot be pressed. Only the reason for pressing a combo is checked, and no
  // click is counted.
  EXPECT_FALSE(w.PressButton("Start", &error));
  EXPECT_FALSE(w.PressButton("Units", &error));
  EXPECT_EQ(error, "no button \"Units\"");
  EXPECT_EQ(w.Clicks, 0);
}

// Each line holds the kind, the quoted caption, the value and the enabled state. Edits and combos
// show their quoted text, a check shows "checked", and a button shows "-".
TEST(TWindowControls, DescribesEveryControlInOrder) {
  TSmallWindow w;
  w.Autorange.Checked = true;
  w.StartButton.Enabled = false;
  EXPECT_EQ(w.DescribeControls(),
            "edit \"&Amplitude (Oe):\" = \"5\" (enabled)\n"
            "check \"Autorange\" = checked (enabled)\n"
            "combo \"Units\" = \"emu\" (enabled)\n"
            "button \"Start\" = - (disabled)\n"
            "label \"Status\" = \"\" (enabled)\n");
}

// Each listed line holds kind, caption, value, enabled and visible, with 1 or 0 for the last two.
// A combo lists its index as the value and then its items, and a button lists its text. Tab,
// newline and backslash are escaped, and the carriage return does not appear in the listed label
// at all.
TEST(TWindowControls, ListsEveryControlForProgramsWithItsChoicesAndEscapes) {
  TSmallWindow w;
  w.StartButton.Text = "Stop";
  w.StartButton.Visible = false;
  w.Units.ItemIndex = 1;
  w.Status.Text = "a\tb\nc\\d\r";
  EXPECT_EQ(w.ListControls(),
            "edit\t&Amplitude (Oe):\t5\t1\t1\n"
            "check\tAutorange\t0\t1\t1\n"
            "combo\tUnits\t1\t1\t1\temu\tAm2\n"
            "button\tStart\tStop\t1\t0\n"
            "label\tStatus\ta\\tb\\nc\\\\d\t1\t1\n");
  // A window listed by name for a front end: caption and shown state first; nothing is shown or
  // made current by the listing.
  ClearScriptWindows();
  // The window is registered under "small" with a function that returns it. An empty name lists
  // the registered names. Listing by name starts with the kind, the caption and the shown flag 0,
  // and does not show the window. "." fails when no window is open, and an unknown name reports
  // "no window" followed by that name.
  RegisterScriptWindow("small", [&w] { return static_cast<TWindow*>(&w); });
  std::string text;
  ASSERT_TRUE(ListScriptWindow("", text));
  EXPECT_EQ(text, "small\n");
  ASSERT_TRUE(ListScriptWindow("small", text));
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "window\tSmall\t0\n");
  EXPECT_FALSE(w.Visible);
  EXPECT_FALSE(ListScriptWindow(".", text));
  EXPECT_EQ(text, "no window is open");
  EXPECT_FALSE(ListScriptWindow("other", text));
  EXPECT_EQ(text, "no window other");
  ClearScriptWindows();
}

// A window whose lines are added from any thread under its own lock, shown by a text control that the
// window fills just before it is listed.
class TLinesWindow : public TWindow {
 public:
  TLinesWindow() : TWindow("lines", "Lines") { AddControl("Lines", TControlKind::Text, Box); }
  // Only Lines_ changes here, under the lock. Box keeps its old text until the next
  // RefreshControls.
  void Add(const std::string& line) {
    std::lock_guard lk(Lock_);
    Lines_.push_back(line);
  }
  TControl Box;
  int Refreshes = 0;

 protected:
  // The window calls this before each listing or description, and Refreshes counts those calls.
  // Box is filled under the same lock that Add takes, so an Add from another thread cannot
  // interleave with the join.
  void RefreshControls() override {
    ++Refreshes;
    std::lock_guard lk(Lock_);
    Box.Text = JoinControlLines(Lines_);
  }

 private:
  std::mutex Lock_;
  std::vector<std::string> Lines_;
};

TEST(TWindowControls, ATextControlListsItsLinesAfterTheWindowRefreshedItAndRefusesASet) {
  TLinesWindow w;
  EXPECT_EQ(w.ListControls(), "text\tLines\t\t1\t1\n");
  // A text control with no lines is described as "0 lines" with nothing following.
  EXPECT_EQ(w.DescribeControls(), "text \"Lines\" = 0 lines (enabled)\n");
  // Lines added by another thread reach the control only through the refresh on this thread.
  std::thread([&w] {
    w.Add("first\tcolumn");
    w.Add("back\\slash");
  }).join();
  EXPECT_EQ(w.ListControls(), "text\tLines\tfirst\\tcolumn\\nback\\\\slash\t1\t1\n");
  EXPECT_EQ(w.Box.Text, "first\tcolumn\nback\\slash");
  w.Add("");
  w.Add("last");
  // The empty added line appears as a two-space indent on its own line.
  EXPECT_EQ(w.DescribeControls(),
            "text \"Lines\" = 4 lines (enabled)\n  first\tcolumn\n  back\\slash\n  \n  last\n");
  // The four refreshes come from two listings and two descriptions.
  EXPECT_EQ(w.Refreshes, 4);  // once for every listing and description
  std::string error;
  EXPECT_FALSE(w.SetControlByCaption("Lines", "typed", &error));
  EXPECT_EQ(error, "\"Lines\" cannot be set");
  // The refused set leaves Box as the last refresh filled it, including the empty line.
  EXPECT_EQ(w.Box.Text, "first\tcolumn\nback\\slash\n\nlast");
  EXPECT_FALSE(w.PressButton("Lines", &error));
}

// An editor of the comment command with one check: the comment must not be empty.
class TCommentEditor : public TSeqCmdEditorWindow {
 public:
  // Holds a reference to the edited command, and the Comment edit starts from the command's
  // current text.
  explicit TCommentEditor(TCommentCmd& cmd) : TSeqCmdEditorWindow("comment editor", "Comment"), Cmd_(cmd) {
    Comment.Text = cmd.Comment;
    AddControl("Comment", TControlKind::Edit, Comment);
  }
  TControl Comment;

 protected:
  // Runs when OK is pressed. Returning false keeps the editor open and leaves the command
  // unchanged; only a non-empty comment is written back.
  bool Accept() override {
    if (Comment.Text.empty()) {
      // The message has kind 1 and an OK button; in these tests the responder records it and
      // answers OK.
      ui::AnswerMessageBox("Enter a comment", 1, ui::kButtonsOK);
      return false;
    }
    Cmd_.Comment = Comment.Text;
    return true;
  }

 private:
  TCommentCmd& Cmd_;
};

// Registers a factory that builds a TCommentEditor for the comment class, and records every
// message text. TearDown closes any editor still open before removing the registrations.
class TScriptEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSeqCmdEditorWindow(kClassComment, [](TSequenceCmd& c) -> std::unique_ptr<TSeqCmdEditorWindow> {
      return std::make_unique<TCommentEditor>(static_cast<TCommentCmd&>(c));
    });
    ui::SetMessageResponder([this](const std::string& text, int32_t, int32_t) {
      Messages += text + "\n";
      return ui::kResultOK;
    });
  }
  void TearDown() override {
    CloseScriptEditor();
    ClearSeqCmdEditors();
    ui::SetMessageResponder(nullptr);
  }
  std::string Messages;
};

TEST_F(TScriptEditor, OkWritesBackOnlyWhenTheChecksPassAndCancelChangesNothing) {
  TCommentCmd cmd;
  std::string text;
  // A successful open reports the editor's caption, as "window Comment".
  ASSERT_TRUE(OpenScriptEditor(kClassComment, &cmd, text)) << text;
  EXPECT_EQ(text, "window Comment");
  // A second editor cannot open over the first.
  EXPECT_FALSE(OpenScriptEditor(kClassComment, &cmd, text));
  ASSERT_TRUE(SetScriptControl("Comment", "", text)) << text;
  ASSERT_TRUE(PressScriptButton("OK", text)) << text;
  EXPECT_EQ(text, "");  // still open: the check failed
  EXPECT_EQ(Messages, "Enter a comment\n");
  // The command keeps its default comment "Sequence Comment" until an OK passes the check.
  EXPECT_EQ(cmd.Comment, "Sequence Comment");
  ASSERT_TRUE(DescribeScriptWindow(text));
  EXPECT_NE(text.find("edit \"Comment\" = \"\" (enabled)\nbutton \"OK\""), std::string::npos) << text;
  ASSERT_TRUE(SetScriptControl("Comment", "cooled", text)) << text;
  ASSERT_TRUE(PressScriptButton("OK", text)) << text;
  // OK closes the editor with "Value=0"; Cancel at the second open reports "Value=1".
  EXPECT_EQ(text, "Value=0");
  EXPECT_EQ(cmd.Comment, "cooled");
  EXPECT_FALSE(DescribeScriptWindow(text));  // the editor is gone

  ASSERT_TRUE(OpenScriptEditor(kClassComment, &cmd, text));
  ASSERT_TRUE(SetScriptControl("Comment", "warmed", text));
  ASSERT_TRUE(PressScriptButton("Cancel", text));
  EXPECT_EQ(text, "Value=1");
  EXPECT_EQ(cmd.Comment, "cooled");
}

TEST_F(TScriptEditor, ModalEditIsClosedByTheDialogResponder) {
  TCommentCmd cmd;
  ui::SetDialogResponder([](const std::string&, const std::string&) { return ui::kResultOK; });
  // SeqCmdEdit runs the editor modally, and the dialog responder's answer decides the result: OK
  // gives true and Cancel gives false.
  EXPECT_TRUE(SeqCmdEdit(kClassComment, &cmd));
  ui::SetDialogResponder([](const std::string&, const std::string&) { return ui::kResultCancel; });
  EXPECT_FALSE(SeqCmdEdit(kClassComment, &cmd));
  ui::SetDialogResponder(nullptr);
  // A class without an editor is not edited.
  TDatafileCmd df;
  std::string text;
  // An open fails with "no editor" when no editor is registered for the class.
  EXPECT_FALSE(OpenScriptEditor(kClassDatafile, &df, text));
  EXPECT_EQ(text, "no editor");
}

}  // namespace
