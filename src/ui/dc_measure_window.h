#pragma once
#include <cstdint>

#include "platform/window.h"
#include "seqcmd/dc_measure_cmd.h"

// The DC measure window: edits the DC run's working command, checks the operator's values, starts,
// pauses and stops the run through its request flags and shows the last point. Headless: its controls
// are registered by caption. UI thread only.
class TfrmRzmMeasure : public TWindow {
 public:
  TfrmRzmMeasure();

  TControl MultipleChoice, ContinuousChoice, Repetitions, AveragingTime, PeakAmplitude, Frequency, MaxAccel,
      MaxMoment, AutorangeChoice, RangeChoice, Range, TouchdownChoice, NoCenteringChoice, DeltaTime,
      DeltaField, DeltaTemperature, LockedNote;
  TControl StartButton, PauseButton;
  TControl ResultTemperature, ResultField, ResultMoment, ResultStdDev, MomentUnitsLabel;

  void StartClick();
  void PauseClick();
  // 0 the operator's Stop, 2 a stop without a stop request, other values a stop the option asks for.
  void StopMeasure(int32_t mode);
  // Shows a command's values.
  void UpdateDialog(const TDCMeasureCmd& cmd);
  // A sequence step's run: shown, loaded, locked, its Start button pressed and reading "Stop".
  void ShowForSequence(const TDCMeasureCmd& cmd);
  void ReleaseStart();
  void DisableDialog(int32_t buttons);
  void ReenableDialog();
  // Max. Accel. and Max. Moment from the amplitude, frequency and range.
  void UpdateExcitation();

  void HandleMessage(uint32_t msg, const TMessageData& data) override;

 protected:
  void OnShow() override;

 private:
  bool StartDC();
  void ShowResults();
  void ResetButtons();
  void Choose(TControl& on, TControl& off);

  double LastStartClick_ = -1;  // CAN clock seconds of the last Start click
};

// The window while the option is installed (null otherwise).
TfrmRzmMeasure* DCMeasureWindow();
void CreateDCMeasureWindow();
void DestroyDCMeasureWindow();
