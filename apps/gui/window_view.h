#pragma once
// A view of one of the option's headless windows, drawn from its control list alone (orvx_WindowList):
// an edit becomes a line edit, a check a check box, a combo a combo box, a button a push button, a
// label a label and a text a read-only plain-text box that follows its end while scrolled there. What the
// operator does goes back through the window's own handlers by caption (orvx_WindowSet / orvx_WindowPress);
// the view refreshes itself from the window on a timer. Windows added to the option later show without code
// here.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QWidget>

class QFormLayout;
class QGridLayout;
class QLabel;
class QTimer;
class TBenchHost;

struct TListedControl {
  std::string Kind, Caption, Value;
  bool Enabled = true, Visible = true;
  std::vector<std::string> Items;
};

struct TListedWindow {
  std::string Caption;
  bool Shown = false;
  std::vector<TListedControl> Controls;
};

// Reads orvx_WindowList's text for one window; false when it is not a window's description.
bool ParseWindowList(const std::string& text, TListedWindow& window);

// Calls one of the option's text-answering functions with a buffer that fits its answer.
std::string AbiText(const std::function<int32_t(char*, int32_t, int32_t*)>& call, int32_t* status = nullptr);

class TWindowView : public QWidget {
 public:
  // name: a name orvx_WindowOpen takes, or "." for the current window (an open editor).
  // keepOpen: a view that stays when its window is not there (the main window before install and
  // after uninstall); it waits for the window instead of ending.
  TWindowView(TBenchHost& host, std::string name, QWidget* parent = nullptr, bool keepOpen = false);

  const std::string& Name() const { return Name_; }
  // Reads the window again and updates the widgets; false when the window is not there now.
  bool Refresh();
  // What the window answered last (a refusal, or an editor's "Value=N").
  QString LastAnswer() const;
  // Runs when the window goes away: the option hid it, or an editor ended (value 0 OK, 1 cancelled).
  std::function<void(int value)> Ended;
  // Runs after the operator set a control or pressed a button of the window.
  std::function<void()> Acted;
  // The widget drawn for a control, found by its caption (tests, screenshots).
  QWidget* ControlWidget(const std::string& caption) const;
  // Ends an editor view as its Cancel would (the view is being closed).
  void CancelEditor();
  // A view that stays when its window is not there (the main window before install and after
  // uninstall): it waits for the window instead of ending.
  bool KeepOpen = false;

 private:
  bool MakeCurrent();
  void Set(const std::string& caption, const std::string& value);
  void Press(const std::string& caption);
  void Rebuild(const TListedWindow& w);
  void Update(const TListedWindow& w);
  void Answered(int32_t status, const std::string& text);

  TBenchHost& Host_;
  std::string Name_;
  bool KeepOpen_ = false;
  TListedWindow Last_;
  bool Ended_ = false;
  QWidget* Body_ = nullptr;
  QLabel* Answer_ = nullptr;
  QTimer* Timer_ = nullptr;
  std::map<std::string, QWidget*> Widgets_;
};
