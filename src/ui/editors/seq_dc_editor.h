#pragma once
#include "seqcmd/dc_measure_cmd.h"
#include "ui/editors/data_items_dialog.h"
#include "ui/editors/editor_support.h"
#include "ui/editors/map_data_dialog.h"

// The DC measurement step's editor. Pages "Settings", "Excitation", "Centering"; limits of the motor's
// oscillation. The shared data-items and mapped-data dialogs are borrowed.
class TfrmSeqMeasure : public TEditorWindow {
 public:
  TfrmSeqMeasure(TfrmZNTA& items, TfrmMapData& map);

  TDCMeasureCmd* SeqCmd = nullptr;

  TControl MeasureMode;  // "Continuous Measuring", "Multiple Measurements"
  TControl Repetitions;
  TControl Action;  // "Start/Reconfigure", "Stop"
  TControl PeakAmplitude, Frequency, AveragingTime;
  TControl MaxAccel, MaxMoment;  // read-only excitation figures
  TControl Ranging;              // "Range (mV)", "Autorange"
  TControl RangeList;
  TControl Centering;  // "Do Touchdown Centering at Intervals", "No Automatic Centering"
  TControl DeltaTime, DeltaField, DeltaTemperature;

  void Load(TDCMeasureCmd* cmd);
  bool Ok();
  void Cancel() { Hide(); }
  // The excitation figures from the amplitude, frequency and range shown.
  void UpdateExcitation();
  // "Max. Accel." changed: the amplitude that gives this acceleration at the frequency shown.
  void AccelerationChanged();
  void SelectDataMap();
  void SelectDataItems() { Items_.Show(); }

 private:
  TfrmZNTA& Items_;
  TfrmMapData& Map_;
  TControl DataItems_, SelectMap_;
};
