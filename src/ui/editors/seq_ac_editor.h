#pragma once
#include <memory>

#include "seqcmd/ac_measure_cmd.h"
#include "ui/editors/data_items_dialog.h"
#include "ui/editors/editor_support.h"
#include "ui/editors/map_data_dialog.h"
#include "ui/editors/spacing_dialog.h"
#include "ui/editors/tree_view_dialog.h"

// The AC measurement step's editor. Pages "Settings", "Excitation", "Centering". The shared data-items,
// mapped-data and expanded-loop dialogs are borrowed; the two list generators are its own.
class TfrmSeqAC : public TEditorWindow {
 public:
  TfrmSeqAC(TfrmZNTA& items, TfrmMapData& map, TfrmTreeView& tree);

  TACMeasureCmd* SeqCmd = nullptr;

  // Choices (Items, ItemIndex) and edit fields (Text).
  TControl MeasureMode;  // "Continuous Measuring", "Multiple Measurements"
  TControl Repetitions;
  TControl Action;  // "Start/Reconfigure", "Stop"
  TControl AmplitudeList, FrequencyList;
  TControl Time, Cycles;
  TControl Averaging;  // "Time (secs)", "Cycles", "Longer of time or cycles / frequency"
  TControl Ranging;    // "Range (mV)", "Autorange"
  TControl RangeList;  // the ranges of gains 1, 10, 100
  TControl Order;      // "Amplitude First", "Frequency First"
  TControl MeasureMethod;
  TControl AutoNulling;  // check box ("Auto Nulling"; the NIMB variant's nulling with its target phase)
  TControl TargetPhase;
  TControl Centering;  // "Do Touchdown Centering at Intervals", "No Automatic Centering"
  TControl DeltaTime, DeltaField, DeltaTemperature;

  TfrmItemSpacing AmplitudeSpacing{"Amplitude Spacing"}, FrequencySpacing{"Frequency Spacing"};

  // Show: the controls from SeqCmd, the shared dialogs from its data items and data map.
  void Load(TACMeasureCmd* cmd);
  // OK: every check in order; SeqCmd is changed only when all pass. False leaves the dialog open.
  bool Ok();
  void Cancel();
  // The list buttons; false when refused or the generator was cancelled.
  bool GenerateAmplitudeList();
  bool GenerateFrequencyList();
  void ViewSequence();
  void SelectDataMap();
  void SelectDataItems();

 private:
  bool CheckList(const TControl& list, bool amplitude, std::vector<double>& out);
  TfrmZNTA& Items_;
  TfrmMapData& Map_;
  TfrmTreeView& Tree_;
  TControl GenerateAmplitudes_, GenerateFrequencies_, ViewSequence_, DataItems_, SelectMap_;
};
