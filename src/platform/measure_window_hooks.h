#pragma once
#include <functional>

class TSequenceCmd;

// The AC and DC measure windows follow the runs the sequence steps start: the step shows the window
// with its command, locked for the run, and a stop step gives the window its Start button back. The
// window layer registers what that means at install; with nothing registered the steps show nothing.
// UI thread only.
struct TMeasureWindowHooks {
  std::function<void(const TSequenceCmd&cmd)> ShowAC, ShowDC;
  std::function<void()> ReleaseAC, ReleaseDC;
};
void SetMeasureWindowHooks(TMeasureWindowHooks hooks);
void ClearMeasureWindowHooks();

void ShowACWindowForSequence(const TSequenceCmd& cmd);
void ShowDCWindowForSequence(const TSequenceCmd& cmd);
void ReleaseACWindowStart();
void ReleaseDCWindowStart();
