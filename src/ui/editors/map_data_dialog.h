#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "ui/editors/editor_support.h"

// The mapped-data dialog: which of the 16 channels of a data map go into the data rows. It works on the
// interactive map (slot 0) or the sequence map (slot 1).
class TfrmMapData : public TEditorWindow {
 public:
  TfrmMapData();

  std::array<TControl, 16> CheckBoxList;
  std::string mapFileSelected;
  bool IsInteractive = false;
  int32_t QMapFlags = 0;

  int32_t Slot() const { return IsInteractive ? 0 : 1; }
  // Show: boxes from the slot's channel flags, the slot's map loaded and its channel names shown.
  void Load();
  // Opens the dialog on the sequence map (a sequence editor's "Select..."), saying first when the settings'
  // global map overrides it.
  void OpenForSequence();
  // Stores flags and file in the slot and checks the boxes of the set bits.
  void CheckboxFromQmapflags(int32_t flags, const std::string& file);
  void SelectAll();
  void UnselectAll();
  // OK: the slot's channel flags := the checked boxes; hide.
  void Ok();
  void Close() { Hide(); }
  // "Select Map File": the chosen file becomes the slot's map and is loaded; false when none was chosen.
  bool SelectMapFile();

 private:
  void RefreshCaptions(bool load);
};
