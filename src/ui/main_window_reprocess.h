#pragma once
#include "platform/window.h"

// The main window's reprocess group: a data file and a coil file chosen by the operator, recomputed
// into a new data file beside the data file (see reprocess/reprocess_datafile.h). Shown only when the
// settings' "SHOW REPROCESS DIALOG" is not 0. UI thread.
class TReprocessGroup {
 public:
  TControl DataFile;  // the data file to reprocess
  TControl CoilFile;  // the coil configuration to apply
  TControl ChooseDataButton, ChooseCoilButton, RunButton;
  TControl Result;  // the new file and the row counts, or why nothing was written

  // Registers the controls with the window that shows them (its constructor calls it once).
  void Register(TWindow& window);
  // Shown or hidden as the settings say.
  void Refresh();

  void ChooseData();
  void ChooseCoil();
  // Reprocesses; a refusal is shown in a message box and in Result. True when a file was written.
  bool Run();
};
