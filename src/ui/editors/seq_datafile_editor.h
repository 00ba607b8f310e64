#pragma once
#include <string>

#include "seqcmd/datafile_cmd.h"
#include "ui/editors/editor_support.h"

// The data-file step's editor: which file becomes current, whether it is created or appended to, its
// title and whether raw data is recorded beside it.
class TfrmSeqDatafile : public TEditorWindow {
 public:
  TfrmSeqDatafile();

  TDatafileCmd* SeqCmd = nullptr;
  TControl Path, Name;  // read-only: set from the command or by "Browse..."
  TControl Title;
  TControl RecordRaw;   // "Record Raw Data"
  TControl FileAction;  // "Create New File/Version", "Append to File"

  void Load(TDatafileCmd* cmd);
  // The file action changed (also run on show).
  void ActionChanged();
  // "Browse...": false when no file was chosen.
  bool Browse();
  bool Ok();
  void Cancel() { Hide(); }

  // The file the path and name fields name. One rule for every use, so the title is read from the
  // same file the command will name.
  std::string FileName() const;

 private:
  TControl Browse_;
  // Reads the title of an existing file into the title field; false (with its Warning) when the file
  // is not a readable data file of this application.
  bool ReadTitle(const std::string& file);
};
