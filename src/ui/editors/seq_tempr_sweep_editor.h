#pragma once
#include "seqcmd/hysteresis_tempr_cmd.h"
#include "ui/editors/sweep_editor_base.h"

// The moment-versus-temperature step's editor: the field editor's pages with a start and an end
// temperature in place of the loop, a sweep or a settle at each temperature, and no end mode.
class TfrmMvsTemp : public TSweepEditorBase {
 public:
  TfrmMvsTemp(TfrmZNTA& items, TfrmMapData& map);

  THysteresisTemprCmd* SeqCmd = nullptr;
  THysteresisTemprCmd MeasureCommand;
  double TempStart = 0, TempEnd = 0;
  std::string mapFile;

  // Copies the step into MeasureCommand, asks the platform for its temperature limits and shows it.
  void Load(THysteresisTemprCmd* cmd);
  bool Ok();
  void RefreshPreview() override;
};
