#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"
#include "seqcmd/step_checks.h"

// What every editor dialog shares: the tab pages, the control that has the focus, the range check of
// one edit field, the number lists and the modal run. UI thread only.

// An editor window: its pages (Items = page captions, ItemIndex = the page in front) and the name of
// the control that has the focus.
class TEditorWindow : public TWindow {
 public:
  using TWindow::TWindow;
  TControl Pages;
  std::string Focused;
};

// A number as the edit fields read it: strict decimal text with blanks around it ignored; "nan", "inf"
// and anything else that is not a finite number is refused.
bool ReadFieldNumber(const std::string& text, double& value);
// The DC excitation figures (peak acceleration, largest moment) as the sequence editors show them, from the
// amplitude and frequency texts, the moment judged at `gain`: both texts blank while either text is no
// number.
void ShowDCExcitationFigures(const std::string& amplitude, const std::string& frequency, double gain,
                             std::string& maxAccel, std::string& maxMoment);

// Range check of one edit field. The text must be a number within min..max. Otherwise the field shows
// 0 (not a number), the minimum or the maximum, `fmt` formatted with (min, max) appears as a Warning
// with an OK button, the field's page comes to the front and the field gets the focus; false.
bool CheckFieldRange(TEditorWindow& w, TControl& field, std::string_view name, int page, std::string_view fmt,
                     double min, double max, double& value);
// The same with one of the limits the editors share with the running steps.
bool CheckFieldRange(TEditorWindow& w, TControl& field, std::string_view name, int page,
                     const TFieldLimit& limit, double& value);
// The pages of the AC and DC step editors as the range checks name them.
enum TStepEditorPage { kPageSettings = 1, kPageExcitation = 2, kPageCentering = 3 };

// The items of an amplitude or frequency list: commas and blanks separate, empty items are skipped.
std::vector<std::string> SplitNumberList(std::string_view text);

// A list text as the editors show it: the values in the general form joined by ",".
std::string ListText(const std::vector<double>& values);

// Runs an editor modally through the responder (dialog name = the window's name, choices OK and
// Cancel). OK runs `ok`: when it refuses (a check failed) the dialog stays open and the responder is
// asked again; Cancel closes it. A headless dialog has no operator to correct the value, so after
// kMaxModalTries refused OKs it counts as cancelled. True when it closed with OK.
inline constexpr int kMaxModalTries = 64;
bool RunModalEditor(TWindow& w, const std::function<bool()>& ok);

// A file-open dialog. Without a front end nobody chooses a file: the chooser installed here (tests,
// bench host) answers; without one the dialog is cancelled.
struct TFileDialog {
  std::string Title, Filter, InitialPath;
  bool MustExist = false;
};
using TFileChooser = std::function<bool(const TFileDialog& dialog, std::string& chosen)>;
void SetFileChooser(TFileChooser chooser);
bool ChooseFile(const TFileDialog& dialog, std::string& chosen);
