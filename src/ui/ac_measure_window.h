#pragma once
#include <cstdint>

#include "platform/window.h"
#include "seqcmd/ac_measure_cmd.h"

// The AC measure window: edits the AC run's working command, checks the operator's values, starts,
// pauses and stops the run through its request flags and shows the last point. Headless: its controls
// are registered by caption. UI thread only.
class TMeasureForm : public TWindow {
 public:
  TMeasureForm();

  TControl MultipleChoice, ContinuousChoice, Repetitions, Amplitude, Frequency, TimeChoice, Time,
      CyclesChoice, Cycles, MeasureType, MeasureTypeNote, AutorangeChoice, RangeChoice, Range, Nulling,
      TargetPhase, TouchdownChoice, NoCenteringChoice, DeltaTime, DeltaField, DeltaTemperature, LockedNote;
  TControl StartButton, PauseButton;
  TControl ResultTemperature, ResultField, ResultMoment, ResultPhase, ResultStdDev, MomentUnitsLabel;

  void StartClick();
  void PauseClick();
  // 0 the operator's Stop, 2 a stop without a stop request, other values a stop the option asks for.
  void StopMeasure(int32_t mode);
  // Shows a command's values (a stop command only gives the buttons back).
  void UpdateDialog(const TACMeasureCmd& cmd);
  // A sequence step's run: shown, loaded, locked, its Start button reading "Stop".
  void ShowForSequence(const TACMeasureCmd& cmd);
  void ReleaseStart();
  void DisableDialog(int32_t buttons);
  void ReenableDialog();

  void HandleMessage(uint32_t msg, const TMessageData& data) override;

 protected:
  void OnShow() override;

 private:
  bool StartAC();
  void ShowResults();
  void ShowRunningSetup();
  void ResetButtons();
  void FrequencyChanged();
  void TimeChanged();
  void CyclesChanged();
  void Choose(TControl& on, TControl& off);

  double LastStartClick_ = -1;  // CAN clock seconds of the last Start click
  bool internalUpdate = false;
};

// The window while the option is installed (null otherwise).
TMeasureForm* ACMeasureWindow();
void CreateACMeasureWindow();
void DestroyACMeasureWindow();
