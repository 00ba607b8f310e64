#pragma once
#include <cstdint>
#include <string>
#include <vector>

class THysteresisFieldCmd;
class THysteresisTemprCmd;
class TAcDcCmd;

// The live preview of the two sweep editors, as pure functions over the window's texts: what the
// preview reads into the window's own command, the point list the run will use (GetNumFields and
// GetFieldFromIx, nothing of its own), the number of data lines and the estimated duration.

// The texts and choices of a sweep window that the preview reads.
struct TSweepTexts {
  int32_t Acquisition = 1;  // MeasureType 0..5
  // Field: 0 "Sweep", 1 "Persistent at each field", 2 "Driven at each field".
  // Temperature: 0 "Sweep", 1 settle at each temperature.
  int32_t Control = 0;
  std::string Low, Mid, High;  // field: minimum, starting, maximum; temperature: start, -, end
  std::string SweepRate, AveragingTime, Count, Increment, Repetitions, WaitTime;
  bool CountChecked = true;  // "Number of ... Min to Max" rather than the increment
  int32_t KeepIndex = 0;
  int32_t PickStart = 1, PickEnd = 6;  // field only: sweep positions 1..8
};

// StepMode of a control choice.
int32_t FieldStepModeOfControl(int32_t control);  // 2 sweep, 0 persistent, 1 driven
int32_t TemprStepModeOfControl(int32_t control);  // 2 sweep, 1 settle

struct TSweepPreview {
  std::string Error;  // the first failing step's text, shown instead of the list; nothing else is set
  std::string Title;  // "Approximate Fields" / "Fields" (temperatures alike)
  int32_t Count = 0;  // GetNumFields
  std::vector<double> Points;     // GetFieldFromIx(i, Count), i = 1..Count
  std::string Lines;              // "Lines = 26" or "Lines = Overflow"
  bool LinesHighlighted = false;  // the count was cut to what the sweep time allows
  double ElapsedDays = 0;
  std::string Time;  // "Time = " + DurationText
};

// Reads the texts into the command in the preview's order; false with the failing step's text.
bool ReadFieldSweepTexts(const TSweepTexts& t, THysteresisFieldCmd& cmd, std::string& error);
bool ReadTemprSweepTexts(const TSweepTexts& t, THysteresisTemprCmd& cmd, std::string& error);

// Reads the texts into `cmd` and, when the reading passes, computes the preview from it.
TSweepPreview FieldSweepPreview(const TSweepTexts& t, THysteresisFieldCmd& cmd);
TSweepPreview TemprSweepPreview(const TSweepTexts& t, THysteresisTemprCmd& cmd);

// The estimated duration (days) of a command as it stands; `n` is its GetNumFields.
//  - platform time: a field sweep takes |max - min| / rate for every two quadrants and half of it for a
//    remaining single quadrant; a temperature sweep |end - start| / rate once;
//  - settling: 2 s, or 2 s per point when the magnet goes persistent at each field;
//  - a stepped sweep adds per point: repetitions x averaging time + 15 s, the wait time and, when AC
//    points are selected, each amplitude-frequency pair's averaging time (time, cycles / frequency, or
//    the longer of both, by the AC averaging mode) plus 2 s to set the drive.
double FieldSweepDays(const THysteresisFieldCmd& cmd, int32_t n);
double TemprSweepDays(const THysteresisTemprCmd& cmd, int32_t n);

// "h:mm:ss", or "Nd h:mm:ss" from one day on; "Overflow" when not finite or beyond 100000 days.
std::string DurationText(double days);

// "Lines = " + the number of data lines: n x repetitions (1 for timed points or a cut count, and for a
// repetitions entry below 1), or "Overflow" above 999999999.
std::string LinesText(int32_t n, double repetitions, bool timed);

// The preview as the bench host's `show` prints it: the title, "Lines = ...", "Time = ..." and the
// visible points (from `top`, 1-based, at most `rows`) one per line with 1 decimal; or the error text.
std::string PreviewText(const TSweepPreview& p, int32_t top, int32_t rows);
