/*
 * Builds the text the bench host shows for the main window: one line each for caption, status line
 * and its colour, chamber summary, data file, units, analog output and waveform limit, then one
 * line per button with its enabled and shown flags and what a click would do now. ClickState gives
 * that verdict without showing any message, checking in the same order as the click handlers:
 * readiness first, then a running measurement, then whether this build has the window.
 */
#include "ui/main_window_bench_ops.h"

#include "files/status.h"
#include "lockin/lockin_globals.h"
#include "measure/run_requests.h"
#include "option/option_globals.h"
#include "ui/main_window.h"
#include "ui/window_actions.h"

namespace {

// What a click would do now, by the same rules as the buttons' handlers.
std::string ClickState(bool needsReady, bool refusedWhileMeasuring, const std::string& window) {
  // OnlineState 0 means ready, and any value of 1 or more refuses, as RefusedUntilReady does in
  // the buttons' handlers.
  if (needsReady && gOption.OnlineState.load() >= 1) return "refused (not ready)";
  if (refusedWhileMeasuring && IsMeasurementRunning()) return "refused (measuring)";
  // An empty window name means the button opens no option window, so only the two refusals above
  // can apply.
  if (!window.empty() && !HasOptionWindow(window)) return "not available in this version";
  return "ready";
}

std::string ButtonLine(const TControl& b, const std::string& state) {
  return "button " + b.Text + ": " + (b.Enabled ? "enabled" : "disabled") + ", " +
         (b.Visible ? "shown" : "hidden") + ", " + state + "\n";
}

}  // namespace

bool DescribeMainWindow(std::string& text) {
  TfrmRzmMain* w = MainWindow();
  if (w == nullptr) return false;
  const TStatusLine line = CurrentStatusLine();
  std::string s;
  s += "caption " + w->Caption + "\n";
  s += "status " + line.Text + "\n";
  s += "status_colour " + line.Background + "\n";
  s += "chamber " + w->ChamberSummary.Text + "\n";
  // With no file name, "-" is shown even if a folder is set; otherwise folder and name are joined
  // with "/", so "D:/runs" and "a.dat" give "D:/runs/a.dat".
  s += "datafile " +
       (w->DataFileName.Text.empty() ? std::string("-") : w->DataFolder.Text + "/" + w->DataFileName.Text) +
       "\n";
  const int32_t units = w->UnitsChoice.ItemIndex;
  // An index outside the item list, such as -1 for no selection, shows "-".
  s += "units " +
       (units >= 0 && units < static_cast<int32_t>(w->UnitsChoice.Items.size()) ? w->UnitsChoice.Items[units]
                                                                                : std::string("-")) +
       "\n";
  const int32_t out = w->AnalogOutput.ItemIndex;
  // Items are numbered from 1 to match the module's output numbers, so index 0 shows 1.
  s += "analog_output " + (out >= 0 ? std::to_string(out + 1) : std::string("-")) + "\n";
  // Shown raw, as WaveformControlsChange stores it: 0 when recording is off, -1 when there is no
  // point limit, else the limit.
  s += "waveforms " + std::to_string(EnableWaveforms.load()) + "\n";
  s += ButtonLine(w->InstallButton, ClickState(true, false, "install wizard"));
  s += ButtonLine(w->ConfigureButton, ClickState(true, true, "configure wizard"));
  s += ButtonLine(w->BrowseButton, ClickState(false, false, ""));
  s += ButtonLine(w->ViewButton, ClickState(false, false, ""));
  s += ButtonLine(w->MeasureACButton, ClickState(false, false, "AC measure"));
  s += ButtonLine(w->MeasureDCButton, ClickState(false, false, "DC measure"));
  s += ButtonLine(w->AdvLocateButton, ClickState(false, false, "advanced locate"));
  // The friction scan itself is not part of this build.
  const std::string friction = ClickState(true, true, "");
  // A friction scan that passes both refusals still cannot run, so "ready" is replaced by the
  // words the click handler puts on the status line.
  s += ButtonLine(w->FrictionScanButton, friction == "ready" ? "not available in this version" : friction);
  text = s;
  return true;
}
