#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "files/datafile.h"

// The main window's choice of a data file ("Browse..."), as logic without a screen. The dialogs are
// supplied by the front end (or a test); everything else (questions, checks, creation, messages, the
// preference and what the window shows) happens here. UI thread.
struct TDataFileChoiceDialogs {
  // The file dialog: caption, filter, starting folder -> the chosen file name, empty when cancelled.
  std::function<std::string(const std::string& caption, const std::string& filter, const std::string& folder)>
      PickFile;
  // The title and sample-properties dialogs of a new file, filled in place; false when either was
  // cancelled.
  std::function<bool(std::string& title, TSampleDescription& sample)> EnterNewFileDetails;
  // When the install wizard asked for the file, its fields give title and sample (no dialogs).
  bool FromWizard = false;
  std::string WizardTitle;
  TSampleDescription WizardSample;
};

// Results of ChooseDataFile.
enum : int32_t { kChoiceMade = 0, kChoiceCancelled = 1, kChoiceFailed = 2 };

// Asks while a measurement (or sequence) runs, lets the operator pick a file, validates an existing
// one (its header gives title and sample) or creates a new one, and makes the result current. A file
// that fails leaves no current file (the name becomes empty), as the operator then has to choose again.
int32_t ChooseDataFile(const TDataFileChoiceDialogs& dialogs);

// The folder the file dialog starts in: the folder of the last chosen file (the "DatafileLocation"
// preference), else the base folder's "Data" folder.
std::string DataFileStartFolder();

// A file chosen for reprocessing: accepted when its header holds a line beginning with the first nine
// characters of the application header line. Shows the refusal itself.
bool AcceptReprocessFile(const std::string& fileName);
