#pragma once
#include "platform/window.h"

// The advanced locate window: where the main window shows the centre a locate found and the
// re-centring deltas of the last locate request. Its operations belong to the locate windows, which
// this version does not have: the values are labels and the automatic touchdown choice is shown
// disabled (nothing here acts on it).
class TfrmAdvLocate : public TWindow {
 public:
  TfrmAdvLocate();

  TControl Location;          // the centre, mm, 3 decimals
  TControl DeltaTime;         // 2 decimals
  TControl DeltaTemperature;  // 0 decimals
  TControl DeltaField;        // 0 decimals
  TControl AutoTouchdown;     // "Enable" / "Disable"
};

// The option's one advanced locate window. UI thread.
TfrmAdvLocate& frmAdvLocate();
