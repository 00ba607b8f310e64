/*
 * Edits a comment step: Load copies the step's comment into the one edit field and shows the
 * window; Ok writes the field back and hides it.
 */
#include "ui/editors/seq_comment_editor.h"

#include "option/option_globals.h"

TfrmSeqComment::TfrmSeqComment()
    : TEditorWindow("Sequence Comment", gOption.ProductName + " Sequence Datafile Comment") {
  Prompt.Text = "Enter a comment to be appended to the current datafile";
  AddControl(Prompt.Text, TControlKind::Label, Prompt);
  AddControl("Comment", TControlKind::Edit, Comment);
}

void TfrmSeqComment::Load(TCommentCmd* cmd) {
  SeqCmd = cmd;
  Caption = gOption.ProductName + " Sequence Datafile Comment";
  // With no command nothing is shown, and Ok then refuses.
  if (!cmd) return;
  Comment.Text = cmd->Comment;
  Show();
}

bool TfrmSeqComment::Ok() {
  if (!SeqCmd) return false;
  SeqCmd->Comment = Comment.Text;
  Hide();
  return true;
}
