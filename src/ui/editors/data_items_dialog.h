#pragma once
#include <array>
#include <cstdint>

#include "ui/editors/editor_support.h"

// The data-items dialog ("ZNTA"): 30 boxes, box n standing for bit n-1 of a command's DataFlags. The
// platform's status, temperature, field, pressure and sample-temperature items are always recorded: their
// boxes are checked and disabled.
class TfrmZNTA : public TEditorWindow {
 public:
  TfrmZNTA();

  std::array<TControl, 30> CheckBoxList;  // CheckBox01 .. CheckBox30

  // Boxes 1..16 follow the flags; boxes 17..30 keep their state.
  void CheckboxFromDataflags(int32_t flags);
  // The bits of the checked boxes.
  int32_t DataflagsFromCheckboxes() const;
  // OK: the bits go into the DC run's working command; the dialog hides.
  void Ok();
  void Close() { Hide(); }
};
