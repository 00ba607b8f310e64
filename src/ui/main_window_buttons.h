#pragma once
#include <cstdint>
#include <string>

// What the main window's buttons and choices do, as logic without a screen (UI thread). A button that
// opens a window this build does not have says so on the status line and answers kButtonFailed.
enum : int32_t { kButtonDone = 0, kButtonRefused = 1, kButtonFailed = 2 };

// "Install/Remove Sample": the install wizard; refused with the readiness message until Ready.
int32_t InstallRemoveSampleClick();
// "Configure ORVXII System": the configure wizard; refused until Ready and while measuring.
int32_t ConfigureSystemClick();
// "View": opens the current data file (else the default one) with the desktop's opener.
int32_t ViewDataFileClick();
// "Measure AC" / "Measure DC": the measurement windows.
int32_t MeasureACClick();
int32_t MeasureDCClick();
// "Adv, Locate...": the advanced locate window (the button exists only when the settings ask for it).
int32_t AdvLocateClick();
// "Motor Friction Scan": refused until Ready and while measuring.
int32_t MotorFrictionScanClick();

// The units choice changed by the operator: the units change and the operator is asked whether
// they become the default.
void UnitsChoiceChange(int32_t itemIndex);
// The analog output choice changed by the operator (item 0 or 1): the module drives output item + 1.
// A module that is not ready or refuses leaves the choice at what the module drives.
int32_t AnalogOutputChange(int32_t itemIndex);
// The "Do waveform recording" box and its point limit changed: recording off, without a limit (an
// empty, zero or unreadable limit) or at most that many points.
void WaveformControlsChange(bool record, const std::string& points);
