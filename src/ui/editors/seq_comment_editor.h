#pragma once
#include "seqcmd/datafile_cmd.h"
#include "ui/editors/editor_support.h"

// The comment step's editor: one line of text for the current data file.
class TfrmSeqComment : public TEditorWindow {
 public:
  TfrmSeqComment();

  TCommentCmd* SeqCmd = nullptr;
  TControl Prompt, Comment;

  void Load(TCommentCmd* cmd);
  bool Ok();
  void Cancel() { Hide(); }
};
