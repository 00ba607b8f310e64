#pragma once
// The front end's main window: the option's main window drawn from its controls with its status line,
// a list of every window the option can open, the option's menu entries, a command line for the bench
// host's verbs, sequence commands and their editors, plots, and the logs.
#include <functional>
#include <map>
#include <set>
#include <string>

#include <QMainWindow>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class TBenchHost;
class TPlotWindow;
class TWindowView;

class TMainFrame : public QMainWindow {
 public:
  explicit TMainFrame(TBenchHost& host);
  ~TMainFrame() override;

  // Opens the named window as its menu entry would and shows its view; null when it did not open.
  TWindowView* OpenWindow(const std::string& name);
  // The open view of a window, or null.
  TWindowView* View(const std::string& name) const;
  // Opens the command's editor and runs its view modally: 0 when ended with OK, 1 otherwise. `ready`
  // runs once the view is up (tests drive the widgets there).
  int EditCommand(int32_t hSeqCmd, int32_t hMeasure, const std::function<void(TWindowView&)>& ready = {});
  // One bench-host verb line, as a script line; its output goes to the host log.
  bool RunLine(const std::string& line);
  TPlotWindow* OpenPlot();
  TWindowView* MainView() const { return Main_; }
  QLabel* StatusLine() const { return Status_; }
  // The data file the option writes to now ("" for none), from its main window.
  std::string CurrentDataFile() const;
  // Reads the option's state once: status line, window list, views the option opened, logs.
  void Tick();
  // Host output to show in the host log (the front end's copy of what the host prints).
  void AppendHostText(const QString& text);
  bool Busy() const { return Busy_; }

 private:
  void BuildMenus();
  void RefreshWindowList();
  void FollowShownWindows();
  void ReadLogFile();
  std::string NewestScanFile() const;

  TBenchHost& Host_;
  TWindowView* Main_ = nullptr;
  QLabel* Status_ = nullptr;
  QLabel* DataFile_ = nullptr;
  QListWidget* Windows_ = nullptr;
  QLineEdit* Command_ = nullptr;
  QComboBox* Classes_ = nullptr;
  QPlainTextEdit* HostLog_ = nullptr;
  QPlainTextEdit* OptionLog_ = nullptr;
  std::map<std::string, TWindowView*> Views_;
  std::set<std::string> Dismissed_;  // closed by the operator while the option still shows them
  uintmax_t LogRead_ = 0;
  bool Busy_ = false;
  bool MenusBuilt_ = false;
};
