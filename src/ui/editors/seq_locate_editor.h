#pragma once
#include "seqcmd/locate_cmd.h"
#include "ui/editors/editor_support.h"

// The sequence locate step's editor: the locate method and the amplitude, frequency and location the
// method needs.
class TfrmSeqLocate : public TEditorWindow {
 public:
  TfrmSeqLocate();

  TLocateCmd* SeqCmd = nullptr;
  TControl Method;  // "Touchdown", "AC Scan", "DC Scan", "Specify Center", "Move Sample", "Home"
  TControl Amplitude, Frequency, Location;

  void Load(TLocateCmd* cmd);
  bool Ok();
  void Cancel() { Hide(); }
};

// The touchdown step's editor: nothing to set, OK makes the command a plain touchdown.
class TfrmSeqTouchdown : public TEditorWindow {
 public:
  TfrmSeqTouchdown();

  TLocateCmd* SeqCmd = nullptr;
  TControl Prompt;

  void Load(TLocateCmd* cmd);
  bool Ok();
  void Cancel() { Hide(); }
};
