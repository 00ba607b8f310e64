/*
 * Builds the data-items dialog's 30 check boxes from a caption table and converts between their
 * checked states and a DataFlags bit mask, box n being bit n-1. Five boxes are forced on and
 * disabled at construction, and loading flags keeps them on. OK writes the mask into the DC run's
 * working command and hides the dialog.
 */
#include "ui/editors/data_items_dialog.h"

#include "measure/run_commands.h"
#include "seqcmd/dc_measure_cmd.h"

namespace {
constexpr const char* kCaptions[30] = {"General Status",
                                       "Temperature",
                                       "Magnetic Field",
                                       "ZNTA Position",
                                       "Brg Ch-1 Resistance",
                                       "Brg Ch-1 Excitation",
                                       "Brg Ch-2 Resistance",
                                       "Brg Ch-2 Excitation",
                                       "Brg Ch-3 Resistance",
                                       "Brg Ch-3 Excitation",
                                       "Brg Ch-4 Resistance",
                                       "Brg Ch-4 Excitation",
                                       "Sig Ch-1 Input Voltage",
                                       "Sig Ch-2 Input Voltage",
                                       "Digital Inputs",
                                       "Dr Ch-1 Current",
                                       "Dr Ch-1 Power",
                                       "Dr Ch-2 Current",
                                       "Dr Ch-2 Power",
                                       "ZNTA Pressure",
                                       "Map 20",
                                       "Map 21",
                                       "Map 22",
                                       "Map 23",
                                       "Map 24",
                                       "Sample (K)",
                                       "Map 26",
                                       "Map 27",
                                       "Map 28",
                                       "Map 29"};
// These are box numbers counted from 1, so box 20 is bit 19 and box 26 is bit 25.
constexpr bool AlwaysOn(int n) {
  return n == 1 || n == 2 || n == 3 || n == 20 || n == 26;
}
}  // namespace

TfrmZNTA::TfrmZNTA() : TEditorWindow("ZNTA", "ZNTA") {
  // Each box is registered under its caption, so the caption table also names the controls.
  for (int n = 1; n <= 30; ++n) {
    TControl& box = CheckBoxList[static_cast<std::size_t>(n - 1)];
    box.Text = kCaptions[n - 1];
    if (AlwaysOn(n)) {
      box.Checked = true;
      box.Enabled = false;
    }
    AddControl(box.Text, TControlKind::Check, box);
  }
}

void TfrmZNTA::CheckboxFromDataflags(int32_t flags) {
  // The always-on boxes cannot be changed by the operator, so a command without their bits must not
  // clear them: they would stay off for every later command.
  for (int n = 1; n <= 16; ++n)
    CheckBoxList[static_cast<std::size_t>(n - 1)].Checked =
        AlwaysOn(n) || ((static_cast<uint32_t>(flags) >> (n - 1)) & 1u);
}

// Reads all 30 boxes, so bits 0..29 may be set, and the highest, 1u << 29, still fits a positive
// int32_t. With only boxes 1, 2, 3, 20 and 26 checked, bits 0, 1, 2, 19 and 25 are set.
int32_t TfrmZNTA::DataflagsFromCheckboxes() const {
  uint32_t flags = 0;
  for (int n = 1; n <= 30; ++n)
    if (CheckBoxList[static_cast<std::size_t>(n - 1)].Checked) flags |= 1u << (n - 1);
  return static_cast<int32_t>(flags);
}

void TfrmZNTA::Ok() {
  // Only DataFlags changes: the rest of the working command is read back and written unchanged.
  TDCMeasureCmd cmd = DCRunCommand();
  cmd.DataFlags = DataflagsFromCheckboxes();
  SetDCRunCommand(cmd);
  Hide();
}
