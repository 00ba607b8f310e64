/*
 * Implements the main window's button and choice handlers without a screen. Each click applies its
 * refusals first (not ready, then measuring), each showing a message box and answering
 * kButtonRefused, and then opens its option window through Open. Open puts a notice on the status
 * line and answers kButtonFailed when the build lacks that window. The choice handlers pass the
 * operator's pick on to the module or the globals, then write back into the window the value that
 * took effect.
 */
#include "ui/main_window_buttons.h"

#include <filesystem>

#include "common/message_box.h"
#include "common/number_format.h"
#include "config/install_folders.h"
#include "config/moment_units.h"
#include "files/current_datafile.h"
#include "files/status.h"
#include "lockin/lockin_globals.h"
#include "lockin/orvx_module.h"
#include "lockin/orvx_module_table.h"
#include "measure/run_requests.h"
#include "option/option_globals.h"
#include "platform/process_info.h"
#include "platform/responder.h"
#include "ui/main_window.h"
#include "ui/window_actions.h"

namespace {

// Until the option is Ready, the buttons that need the hardware show why not.
bool RefusedUntilReady() {
  const int32_t s = gOption.OnlineState.load();
  if (s < 1) return false;
  // State 1 picks message 1, and every state of 2 or more shares message 2, so state 3 shows
  // OnlineStateMessages[2].
  const size_t i = s >= 2 ? 2 : 1;
  OptionMessageBox(gOption.OnlineStateMessages[i], kMsgWarning, ui::kButtonsOK);
  return true;
}

bool RefusedWhileMeasuring(const std::string& text) {
  if (!IsMeasurementRunning()) return false;
  OptionMessageBox(text, kMsgWarning, ui::kButtonsOK);
  return true;
}

int32_t Open(const std::string& window, const std::string& what) {
  if (ShowOptionWindow(window)) return kButtonDone;
  ShowStatus(1, what + " is not available in this version");
  return kButtonFailed;
}

}  // namespace

int32_t InstallRemoveSampleClick() {
  if (RefusedUntilReady()) return kButtonRefused;
  return Open("install wizard", "Install/Remove Sample");
}

int32_t ConfigureSystemClick() {
  if (RefusedUntilReady() ||
      RefusedWhileMeasuring(
          "Measuring is in process, you must stop measuring before running the Configure Wizard"))
    return kButtonRefused;
  return Open("configure wizard", "Configure ORVXII System");
}

int32_t ViewDataFileClick() {
  std::string file = CurrentDataFileName();
  // With no current file, the default name from the install paths is used; when both are empty
  // there is nothing to open.
  if (file.empty()) file = gPaths.DefaultDataFileName.string();
  if (file.empty()) {
    OptionMessageBox("A data file has not been selected.", kMsgWarning, ui::kButtonsOK);
    return kButtonRefused;
  }
  // The name may come from a sequence line: it goes to the opener as one argument, never through a
  // shell that would read it as commands.
  if (OpenDocument(std::filesystem::path(file)) != 0) {
    ShowStatus(1, "Unable to open " + file);
    return kButtonFailed;
  }
  return kButtonDone;
}

int32_t MeasureACClick() {
  return Open("AC measure", "Measure AC");
}

int32_t MeasureDCClick() {
  return Open("DC measure", "Measure DC");
}

int32_t AdvLocateClick() {
  return Open("advanced locate", "Advanced locate");
}

int32_t MotorFrictionScanClick() {
  if (RefusedUntilReady() || RefusedWhileMeasuring("Cannot start a motor friction scan while measuring."))
    return kButtonRefused;
  ShowStatus(1, "Motor Friction Scan is not available in this version");
  return kButtonFailed;
}

void UnitsChoiceChange(int32_t itemIndex) {
  const int32_t i = SelectMomentUnits(itemIndex, false);
  // The window shows the index SelectMomentUnits returns rather than the operator's raw pick.
  if (TfrmRzmMain* w = MainWindow()) w->UnitsChoice.ItemIndex = i;
}

int32_t AnalogOutputChange(int32_t itemIndex) {
  TfrmRzmMain* w = MainWindow();
  int32_t result = kButtonFailed;
  TORVXModule* m = OrvxModule();
  // All four must hold: item 0 or 1, the option ready (state 0), a module present, and the SDO
  // answered with 0. The module output is item + 1, so item 1 drives output 2.
  if ((itemIndex == 0 || itemIndex == 1) && gOption.OnlineState.load() == 0 && m != nullptr &&
      m->SendSDO(orvx_param::kAnalogOutput, itemIndex + 1) == 0) {
    AnalogOutputChoice = itemIndex;
    result = kButtonDone;
  }
  // Written back on success and failure alike, so after a refusal the choice returns to the last
  // accepted value in AnalogOutputChoice.
  if (w != nullptr) w->AnalogOutput.ItemIndex = AnalogOutputChoice.load();
  return result;
}

void WaveformControlsChange(bool record, const std::string& points) {
  int32_t enable = 0;
  if (record) {
    double n = 0;
    int32_t count = 0;
    // "500" gives a limit of 500, and "12.7" passes on 12.7 to TruncToInt32. "0", "-3", unreadable
    // or empty text, or a value TruncToInt32 rejects give -1, which means recording without a
    // limit.
    enable = (ParseDouble(points, n) && n >= 1 && TruncToInt32(n, count)) ? count : -1;
  }
  EnableWaveforms = enable;
  if (TfrmRzmMain* w = MainWindow()) {
    w->WaveformRecording.Checked = record;
    // The points box is rewritten from the stored value, so a limit that became -1 shows as empty.
    w->WaveformPoints.Text = enable > 0 ? std::to_string(enable) : std::string();
  }
}
