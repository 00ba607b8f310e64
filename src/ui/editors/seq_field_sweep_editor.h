#pragma once
#include "seqcmd/hysteresis_field_cmd.h"
#include "ui/editors/sweep_editor_base.h"

// The moment-versus-field step's editor. It edits its own copy of the command (MeasureCommand) and
// writes it back into the step only when OK's checks all pass.
//
// The sweep runs between positions 1..8 of the loop (see THysteresisFieldCmd). Without a pointer to drag
// over a drawing of the loop, Pick(start, end) chooses them: it is what a press at `start` followed by a
// drag to `end` would choose. The "Sweep Start Position" and "Sweep End Position" edits pick by caption.
class TfrmMvsField : public TSweepEditorBase {
 public:
  TfrmMvsField(TfrmZNTA& items, TfrmMapData& map);

  THysteresisFieldCmd* SeqCmd = nullptr;
  THysteresisFieldCmd MeasureCommand;
  int32_t PickStart = 1, PickMid = 6, PickEnd = 6;
  double QuadHmin = 0, QuadHmax = 0, QuadHo = 0;
  std::string mapFile;

  TControl EndMode;  // "Persistent", "Driven"
  TControl StartPosition, EndPosition;

  // Copies the step into MeasureCommand, asks the platform for its field limits and shows the window.
  void Load(THysteresisFieldCmd* cmd);
  bool Ok();
  // Positions outside 1..8 are brought into it.
  void Pick(int32_t start, int32_t end);
  void RefreshPreview() override;

 protected:
  void RestoreOwnDefaults() override { EndMode.ItemIndex = 0; }
};
