/*
 * Holds the one registered set of hooks in a function-local static and forwards each Show or
 * Release call to its hook, doing nothing when that hook is empty.
 */
#include "platform/measure_window_hooks.h"

namespace {
TMeasureWindowHooks& Hooks() {
  static TMeasureWindowHooks h;
  return h;
}
}  // namespace

void SetMeasureWindowHooks(TMeasureWindowHooks hooks) {
  Hooks() = std::move(hooks);
}

void ClearMeasureWindowHooks() {
  Hooks() = TMeasureWindowHooks();
}

void ShowACWindowForSequence(const TSequenceCmd& cmd) {
  if (Hooks().ShowAC) Hooks().ShowAC(cmd);
}

void ShowDCWindowForSequence(const TSequenceCmd& cmd) {
  if (Hooks().ShowDC) Hooks().ShowDC(cmd);
}

void ReleaseACWindowStart() {
  if (Hooks().ReleaseAC) Hooks().ReleaseAC();
}

void ReleaseDCWindowStart() {
  if (Hooks().ReleaseDC) Hooks().ReleaseDC();
}
