/*
 * Decides whether a sequence or macro may start, checking in order the option's online state, that
 * the sample is centred, the data file, and the magnetic field. A check runs only while no earlier
 * one has failed. Mode 1 asks the user with message boxes; mode 2 only posts status lines. The
 * field check fails only when the user cancels. The inputs are traced and the function returns
 * true when the start may go ahead.
 */
#include "option/seq_validate.h"

#include <filesystem>

#include "common/message_box.h"
#include "common/number_format.h"
#include "common/unset.h"
#include "files/current_datafile.h"
#include "files/datafile.h"
#include "files/status.h"
#include "files/trace.h"
#include "locate/sample_position.h"
#include "option/host_services.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "platform/responder.h"

bool SeqValidate(int32_t mode) {
  bool fail = false;
  const int32_t online = gOption.OnlineState.load();
  if (online > 0) {
    // Any state of 2 or more shares message 2, so OnlineStateMessages needs at least three
    // entries.
    const std::string& msg = gOption.OnlineStateMessages[online >= 2 ? 2 : 1];
    ShowStatus(1, msg);
    if (mode == 1) OptionMessageBox(msg, kMsgWarning, ui::kButtonsOK);
    fail = true;
  }
  const double centre = CenterPosition.load();
  if (!fail && centre == UnsetValue) {
    ShowStatus(
        1, "Unable to start sequence or macro. The sample must be centered before ORVX commands can be run.");
    if (mode == 1)
      OptionMessageBox("The Sample must be centered before measuring.", kMsgWarning, ui::kButtonsOK);
    fail = true;
  }
  const std::string df = CurrentDataFileName();
  if (!fail) {
    if (df.empty()) {
      // Only mode 1 can cancel here. In every other mode the default file is accepted with a
      // status line.
      if (mode == 1 &&
          OptionMessageBox("No Datafile Specified for Sequence. OK to use Default or CANCEL to quit",
                           kMsgConfirm, ui::kButtonsOKCancel) == ui::kResultCancel)
        fail = true;
      if (!fail) ShowStatus(1, "No Datafile Specified for Sequence, using default.");
    } else {
      std::error_code ec;
      // The error_code overload keeps a filesystem error from throwing; such an error is treated
      // as a missing file.
      if (!std::filesystem::exists(df, ec)) {
        if (mode == 1 && OptionMessageBox("Unable to open Datafile. OK to use Default or CANCEL to quit",
                                          kMsgConfirm, ui::kButtonsOKCancel) == ui::kResultCancel)
          fail = true;
        if (!fail && mode == 2) ShowStatus(1, "No Datafile Specified for Sequence, using default.");
        // Accepting the default must really send the rows there: rows for a name that does not exist
        // would otherwise be refused one by one and lost behind the message above.
        if (!fail && (mode == 1 || mode == 2)) OpenDefaultDataFile();
      }
    }
  }
  int32_t fieldStatus = 0;
  if (!fail) {
    double field = 0;
    const int32_t r = HostGetField(field, fieldStatus);
    // A field read can fail without stopping the sequence. Outside mode 1 it only posts a warning
    // in mode 2.
    const bool good = r == 0 && FieldStatusUsable(fieldStatus);
    if (!good) {
      fail = false;
      if (mode == 1 &&
          OptionMessageBox("Unable to measure the magnetic field.  OK to continue sequence or CANCEL to quit",
                           kMsgConfirm, ui::kButtonsOKCancel) == ui::kResultCancel)
        fail = true;
      if (mode == 2) ShowStatus(1, "Unable to measure the magnetic field. Measurements may be inaccurate.");
    }
  }
  Trace(kTraceSequence, "SeqValidate mode,online,ctr,fstat,df " + std::to_string(mode) + " " +
                            std::to_string(online) + " " + FormatG(centre) + " " +
                            std::to_string(fieldStatus) + " " + df);
  return !fail;
}
