/*
 * Gathers the checks and small conversions the measurement windows share: reading a bounded number
 * from an edit, mapping list indices to gains and method codes and back, keeping the Start and
 * Pause captions consistent, and deciding whether a start may go ahead. StartAllowed refuses in a
 * fixed order with one warning each. ReadCentreSettings takes the centring deltas from the
 * settings unless touchdown centring is chosen, in which case it reads and bounds them from the
 * edits. The DC helpers derive the peak acceleration and the largest moment of a given drive.
 */
#include "ui/measure_window_checks.h"
#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/clock.h"
#include "common/message_box.h"
#include "common/number_format.h"
#include "common/unset.h"
#include "config/coil_config.h"
#include "config/settings.h"
#include "files/status.h"
#include "locate/sample_position.h"
#include "measure/measure_globals.h"
#include "measure/run_requests.h"
#include "option/option_globals.h"
#include "platform/responder.h"
#include "ui/install_wizard.h"

namespace {

std::string TrimBlanks(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  // Only spaces and tabs are trimmed, from both ends: "  3.5\t" becomes "3.5", and all-blank text
  // becomes empty, which then fails to parse.
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

bool CheckField(const std::string& format, const TControl& edit, bool showMessage, double max, double min,
                double& value) {
  double v = 0;
  bool ok = true;
  if (!ParseDouble(TrimBlanks(edit.Text), v)) {
    // A failure still yields a value inside the range, and false is returned. With min 0 and max
    // 1440, unreadable text gives 0, "2000" gives 1440 and "-5" gives 0.
    v = min;
    ok = false;
  } else if (v < min) {
    v = min;
    ok = false;
  } else if (v > max) {
    v = max;
    ok = false;
  }
  value = v;
  // The format receives min before max, so its first placeholder is the lower bound.
  if (!ok && showMessage) OptionMessageBox(Format(format, min, max), kMsgWarning, ui::kButtonsOK);
  return ok;
}

double RangeIndexToGain(int32_t index) {
  switch (index) {
    case 1:
      return 10;
    case 2:
      return 100;
    default:
      // Any index other than 1 or 2, including -1, means gain 1. GainToRangeIndex reverses it for
      // 1, 10 and 100 and gives index 0 for any other gain.
      return 1;
  }
}

int32_t GainToRangeIndex(double gain) {
  if (gain == 10) return 1;
  if (gain == 100) return 2;
  return 0;
}

int32_t MeasureTypeIndexToMethod(int32_t index) {
  if (index == 0) return 1;
  if (index == 2) return 5;
  // List index 0 is method 1, index 2 is method 5, and anything else is method 3.
  // MethodToMeasureTypeIndex reverses it, giving index 1 for an unknown method.
  return 3;
}

int32_t MethodToMeasureTypeIndex(int32_t method) {
  if (method == 1) return 0;
  if (method == 5) return 2;
  return 1;
}

void ResetRunButtons(TControl& start, TControl& pause) {
  pause.Text = "Pause";
  pause.Checked = false;
  start.Text = "Start";
  start.Checked = false;
  start.Enabled = true;
}

void TogglePause(const TControl& start, TControl& pause, bool running, std::atomic<bool>& request) {
  // Pause acts only while the start button reads Stop and a run is going; otherwise the button
  // returns to its idle Pause state.
  if (start.Text != "Stop" || !running) {
    pause.Text = "Pause";
    pause.Checked = false;
    return;
  }
  const bool pausing = pause.Text == "Pause";
  ShowStatus(0, pausing ? "Pausing Measuring" : "Resuming Measuring");
  // The request follows the caption: from Pause it becomes true and the caption turns to Resume,
  // and from Resume it is cleared.
  request = pausing;
  pause.Checked = pausing;
  pause.Text = pausing ? "Resume" : "Pause";
}

void EnableValueControls(TWindow& window, bool enabled) {
  for (const auto& e : window.Controls())
    if (e.Kind != TControlKind::Button && e.Kind != TControlKind::Label) e.Control->Enabled = enabled;
}

bool AskYesNo(const std::string& text) {
  return OptionMessageBox(text, kMsgWarning, ui::kButtonsYesNo) == ui::kResultYes;
}

void WarnOK(const std::string& text) {
  OptionMessageBox(text, kMsgWarning, ui::kButtonsOK);
}

bool StartClickTooSoon(double& lastClick) {
  const double now = CanTimeStamp();
  // A negative lastClick means there was no earlier click. The time is stored on every call, so
  // each rapid repeat measures from the click before it and is rejected again.
  const bool tooSoon = lastClick >= 0 && now - lastClick < 0.5;
  lastClick = now;
  return tooSoon;
}

bool StartAllowed() {
  const int32_t online = gOption.OnlineState.load();
  // The readiness message is chosen as in the buttons' handlers: state 1 uses message 1, and 2 or
  // more uses message 2.
  if (online >= 1) return WarnOK(gOption.OnlineStateMessages[online >= 2 ? 2 : 1]), false;
  if (IsUnset(CenterPosition.load())) return WarnOK("The Sample must be centered before measuring."), false;
  if (InstallWizardVisible())
    return WarnOK("You must close the Install/Remove Sample dialog before starting measurements"), false;
  if (IsMeasurementRunning())
    return WarnOK("A measurement is already running.  Cannot start a second measurement."), false;
  return true;
}

bool ReadCentreSettings(const TControl& touchdownChoice, const TControl& deltaTime,
                        const TControl& deltaTemperature, const TControl& deltaField,
                        TRunCentreSettings& centre) {
  centre.DeltaTime = gSettings.DeltaTime;
  centre.DeltaTemperature = gSettings.DeltaTemperature;
  centre.DeltaField = gSettings.DeltaField;
  // Without touchdown centring the settings' deltas stand, and AutoCenter is left as it was.
  if (!touchdownChoice.Checked) return true;
  // The chain stops at the first bad field, so only one message appears. Fields before it keep
  // their read values, and the failing one holds its clamped value.
  const bool ok =
      CheckField("Invalid Delta Time [%.2f to %.2f min]", deltaTime, true, 1440, 0, centre.DeltaTime) &&
      CheckField("Invalid Delta Temperature [%.2f to %.2f K]", deltaTemperature, true, 604800, 0,
                 centre.DeltaTemperature) &&
      CheckField("Invalid Delta Field [%.2f to %.2f Oe]", deltaField, true, 1000000, 0, centre.DeltaField);
  if (ok) centre.AutoCenter = true;
  return ok;
}

void ShowCentringChoices(TControl& touchdownChoice, TControl& noCenteringChoice,
                         const TControl& startButton) {
  const bool offsetKnown = !IsUnset(SampleOffset.load());
  // Touchdown centring needs a known sample offset and cannot be changed during a run. An unknown
  // offset also forces the no-centring choice.
  touchdownChoice.Enabled = offsetKnown && startButton.Text != "Stop";
  if (!offsetKnown) {
    touchdownChoice.Checked = false;
    noCenteringChoice.Checked = true;
  }
}

double DCMaxAcceleration(double amplitudeMm, double frequencyHz) {
  const double w = 2 * std::numbers::pi * frequencyHz;
  // The peak acceleration of a sine motion, (2πf)²·A with A converted from mm to m: 2 mm at 10 Hz
  // gives about 7.9.
  return w * w * amplitudeMm * 0.001;
}

double DCMaxMoment(double amplitudeMm, double frequencyHz, double gain) {
  // Amplitudes below 0.01 mm and frequencies below 1 Hz are raised to those floors, so 0 mm counts
  // as 0.01 mm and the amplitude-times-frequency term never reaches zero. fabs keeps the result
  // positive whatever the signs of gain or calibration factor.
  return std::fabs(4.5 / (gain * ModuleSignalScale.load()) * CoilCal.DCMomentCalFactor.R /
                   (std::max(amplitudeMm, 0.01) * std::max(frequencyHz, 1.0)));
}
