/*
 * Edits a data-file step. Load splits the step's file into the read-only path and name fields,
 * sets the title, action and raw-data choice, then runs ActionChanged. Browse replaces path and
 * name from a file dialog. When the action is append and the named file exists, ReadTitle fills
 * the title from the file's header and the title is locked. Ok requires both fields and writes the
 * joined name from FileName back to the step.
 */
#include "ui/editors/seq_datafile_editor.h"

#include <filesystem>
#include <system_error>

#include "common/message_box.h"
#include "config/settings.h"
#include "files/datafile.h"
#include "option/option_globals.h"
#include "platform/responder.h"
#include "seqcmd/sequence_cmd.h"
#include "ui/main_window_datafile.h"

namespace fs = std::filesystem;

namespace {
// Item indexes of FileAction and also the values stored in the command's FileAction; any other
// stored value loads as a new file.
enum { kActionNew = 0, kActionAppend = 1 };

// False for an empty name or anything that is not a regular file; file-system errors go into ec
// and give false instead of throwing.
bool FileExists(const std::string& file) {
  std::error_code ec;
  return !file.empty() && fs::is_regular_file(fs::path(file), ec);
}
}  // namespace

TfrmSeqDatafile::TfrmSeqDatafile()
    : TEditorWindow("Sequence Datafile", gOption.ProductName + " Sequence Change Datafile") {
  Path.Enabled = Name.Enabled = false;
  RecordRaw.Text = "Record Raw Data";
  FileAction.Items = {"Create New File/Version", "Append to File"};
  AddControl("Path", TControlKind::Edit, Path);
  AddControl("Name", TControlKind::Edit, Name);
  AddControl("Title", TControlKind::Edit, Title);
  AddControl("Record Raw Data", TControlKind::Check, RecordRaw);
  AddControl("File Action", TControlKind::Combo, FileAction, [this] { ActionChanged(); });
  AddControl("Browse...", TControlKind::Button, Browse_, [this] { Browse(); });
}

std::string TfrmSeqDatafile::FileName() const {
  // Empty unless both fields are set, so a half-filled pair names no file.
  if (Path.Text.empty() || Name.Text.empty()) return {};
  return NormalizeFileName((fs::path(Path.Text) / fs::path(Name.Text)).string());
}

void TfrmSeqDatafile::Load(TDatafileCmd* cmd) {
  SeqCmd = cmd;
  Caption = gOption.ProductName + " Sequence Change Datafile";
  if (!cmd) return;
  Focused.clear();
  // The raw-data box is usable only when settings allow raw files; its checked state is still
  // loaded from the command.
  RecordRaw.Enabled = gSettings.RawfileAllowed >= 1;
  const fs::path file(NormalizeFileName(cmd->Datafile));
  Path.Text = file.has_parent_path() ? file.parent_path().string() : std::string();
  Name.Text = file.filename().string();
  Title.Text = cmd->FileTitle;
  FileAction.ItemIndex = cmd->FileAction == kActionAppend ? kActionAppend : kActionNew;
  RecordRaw.Checked = cmd->UseRawdata != 0;
  ActionChanged();
  Show();
}

bool TfrmSeqDatafile::ReadTitle(const std::string& file) {
  // A result of -1 means the file has the wrong format; any other non-zero result is reported as
  // unreadable.
  const int32_t r = CheckDataFile(file, gOption.AppHeaderLine);
  if (r == -1) {
    OptionMessageBox("Datafile: " + file + " has incorrect format", kMsgWarning, ui::kButtonsOK, this);
    return false;
  }
  if (r != 0) {
    OptionMessageBox("Unable to read Datafile: " + file, kMsgWarning, ui::kButtonsOK, this);
    return false;
  }
  std::string title;
  if (ReadDataFileHeader(file, false, title) != 0) {
    OptionMessageBox("Unable to read Datafile: " + file, kMsgWarning, ui::kButtonsOK, this);
    return false;
  }
  Title.Text = title;
  return true;
}

void TfrmSeqDatafile::ActionChanged() {
  if (FileAction.ItemIndex != kActionAppend) {
    Title.Enabled = true;
    return;
  }
  // Appending keeps the file's own title.
  Title.Enabled = false;
  const std::string file = FileName();
  // For a name that does not exist yet there is no header to read, so the title is emptied.
  if (FileExists(file))
    ReadTitle(file);
  else
    Title.Text.clear();
}

bool TfrmSeqDatafile::Browse() {
  TFileDialog d;
  d.Title = gOption.ProductName + " Select Data File";
  d.Filter = "Datafiles (*.dat)|*.dat";
  // Starts from the step's current file when it has one.
  d.InitialPath = SeqCmd && !SeqCmd->Datafile.empty() ? SeqCmd->Datafile : DataFileStartFolder();
  std::string chosen;
  if (!ChooseFile(d, chosen) || chosen.empty()) return false;
  const fs::path file(NormalizeFileName(chosen));
  Path.Text = file.has_parent_path() ? file.parent_path().string() : std::string();
  Name.Text = file.filename().string();
  Title.Text.clear();
  if (FileExists(FileName())) {
    // The title stays locked only when the title was read and the action is append; a failed read
    // leaves it editable after its warning.
    Title.Enabled = !(ReadTitle(FileName()) && FileAction.ItemIndex == kActionAppend);
  } else {
    Title.Enabled = true;
  }
  return true;
}

bool TfrmSeqDatafile::Ok() {
  if (!SeqCmd) return false;
  if (Path.Text.empty() || Name.Text.empty()) {
    OptionMessageBox("No Datafile selected", kMsgWarning, ui::kButtonsOK, this);
    return false;
  }
  SeqCmd->Datafile = FileName();
  SeqCmd->UseRawdata = RecordRaw.Checked ? 1 : 0;
  SeqCmd->FileAction = FileAction.ItemIndex == kActionAppend ? kActionAppend : kActionNew;
  SeqCmd->FileTitle = Title.Text;
  Hide();
  return true;
}
