#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The one entry point for operator messages (UI thread). LevelNumber: |n| mod 100 with the sign of
// n is the level (0 info, 1 warning, 2 error, -1 file-only header, -2 and below file only);
// |n| >= 100 also counts the message as an error; -99 gets through while the option is removed.
void ShowStatus(int32_t LevelNumber, const std::string& StatusString);

// From a worker thread: queues ShowStatus for the UI thread (WM_OPT_STATUS). Safe from any thread;
// on the UI thread it shows the status at once.
void PostStatus(int32_t LevelNumber, const std::string& StatusString);

// The status line as the main window shows it: last text and its level.
struct TStatusLine {
  std::string Text;
  int32_t Level = 0;
};
TStatusLine CurrentStatusLine();

// Every ShowStatus call since the last ClearStatusHistory, oldest first, as (LevelNumber, text).
// Lets tests and the bench host see what the operator saw.
struct TStatusRecord {
  int32_t LevelNumber;
  std::string Text;
};
std::vector<TStatusRecord> StatusHistory();
void ClearStatusHistory();
