/*
 * Carries out a data-file step: parses the command and either appends to an existing file or
 * creates a new one, then makes the result the file rows go to and tells the main window. A
 * refused append, an empty name and the normal end each release the hold once, with the step
 * captured on entry. A failed create falls back to the default file.
 */
#include "seqcmd/datafile_run.h"

#include <filesystem>

#include "config/settings.h"
#include "files/datafile.h"
#include "files/datafile_io.h"
#include "files/status.h"
#include "files/trace.h"
#include "option/holdoff.h"
#include "option/option_globals.h"
#include "platform/main_window_target.h"
#include "platform/ui_loop.h"
#include "platform/window_messages.h"
#include "seqcmd/datafile_cmd.h"

namespace {

// The file becomes the one rows go to; the main window shows it before the step ends.
void MakeCurrent(const std::string& name) {
  SetCurrentDataFileName(name);
  if (TWindow* w = MainWindowTarget()) w->SendMessage(WM_OPT_DATAFILE_CHANGED);
}

}  // namespace

int32_t RunDatafileSeqCmd(const std::string& params) {
  const uint64_t step = CurrentHoldoffStep();
  try {
    Trace(kTraceSequence, "RunSeqCmd Datafile");
    TDatafileCmd cmd;
    cmd.ParseCommandString(params);
    std::string name = cmd.Datafile;
    const std::string title = cmd.FileTitle;
    const int32_t action = cmd.FileAction;
    const bool raw = cmd.UseRawdata != 0;
    if (name.empty()) {
      ShowStatus(1, "Unable to change datafile, file name missing from sequence command.");
      ReleaseHoldoff(1.17, step);
      return 0;
    }
    const bool exists = datafile_io::Exists(name);
    // Appending to a file that does not exist falls through to creating it under the given name.
    if (action == 1 && exists) {
      SetQMapTitlesPending(false);
      // A result of -1 means the header is not this product's. Any other non-zero result is
      // reported as a version mismatch, and the current file is left unchanged.
      const int32_t r = CheckDataFile(name, gOption.AppHeaderLine);
      if (r != 0) {
        if (r == -1)
          ShowStatus(1, "Unable to change datafile, not a " + gOption.ProductName + " datafile: " + name);
        else
          ShowStatus(1, "Unable to change datafile, incorrect " + gOption.ProductName +
                            " software version: " + name);
        ReleaseHoldoff(1.18, step);
        return 0;
      }
      std::string fileTitle;
      // The title is taken from the existing header, not from the command, so an appended file
      // keeps its own title.
      ReadDataFileHeader(name, true, fileTitle);
      SetDataFileTitle(fileTitle);
      ShowStatus(0, "Sequence appending to datafile: " + name);
      MakeCurrent(name);
      ReleaseHoldoff(1.19, step);
      // This path returns before the raw-data setting below, so appending never changes whether
      // raw data is recorded.
      return 0;
    }
    // A new file never replaces an existing one.
    if (action != 1 && exists) name = NextFreeFileName(name, ".dat");
    const int32_t err = CreateDataFile(name, title, CurrentSample());
    if (err != 0) {
      MakeCurrent(OpenDefaultDataFile());
      ShowStatus(1, "Unable to create new datafile " + name);
      ShowStatus(1, "I/O error " + std::to_string(err) + " " + IoErrorText(err) + ", using default datafile");
    } else {
      SetQMapTitlesPending(true, name);
      ShowStatus(0, "Sequence changing datafile to: " + name);
      SetDataFileTitle(title);
      MakeCurrent(name);
    }
    // Reached after both a created and a fallback file. Without the setting allowing raw files,
    // the command's flag is ignored.
    if (gSettings.RawfileAllowed == 1) SetRecordRawData(raw);
    Trace(kTraceSequence, "RunSeqCmd release holdoff");
  } catch (...) {
  }
  // Placed after the catch so an exception still releases the hold.
  ReleaseHoldoff(1.21, step);
  return 0;
}
