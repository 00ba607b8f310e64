#pragma once
#include <string>

#include "seqcmd/dc_measure_cmd.h"
#include "ui/editors/data_items_dialog.h"
#include "ui/editors/editor_support.h"
#include "ui/editors/map_data_dialog.h"
#include "ui/editors/spacing_dialog.h"
#include "ui/editors/sweep_preview.h"

// What the moment-versus-field and moment-versus-temperature editors share: the acquisition, count and
// settle choices, the excitation, centring and AC pages, the live preview, and the OK checks that are
// the same in both (the excitation, the centring intervals, the wait and repetitions, the duration
// confirmation and the AC lists). Pages "Sweep", "Excitation", "AC". UI thread only.
class TSweepEditorBase : public TEditorWindow {
 public:
  enum { kPageSweep = 1, kPageExcitation = 2, kPageAc = 3 };

  // Choices (Items, ItemIndex), check boxes (Checked) and edit fields (Text).
  TControl Acquisition;     // "Continuous Measuring", "Uniform Spacing in ..." (MeasureType 0..5)
  TControl Control;         // "Sweep", then the settle modes
  TControl RequireSweep;    // "Require Sweep Mode For Continuous Acquisition"
  TControl Approach;        // "Linear", "No O'Shoot", "Oscillate"
  TControl Low, Mid, High;  // field: minimum, starting, maximum; temperature: start, (hidden), end
  TControl SweepRate, CountChoice, Count, Increment, Keep, AveragingTime, Repetitions, WaitTime;
  TControl PeakAmplitude, Frequency, MaxAccel, MaxMoment, Ranging, RangeList;
  TControl Centering, DeltaTime, DeltaField, DeltaTemperature;
  TControl MeasureDc, MeasureAc;
  TControl AmplitudeList, FrequencyList, Order, AcAveraging, AcTime, AcCycles, AcRanging, AcRangeList;
  TControl AcMeasureMethod, AutoNulling;
  TControl PreviewTitle, LinesLabel, TimeLabel, FirstPoint;
  TControl PreviewList;  // text control "Point List": PreviewShowText's lines, filled when listed

  TfrmItemSpacing frmSpacingAmp{"Amplitude Spacing"}, frmSpacingFreq{"Frequency Spacing"};

  // The preview as last refreshed, and the first point the list shows (1-based).
  TSweepPreview Preview;
  int32_t PreviewTop = 1;
  static constexpr int32_t kPreviewRows = 40;
  double ElapsedTime = 0;  // days, from the last preview

  // Reads the window into its own command and recomputes the preview.
  virtual void RefreshPreview() = 0;
  // The preview block: its title, "Lines = ...", "Time = ..." and the points from PreviewTop (or the
  // error text), one a line. The text control "Point List" shows it.
  std::string PreviewShowText() const;
  // The acquisition choice's enabling rules (see the .cpp), then the excitation figures and the preview.
  void Changed();
  void RestoreDefaults();
  bool GenerateAmplitudeList();
  bool GenerateFrequencyList();
  void Cancel() { Hide(); }

 protected:
  TSweepEditorBase(std::string name, std::string caption, TfrmZNTA& items, TfrmMapData& map, bool field);

  // Registration of the shared controls, in the order each page shows them: the acquisition first,
  // the sweep's own range, then everything from the rate (in `rateUnit`) to the preview.
  void AddAcquisitionControls();
  void AddRateToPreviewControls(const std::string& rateUnit);

  // The controls from a command (everything but the sweep's own range and picks).
  void LoadShared(const TDCMeasureCmd& c, double sweepRate, double count, double increment,
                  double countChecked, double approach, double waitTime, double repetitions,
                  double keepIndex);
  TSweepTexts Texts() const;

  // OK, steps shared by both windows. Each answers false after showing its message.
  bool CheckExcitation(TDCMeasureCmd& c);                           // data flags, map, 2, 3, 4
  bool CheckWaitAndRepetitions(double& wait, double& repetitions);  // 8
  bool ConfirmDuration(double days);                                // 9
  bool CheckAc(TDCMeasureCmd& c);                                   // 10, 11
  // A whole count in 1..1000 (a count that is not whole only warns) and, for the increment, a value
  // that gives at most 1000 points over `span`.
  bool CheckCountOrIncrement(double span, double minIncrement, double maxIncrement, double& count,
                             double& increment);
  void UpdateExcitation();
  // What only one of the windows has (the field window's end mode).
  virtual void RestoreOwnDefaults() {}
  void RefreshControls() override;

  bool Field_;
  TfrmZNTA& Items_;
  TfrmMapData& Map_;

 private:
  void AddCountControls(const std::string& unit);
  void AddSettleControls();
  void AddExcitationControls();
  void AddAcControls();
  void AddPreviewControls();
  bool CheckList(const TControl& list, bool amplitude, std::vector<double>& out);
  TControl Defaults_, DataItems_, SelectMap_, GenerateAmplitudes_, GenerateFrequencies_;
};
