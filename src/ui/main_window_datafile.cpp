/*
 * Runs the Browse flow that picks or creates the current data file, along with the dialog start
 * folder and the check for reprocess files. ChooseDataFile first asks for confirmation while a
 * measurement or sequence runs, then gets a name from the supplied dialog. It either checks an
 * existing file and takes its title from the header, or gathers title and sample from the wizard
 * or the details dialog and creates the file. The resulting name, empty after a failure, becomes
 * current, is stored in the user preference that DataFileStartFolder reads, and the window is told
 * to show it.
 */
#include "ui/main_window_datafile.h"

#include <filesystem>

#include "common/message_box.h"
#include "config/install_folders.h"
#include "files/datafile_io.h"
#include "measure/run_requests.h"
#include "option/holdoff.h"
#include "option/option_globals.h"
#include "platform/registry.h"
#include "platform/responder.h"
#include "platform/window_messages.h"
#include "ui/main_window.h"

namespace {

void ShowCurrentFile() {
  // With no main window the notice is dropped.
  if (TfrmRzmMain* w = MainWindow()) w->SendMessage(WM_OPT_DATAFILE_CHANGED);
}

}  // namespace

std::string DataFileStartFolder() {
  const auto pref = reg::ReadString(reg::THive::User, PreferencesKey(), "DatafileLocation");
  // The preference holds a file name, so its parent folder is used: "D:/runs/a.dat" starts the
  // dialog in "D:/runs".
  if (pref && !pref->empty()) return std::filesystem::path(*pref).parent_path().string();
  // Without the preference: the configured default data folder, else BaseFolder/Data.
  return gPaths.DefaultDataFolder.empty() ? (gPaths.BaseFolder / "Data").string()
                                          : gPaths.DefaultDataFolder.string();
}

int32_t ChooseDataFile(const TDataFileChoiceDialogs& dialogs) {
  try {
    if (IsMeasurementRunning()) {
      const std::string q =
          GetSequenceStatus() != 0
              ? "A Sequence or Macro is running. Measurements data will be written to the new file.  Do you "
                "want "
                "to change the data file?"
              : "A measurement is running. Measurement data will be written to the new file. Do you want to "
                "change data file?";
      // Any answer but Yes cancels before the file dialog opens, and the current file stays as it
      // was.
      if (OptionMessageBox(q, kMsgWarning, ui::kButtonsYesNo) != ui::kResultYes) return kChoiceCancelled;
    }
    // Without a supplied file dialog nothing can be chosen.
    if (!dialogs.PickFile) return kChoiceCancelled;
    std::string file = dialogs.PickFile(gOption.ProductName + " Select Data File", "Datafiles (*.dat)|*.dat",
                                        DataFileStartFolder());
    if (file.empty()) return kChoiceCancelled;
    int32_t result = kChoiceMade;
    if (datafile_io::Exists(file)) {
      const int32_t r = CheckDataFile(file, gOption.AppHeaderLine);
      // CheckDataFile returns 0 for a valid file, -1 for a wrong format, and any other value is
      // shown as an I/O error code.
      if (r == -1) {
        OptionMessageBox("Datafile: " + file + " has incorrect format", kMsgWarning, ui::kButtonsOK);
      } else if (r != 0) {
        OptionMessageBox("Unable to read datafile, I/O error " + std::to_string(r), kMsgWarning,
                         ui::kButtonsOK);
      } else {
        std::string title;
        // The title is taken only when the header reads cleanly; a failed header read keeps the
        // previous title without failing the choice.
        if (ReadDataFileHeader(file, true, title) == 0) SetDataFileTitle(title);
      }
      // Any failed check clears the name, so the current file below becomes empty instead of
      // staying on the earlier one.
      if (r != 0) {
        file.clear();
        result = kChoiceFailed;
      }
    } else {
      std::string title;
      TSampleDescription sample = CurrentSample();
      // A wizard request supplies title and sample itself. Otherwise the operator must confirm and
      // then fill in the details dialog, and a cancel at either step returns before the current
      // file changes.
      if (dialogs.FromWizard) {
        title = dialogs.WizardTitle;
        sample = dialogs.WizardSample;
      } else {
        if (OptionMessageBox("New Datafile requires entry of sample properties", kMsgConfirm,
                             ui::kButtonsOKCancel) != ui::kResultOK)
          return kChoiceCancelled;
        title = DataFileTitle();
        if (!dialogs.EnterNewFileDetails || !dialogs.EnterNewFileDetails(title, sample))
          return kChoiceCancelled;
      }
      // Mass is parsed again from its text form before the sample becomes current.
      sample.Mass = ParseSampleMass(sample.sMass);
      SetCurrentSample(sample);
      SetDataFileTitle(title);
      const int32_t err = CreateDataFile(file, title, sample);
      if (err != 0) {
        OptionMessageBox("Unable to create datafile, I/O error " + std::to_string(err), kMsgError,
                         ui::kButtonsOK);
        file.clear();
        result = kChoiceFailed;
      } else {
        // Set only for a file created here, with that file's name.
        SetQMapTitlesPending(true, file);
      }
    }
    SetCurrentDataFileName(file);
    // A failed choice leaves the preference alone, so the next dialog still opens at the last good
    // file's folder.
    if (!file.empty()) reg::WriteString(reg::THive::User, PreferencesKey(), "DatafileLocation", file);
    ShowCurrentFile();
    return result;
  } catch (...) {
    return kChoiceFailed;
  }
}

bool AcceptReprocessFile(const std::string& fileName) {
  // Only the first nine characters of the header line are required, so headers that differ after
  // them are still accepted.
  if (CheckDataFile(fileName, gOption.AppHeaderLine.substr(0, 9)) == 0) return true;
  OptionMessageBox("Datafile is not a valid " + gOption.ProductName + " data file.", kMsgWarning,
                   ui::kButtonsOK);
  return false;
}
