/*
 * Implements the main window's reprocess group. Register gives the controls their captions and
 * adds them to the window with their click handlers, and Refresh shows or hides all of them
 * together according to the settings. The two choose buttons fill their fields from a file dialog.
 * Run checks both fields and the data file's header before passing the names to
 * ReprocessWithFiles, then puts the row counts and new file, or the reason for refusal, into
 * Result.
 */
#include "ui/main_window_reprocess.h"

#include <filesystem>

#include "common/message_box.h"
#include "config/settings.h"
#include "option/option_globals.h"
#include "platform/responder.h"
#include "reprocess/reprocess_calibration.h"
#include "ui/editors/editor_support.h"
#include "ui/main_window_datafile.h"

namespace {

// The folder a file dialog opens in: the chosen file's, else the data folder.
std::string ReprocessStartFolder(const std::string& chosen) {
  // A chosen file opens the dialog in its folder, so "D:/runs/a.dat" gives "D:/runs"; otherwise
  // the Browse flow's start folder is used.
  if (!chosen.empty()) return std::filesystem::path(chosen).parent_path().string();
  return DataFileStartFolder();
}

}  // namespace

void TReprocessGroup::Register(TWindow& window) {
  ChooseDataButton.Text = "Reprocess Datafile...";
  ChooseCoilButton.Text = "Coil File...";
  RunButton.Text = "Reprocess";
  window.AddControl("Reprocess datafile", TControlKind::Edit, DataFile);
  window.AddControl("Reprocess Datafile...", TControlKind::Button, ChooseDataButton,
                    [this] { ChooseData(); });
  window.AddControl("Coil file", TControlKind::Edit, CoilFile);
  window.AddControl("Coil File...", TControlKind::Button, ChooseCoilButton, [this] { ChooseCoil(); });
  window.AddControl("Reprocess", TControlKind::Button, RunButton, [this] { Run(); });
  window.AddControl("Reprocess result", TControlKind::Label, Result);
  // Visibility is set here from the settings as they are now; a later change needs another
  // Refresh.
  Refresh();
}

void TReprocessGroup::Refresh() {
  const bool shown = gSettings.ShowReprocessDialog != 0;
  for (TControl* c : {&DataFile, &CoilFile, &ChooseDataButton, &ChooseCoilButton, &RunButton, &Result})
    c->Visible = shown;
}

void TReprocessGroup::ChooseData() {
  std::string chosen;
  // A cancelled or empty choice leaves the field as it was.
  if (ChooseFile({gOption.ProductName + " Select Data File To Reprocess", "Datafiles (*.dat)|*.dat",
                  ReprocessStartFolder(DataFile.Text), true},
                 chosen) &&
      !chosen.empty())
    DataFile.Text = chosen;
}

void TReprocessGroup::ChooseCoil() {
  std::string chosen;
  if (ChooseFile({gOption.ProductName + " Select Coil File", "Coil files (*.cfg)|*.cfg",
                  ReprocessStartFolder(CoilFile.Text.empty() ? DataFile.Text : CoilFile.Text), true},
                 chosen) &&
      !chosen.empty())
    CoilFile.Text = chosen;
}

bool TReprocessGroup::Run() {
  // Both names are needed, and a blank one stops before any file is read.
  if (DataFile.Text.empty() || CoilFile.Text.empty()) {
    Result.Text = "Choose a data file and a coil file first.";
    OptionMessageBox(Result.Text, kMsgWarning, ui::kButtonsOK);
    return false;
  }
  // The data file's own check shows its refusal.
  if (!AcceptReprocessFile(DataFile.Text)) {
    // AcceptReprocessFile has already shown its box, so only Result is set here.
    Result.Text = "Datafile is not a valid " + gOption.ProductName + " data file.";
    return false;
  }
  TReprocessOutcome out;
  // Only the first of the three entries is filled, with the coil file; the other two and the next
  // argument are empty strings.
  if (ReprocessWithFiles(DataFile.Text, {CoilFile.Text, "", ""}, "", out) != 0) {
    Result.Text = out.Error;
    OptionMessageBox(out.Error, kMsgWarning, ui::kButtonsOK);
    return false;
  }
  // For example, 40 recomputed and 2 copied give "40 rows recomputed, 2 rows copied: " followed by
  // the new file's name.
  Result.Text = std::to_string(out.Recomputed) + " rows recomputed, " + std::to_string(out.Copied) +
                " rows copied: " + out.OutFile;
  return true;
}
