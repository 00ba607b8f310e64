#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The one entry point for operator messages (UI thread). LevelNumber carries the level, |n| mod 100
// with the sign of n, and an error mark, |n| >= 100:
//
//   level   status line                  log window  log file  error count (with the mark)
//   0       shown, normal colours        yes         yes       -
//   1       shown, yellow background     yes         yes       -
//   2       shown, red, white text       yes         yes       -
//   -1      shown, normal colours        no          yes       -    (file-only header lines)
//   <= -2   not shown                    no          yes       -
//
// 102 is a level-2 error that is also counted and listed in the error-count window (which shows
// itself). While the option is being removed (OptionState -1) nothing has any effect, except -99,
// which is handled as 0. The status line's colours change only with its text, so a file-only message
// never repaints the line the operator is reading.
void ShowStatus(int32_t LevelNumber, const std::string& StatusString);

// From any thread: a worker's status line reaches ShowStatus on the UI thread (WM_OPT_STATUS); on the
// UI thread it is shown at once. A worker that was told to terminate posts nothing.
void PostStatus(int32_t LevelNumber, const std::string& StatusString);

// The status line as the main window shows it.
struct TStatusLine {
  std::string Text;
  int32_t Level = 0;                  // level of the shown text
  std::string Background = "normal";  // "normal", "yellow" or "red"
  std::string TextColor = "black";    // "black" or "white"
};
TStatusLine CurrentStatusLine();
// Back to the normal colours, keeping the text (the main window does it after a quiet while).
void ResetStatusLineColours();

// Option time (ElapsedMilliseconds) of the last ShowStatus that had an effect.
extern std::atomic<double> StatusTimer;

// Every ShowStatus call that had an effect since the last ClearStatusHistory, oldest first, as
// (LevelNumber as given, text); the newest 2,000 are kept. Lets tests and the bench host see what the
// operator saw.
struct TStatusRecord {
  int32_t LevelNumber;
  std::string Text;
};
std::vector<TStatusRecord> StatusHistory();
void ClearStatusHistory();
