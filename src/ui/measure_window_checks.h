#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "measure/recentre.h"
#include "platform/window.h"

// What the AC and DC measure windows share: the range check of a numeric field, the mappings
// between their choices and the command fields, and their Start/Pause buttons. UI thread.

// Reads the edit's number into `value`. A text that is not a number sets `value` to `min`; a number
// below `min` or above `max` sets it to the bound it passed; either way the check fails. On failure,
// when `showMessage`, `format` with `min` and `max` substituted (in that order) is shown in a Warning
// box. The edit's text is never changed; the clamped value is what the caller writes back.
bool CheckField(const std::string& format, const TControl& edit, bool showMessage, double max, double min,
                double& value);

// The range choice ("100", "10", "1") and the gain it stands for.
double RangeIndexToGain(int32_t index);
int32_t GainToRangeIndex(double gain);
// The AC measure-type choice (one, three, five points) and `ac_measureMethod`.
int32_t MeasureTypeIndexToMethod(int32_t index);
int32_t MethodToMeasureTypeIndex(int32_t method);

// The Start and Pause buttons back to "Start" and "Pause", both up.
void ResetRunButtons(TControl& start, TControl& pause);
// A Pause click: only while the Start button reads "Stop" and the run goes on (`running`), it toggles
// between pausing ("Resume", request raised) and resuming ("Pause", request cleared) with their status
// lines; otherwise it only resets the button.
void TogglePause(const TControl& start, TControl& pause, bool running, std::atomic<bool>& request);
// Every edit, check and choice of the window enabled or disabled (buttons and labels keep their state).
void EnableValueControls(TWindow& window, bool enabled);

// Message boxes of the measure windows: a Warning with Yes/No (true on Yes) and one with OK.
bool AskYesNo(const std::string& text);
void WarnOK(const std::string& text);

// The Start button's double-click guard: true when this click comes less than 0.5 s (CAN clock) after
// the previous one, which is then ignored. `lastClick` keeps the time of the newest click.
bool StartClickTooSoon(double& lastClick);
// The start checks both windows make first, in order: the option Ready, the sample centred, no other
// measurement running. Shows the refusal and answers false when one fails.
bool StartAllowed();

// The centring choice and its three intervals. With touchdown chosen every interval is range-checked
// (its message shown on failure) and auto-centring is switched on; otherwise the settings' intervals
// are taken. The (clamped) intervals are stored in `centre` either way; false when a check failed.
bool ReadCentreSettings(const TControl& touchdownChoice, const TControl& deltaTime,
                        const TControl& deltaTemperature, const TControl& deltaField,
                        TRunCentreSettings& centre);
// On showing the window: touchdown can only be chosen with a known sample offset and while idle.
void ShowCentringChoices(TControl& touchdownChoice, TControl& noCenteringChoice, const TControl& startButton);

// The DC excitation figures both DC dialogs show: the peak acceleration of the oscillation (m/s², from
// the amplitude in mm and the frequency in Hz) and the largest moment (emu) the input range at `gain`
// can measure at that amplitude and frequency (not finite when the calibration gives none).
double DCMaxAcceleration(double amplitudeMm, double frequencyHz);
double DCMaxMoment(double amplitudeMm, double frequencyHz, double gain);
