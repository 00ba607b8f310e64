/*
 * Qt front end of the bench host. TMainFrame shows the option's main window as a TWindowView,
 * together with a list of the option's other windows, a command line, and a docked log with two
 * tabs. Two timers drive it: every 20 ms a pump checks for a stop signal and runs the option's
 * messages, and every 500 ms Tick refreshes the status, the menus, the window list and the log
 * tail. The option's message boxes, dialogs and file choosers become Qt dialogs, and while any of
 * them is open gInDialog pauses the pump and Tick's reads. RunGui installs TTeeBuf so that host
 * output also reaches the Host tab, and RunGuiScreenshots drives the same frame without an event
 * loop.
 */
#include "gui_app.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>

#include "bench_host.h"
#include "gui_entry.h"
#include "plot_view.h"
#include "reprocess_dialog.h"
#include "window_view.h"

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// While the option waits for an answer to one of its message boxes, its messages are not pumped and
// the views are not read: the option is in the middle of a call, as on its own platform.
int gInDialog = 0;

// Counts nesting, so a dialog opened from inside another dialog keeps pumping paused until the
// outermost one closes.
struct TDialogScope {
  TDialogScope() { ++gInDialog; }
  ~TDialogScope() { --gInDialog; }
};

// kind 0..3 picks warning, critical, information or question, and any other kind shows no icon.
// buttons 1 gives OK/Cancel, 4 gives Yes/No, and anything else gives OK. OK returns 1, Yes returns
// 6 and No returns 7; closing the box otherwise returns 7 for Yes/No, 2 for OK/Cancel and 1 for
// OK.
int32_t AskMessage(QWidget* parent, const char* text, int32_t kind, int32_t buttons) {
  const TDialogScope scope;
  QMessageBox box(parent);
  box.setText(QString::fromUtf8(text));
  const QMessageBox::Icon icons[] = {QMessageBox::Warning, QMessageBox::Critical, QMessageBox::Information,
                                     QMessageBox::Question};
  box.setIcon(kind >= 0 && kind < 4 ? icons[kind] : QMessageBox::NoIcon);
  box.setWindowTitle(QString::fromUtf8(kind == 1 ? "Error" : (kind == 0 ? "Warning" : "Message")));
  if (buttons == 1) {
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
  } else if (buttons == 4) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  const int r = box.exec();
  switch (r) {
    case QMessageBox::Ok:
      return 1;
    case QMessageBox::Yes:
      return 6;
    case QMessageBox::No:
      return 7;
    default:
      return buttons == 4 ? 7 : (buttons == 1 ? 2 : 1);
  }
}

// A modal dialog of the option: its choices ("<result> <caption>" a line) as buttons; closing it
// answers 2.
int32_t AskDialog(QWidget* parent, const char* dialog, const char* text) {
  const TDialogScope scope;
  QDialog box(parent);
  box.setWindowTitle(QString::fromUtf8(dialog));
  auto* layout = new QVBoxLayout(&box);
  layout->addWidget(new QLabel(QString::fromUtf8(dialog), &box));
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    int result = 0;
    // Lines that do not start with a number are skipped. "3 Retry" gives a button captioned
    // "Retry" that ends the dialog with 3.
    if (!(l >> result)) continue;
    std::string caption;
    std::getline(l >> std::ws, caption);
    auto* b = new QPushButton(Q(caption), &box);
    QObject::connect(b, &QPushButton::clicked, &box, [&box, result] { box.done(result); });
    row->addWidget(b);
  }
  const int r = box.exec();
  return r == QDialog::Rejected ? 2 : r;
}

// The option's file filter ("description|patterns|description|patterns", patterns split by ';') as a
// file dialog's name filters.
QString NameFilters(const std::string& filter) {
  QStringList parts = Q(filter).split('|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString patterns = parts[i + 1].split(';', Qt::SkipEmptyParts).join(' ');
    out << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + patterns + ")");
  }
  return out.join(";;");
}

// The option's file dialog (a Browse button): an existing file to open when mustExist is 1, else a file
// to write to, which may be new (an existing one is taken without asking: it is appended to or
// replaced as the option decides). Runs inside the option's call, so the option is not pumped.
int32_t ChooseFileForOption(void* ctx, const char* title, const char* filter, const char* initialPath,
                            int32_t mustExist, char* chosen, int32_t capacity) {
  // A missing or empty buffer answers 0 at once, without showing a dialog.
  if (chosen == nullptr || capacity <= 0) return 0;
  const TDialogScope scope;
  // A modal dialog that is already open is preferred as the parent so that the chooser stays above
  // it; otherwise ctx is used, which the frame registers as itself.
  QWidget* parent = QApplication::activeModalWidget();
  QFileDialog dialog(parent != nullptr ? parent : static_cast<QWidget*>(ctx), QString::fromUtf8(title),
                     QString::fromUtf8(initialPath), NameFilters(filter != nullptr ? filter : ""));
  if (mustExist != 0) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // A name typed without an ending takes the filter's first one ("*.dat").
    const QString first = NameFilters(filter != nullptr ? filter : "").section(";;", 0, 0);
    const qsizetype dot = first.indexOf("(*.");
    // For "Data (*.dat)" the text after "(*." is "dat)", and cutting it at the first space or ')'
    // leaves the suffix "dat".
    if (dot >= 0) dialog.setDefaultSuffix(first.mid(dot + 3).section(QRegularExpression("[ )]"), 0, 0));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 0;
  const QByteArray path = dialog.selectedFiles().constFirst().toUtf8();
  // 0 is returned when the path and its terminating 0 would not fit in `capacity`, so the buffer
  // is written only when the whole path fits.
  if (path.isEmpty() || path.size() >= capacity) return 0;
  std::memcpy(chosen, path.constData(), static_cast<size_t>(path.size()));
  chosen[path.size()] = '\0';
  return 1;
}

// What the host prints goes to its standard output as always and to the front end's host log.
class TTeeBuf : public std::streambuf {
 public:
  explicit TTeeBuf(std::streambuf* out) : Out_(out) {}
  QString Take() {
    QString s = QString::fromUtf8(Pending_.data(), static_cast<qsizetype>(Pending_.size()));
    Pending_.clear();
    return s;
  }

 protected:
  int overflow(int c) override {
    // EOF is not data: it is reported as success and neither side gets a byte.
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    Pending_ += static_cast<char>(c);
    return Out_->sputc(static_cast<char>(c));
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    Pending_.append(s, static_cast<size_t>(n));
    return Out_->sputn(s, n);
  }
  int sync() override { return Out_->pubsync(); }

 private:
  std::streambuf* Out_;
  std::string Pending_;
};

// Points at RunGui's tee only while RunGui runs; Tick takes its text only when it is set.
TTeeBuf* gTee = nullptr;

// Returns what follows "key " on the first line that starts with it, or "" when no line does:
// "status Ready" with key "status" gives "Ready".
std::string InfoLine(const std::string& info, const std::string& key) {
  std::istringstream in(info);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

}  // namespace

// Builds the layout, wires the buttons to the host, starts the pump and Tick timers, registers the
// file chooser and does a first Tick. The chooser gets this frame as its context, which is why the
// destructor removes it.
TMainFrame::TMainFrame(TBenchHost& host) : Host_(host) {
  setWindowTitle("ORVX II");
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  Status_ = new QLabel(central);
  Status_->setObjectName("status line");
  Status_->setFrameShape(QFrame::Panel);
  Status_->setFrameShadow(QFrame::Sunken);
  Status_->setMinimumHeight(28);
  layout->addWidget(Status_);
  DataFile_ = new QLabel(central);
  layout->addWidget(DataFile_);

  auto* split = new QSplitter(Qt::Horizontal, central);
  layout->addWidget(split, 1);
  auto* mainBox = new QGroupBox("Main window", split);
  auto* mainLayout = new QVBoxLayout(mainBox);
  Main_ = new TWindowView(Host_, "main", mainBox, true);
  // The main window's buttons are how the operator opens windows: one closed earlier opens again.
  Main_->Acted = [this] {
    Dismissed_.clear();
    FollowShownWindows();
  };
  mainLayout->addWidget(Main_);

  auto* side = new QWidget(split);
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->addWidget(new QLabel("Windows (double-click to open)", side));
  Windows_ = new QListWidget(side);
  sideLayout->addWidget(Windows_, 1);
  connect(Windows_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { OpenWindow(item->text().toStdString()); });
  auto* plot = new QPushButton("Plot data...", side);
  connect(plot, &QPushButton::clicked, this, [this] { OpenPlot(); });
  sideLayout->addWidget(plot);
  auto* editRow = new QHBoxLayout;
  Classes_ = new QComboBox(side);
  auto* edit = new QPushButton("New command...", side);
  editRow->addWidget(Classes_, 1);
  editRow->addWidget(edit);
  sideLayout->addLayout(editRow);
  connect(edit, &QPushButton::clicked, this, [this] {
    const std::string kw = Classes_->currentText().toStdString();
    TClassEntry c{};
    // Nothing is logged when no class is chosen, the class is unknown or the option gives no item
    // for it.
    if (kw.empty() || !Host_.HostObject().FindClass(kw, c)) return;
    int32_t h = 0;
    if (Host_.Plugin().orvx_GetClassItem(Host_.Option(), c.HMeasure, 0, 0, &h) != ORVX_OK) return;
    const int value = EditCommand(h, c.HMeasure);
    const char* s = nullptr;
    Host_.Plugin().orvx_GetFileString(Host_.Option(), c.HMeasure, h, &s);
    AppendHostText(Q("edit " + kw + " -> Value=" + std::to_string(value) + ": " + (s ? s : "") + "\n"));
  });

  auto* commandRow = new QHBoxLayout;
  Command_ = new QLineEdit(central);
  Command_->setPlaceholderText("a bench-host verb: run ORV2AD ..., field 1000, sleep 5, locate dc ...");
  auto* run = new QPushButton("Run", central);
  auto* script = new QPushButton("Script...", central);
  auto* sequence = new QPushButton("Sequence...", central);
  commandRow->addWidget(Command_, 1);
  commandRow->addWidget(run);
  commandRow->addWidget(script);
  commandRow->addWidget(sequence);
  layout->addLayout(commandRow);
  auto runCommand = [this] {
    const std::string line = Command_->text().toStdString();
    // The line is cleared only when RunLine ran it and it succeeded, so a refused or failed line
    // stays to be edited.
    if (RunLine(line)) Command_->clear();
  };
  connect(Command_, &QLineEdit::returnPressed, this, runCommand);
  connect(run, &QPushButton::clicked, this, runCommand);
  connect(script, &QPushButton::clicked, this, [this] {
    const QString f = QFileDialog::getOpenFileName(this, "Host script");
    // Busy_ is tested after the file dialog, so a run that started in the meantime turns the click
    // away.
    if (f.isEmpty() || Busy_) return;
    std::ifstream in(f.toStdString());
    Busy_ = true;
    Host_.RunScript(in, f.toStdString());
    Busy_ = false;
  });
  connect(sequence, &QPushButton::clicked, this, [this] {
    const QString f = QFileDialog::getOpenFileName(this, "Host sequence", {}, "Sequences (*.seq);;All (*)");
    if (f.isEmpty() || Busy_) return;
    Busy_ = true;
    Host_.RunSequenceFile(f.toStdString());
    Busy_ = false;
  });
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  split->setSizes({540, 360});
  setCentralWidget(central);

  auto* logs = new QTabWidget(this);
  HostLog_ = new QPlainTextEdit(logs);
  HostLog_->setReadOnly(true);
  HostLog_->setMaximumBlockCount(5000);
  OptionLog_ = new QPlainTextEdit(logs);
  OptionLog_->setReadOnly(true);
  OptionLog_->setMaximumBlockCount(5000);
  logs->addTab(HostLog_, "Host");
  logs->addTab(OptionLog_, "Option log");
  auto* dock = new QDockWidget("Log", this);
  dock->setWidget(logs);
  addDockWidget(Qt::BottomDockWidgetArea, dock);

  // The option's timers and posted notices run on this thread's message loop, as on its own platform.
  auto* pump = new QTimer(this);
  connect(pump, &QTimer::timeout, this, [this] {
    Host_.CheckStopSignal();
    // The stop signal is checked on every turn. The option's messages are run only outside its
    // dialogs and only while an option is installed.
    if (gInDialog == 0 && Host_.Option() != nullptr) Host_.Plugin().orvx_ProcessMessages();
  });
  pump->start(20);
  auto* tick = new QTimer(this);
  connect(tick, &QTimer::timeout, this, [this] { Tick(); });
  tick->start(500);
  resize(980, 720);
  // Reprocessing needs no installation: the dialog talks to the plug-in directly.
  menuBar()->addMenu("Tools")->addAction("Reprocess Datafile...", this, [this] {
    TReprocessDialog dialog(Host_.Plugin(), this);
    dialog.exec();
  });
  // The option's Browse buttons ask the operator through real file dialogs while this window lives.
  if (Host_.Plugin().orvx_SetFileChooser != nullptr)
    Host_.Plugin().orvx_SetFileChooser(&ChooseFileForOption, this);
  Tick();
}

TMainFrame::~TMainFrame() {
  if (Host_.Plugin().orvx_SetFileChooser != nullptr) Host_.Plugin().orvx_SetFileChooser(nullptr, nullptr);
  // A view's destruction erases it from Views_ (its destroyed signal): take them out before deleting.
  const std::map<std::string, TWindowView*> views = std::move(Views_);
  Views_.clear();
  for (const auto& [name, view] : views) {
    // Clearing Ended first means deleting the view cannot call back into a view that is already
    // being destroyed.
    view->Ended = nullptr;
    delete view;
  }
}

void TMainFrame::AppendHostText(const QString& text) {
  if (text.isEmpty()) return;
  // The cursor is moved to the end before inserting, so the text lands at the end even if the
  // operator clicked in the log. Moving it again afterwards keeps the newest text in view.
  HostLog_->moveCursor(QTextCursor::End);
  HostLog_->insertPlainText(text);
  HostLog_->moveCursor(QTextCursor::End);
}

std::string TMainFrame::CurrentDataFile() const {
  int32_t status = ORVX_FAILED;
  const std::string info =
      AbiText([&](char* t, int32_t c,
                  int32_t* n) { return Host_.Plugin().orvx_MainWindowInfo(Host_.Option(), t, c, n); },
              &status);
  // The file is taken from the "datafile" line of the main window's info. A "-" there, or a failed
  // query, gives "".
  const std::string file = status == ORVX_OK ? InfoLine(info, "datafile") : "";
  return file == "-" ? "" : file;
}

// Of the two scan files in the log file's folder, returns the one written last. Files that are
// missing or unreadable are skipped through the error code, and "" is returned when there is no
// log or no file.
std::string TMainFrame::NewestScanFile() const {
  const std::string log = Host_.LogFile();
  if (log.empty()) return {};
  std::error_code ec;
  const auto folder = std::filesystem::path(log).parent_path();
  std::string newest;
  std::filesystem::file_time_type when{};
  for (const char* name : {"ScanDataDC.dat", "ScanDataAC.dat"}) {
    const auto p = folder / name;
    const auto t = std::filesystem::last_write_time(p, ec);
    if (!ec && (newest.empty() || t > when)) {
      newest = p.string();
      when = t;
    }
  }
  return newest;
}

void TMainFrame::Tick() {
  // Host output is copied into the log even while a dialog is open; only the reads from the option
  // wait.
  if (gTee != nullptr) AppendHostText(gTee->Take());
  if (gInDialog != 0 || Host_.Option() == nullptr) return;
  int32_t status = ORVX_FAILED;
  const std::string info =
      AbiText([&](char* t, int32_t c,
                  int32_t* n) { return Host_.Plugin().orvx_MainWindowInfo(Host_.Option(), t, c, n); },
              &status);
  if (status == ORVX_OK) {
    const std::string caption = InfoLine(info, "caption");
    if (!caption.empty()) setWindowTitle(Q(caption));
    Status_->setText(Q(InfoLine(info, "status")));
    const std::string colour = InfoLine(info, "status_colour");
    Status_->setStyleSheet(colour.empty() ? QString() : Q("background: " + colour));
    DataFile_->setText(Q("Data file: " + InfoLine(info, "datafile")));
  } else {
    Status_->setText("The option is not installed");
  }
  // Menus are built once, on the first Tick after the host has any.
  if (!MenusBuilt_ && !Host_.HostObject().Menus().empty()) BuildMenus();
  Main_->Refresh();
  RefreshWindowList();
  FollowShownWindows();
  ReadLogFile();
}

// Each menu entry sends its id to the option as a command and then refreshes. It also clears
// Dismissed_ so that windows the command shows will open.
void TMainFrame::BuildMenus() {
  MenusBuilt_ = true;
  QMenu* menu = menuBar()->addMenu("Option");
  for (const auto& m : Host_.HostObject().Menus()) {
    const int32_t id = m.Id;
    menu->addAction(Q(m.Caption), this, [this, id] {
      int32_t value = 0;
      Host_.Plugin().orvx_CommandMessage(Host_.Option(), id, 0, 0, &value);
      Dismissed_.clear();
      Tick();
    });
  }
  Classes_->clear();
  for (const auto& c : Host_.HostObject().Classes()) Classes_->addItem(Q(c.Keyword));
}

void TMainFrame::RefreshWindowList() {
  const std::string names = AbiText([&](char* t, int32_t c, int32_t* n) {
    return Host_.Plugin().orvx_WindowList(Host_.Option(), "", t, c, n);
  });
  QStringList list;
  std::istringstream in(names);
  std::string line;
  // Empty lines and "main" are left out, because the main window has its own view.
  while (std::getline(in, line))
    if (!line.empty() && line != "main") list << Q(line);
  QStringList now;
  for (int i = 0; i < Windows_->count(); ++i) now << Windows_->item(i)->text();
  // The list is rebuilt only when the names change, so an unchanged list keeps its items and
  // selection.
  if (now != list) {
    Windows_->clear();
    Windows_->addItems(list);
  }
}

// A window the option showed (a button of its main window, a menu entry, a script) gets its view.
void TMainFrame::FollowShownWindows() {
  for (int i = 0; i < Windows_->count(); ++i) {
    const std::string name = Windows_->item(i)->text().toStdString();
    int32_t status = ORVX_FAILED;
    const std::string text = AbiText(
        [&](char* t, int32_t c, int32_t* n) {
          return Host_.Plugin().orvx_WindowList(Host_.Option(), name.c_str(), t, c, n);
        },
        &status);
    TListedWindow w;
    const bool shown = status == ORVX_OK && ParseWindowList(text, w) && w.Shown;
    if (!shown) {
      // Once the option hides a window, it is no longer treated as dismissed, so its next showing
      // opens a view again.
      Dismissed_.erase(name);
      continue;
    }
    if (Views_.count(name) == 0 && Dismissed_.count(name) == 0) {
      auto* view = new TWindowView(Host_, name);
      view->setWindowFlag(Qt::Window);
      view->setAttribute(Qt::WA_DeleteOnClose);
      Views_[name] = view;
      // Ended closes the view, and WA_DeleteOnClose then deletes it. Its destroyed signal removes
      // it from Views_ and marks it dismissed.
      view->Ended = [view](int) { view->close(); };
      connect(view, &QObject::destroyed, this, [this, name] {
        Views_.erase(name);
        // Closed by the operator while the option still shows it: not opened again until it is shown anew.
        Dismissed_.insert(name);
      });
      view->show();
    }
  }
}

// Follows the option's log file from the offset LogRead_. With size 120 and LogRead_ 100, 20 bytes
// are read; if the last newline is at position 14, 15 bytes are shown and LogRead_ becomes 115,
// while the rest waits for a later turn.
void TMainFrame::ReadLogFile() {
  const std::string path = Host_.LogFile();
  if (path.empty()) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  in.seekg(0, std::ios::end);
  const auto size = static_cast<uintmax_t>(in.tellg());
  // A file shorter than what was already read is taken as a new log and is read from the start.
  if (size < LogRead_) LogRead_ = 0;  // a new log file
  if (size == LogRead_) return;
  in.seekg(static_cast<std::streamoff>(LogRead_));
  std::string text(size - LogRead_, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Whole lines only; the rest is read with the next turn.
  const auto end = text.rfind('\n');
  if (end == std::string::npos) return;
  text.resize(end + 1);
  LogRead_ += text.size();
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  s.remove('\r');
  OptionLog_->moveCursor(QTextCursor::End);
  OptionLog_->insertPlainText(s);
}

TWindowView* TMainFrame::View(const std::string& name) const {
  auto it = Views_.find(name);
  return it == Views_.end() ? nullptr : it->second;
}

// Asks the option to open the window, then lets FollowShownWindows create the view. If no view
// appears, the option's answer is written to the Host log and null is returned.
TWindowView* TMainFrame::OpenWindow(const std::string& name) {
  const std::string text = AbiText([&](char* t, int32_t c, int32_t* n) {
    return Host_.Plugin().orvx_WindowOpen(Host_.Option(), name.c_str(), t, c, n);
  });
  // An explicit open overrides an earlier close by the operator.
  Dismissed_.erase(name);
  FollowShownWindows();
  if (TWindowView* v = View(name)) {
    v->show();
    v->raise();
    return v;
  }
  AppendHostText(Q("window " + name + ": " + text + "\n"));
  return nullptr;
}

// Returns the editor's result, 1 unless the editor ends with another value. When the option has no
// editor window, the option's own modal edit runs instead, with its questions answered through the
// dialogs above.
int TMainFrame::EditCommand(int32_t hSeqCmd, int32_t hMeasure,
                            const std::function<void(TWindowView&)>& ready) {
  int32_t status = ORVX_FAILED;
  const std::string text = AbiText(
      [&](char* t, int32_t c, int32_t* n) {
        return Host_.Plugin().orvx_EditSeqCommandOpen(Host_.Option(), hMeasure, hSeqCmd, t, c, n);
      },
      &status);
  if (status != ORVX_OK) {
    if (text != "no editor") {
      AppendHostText(Q("edit: " + text + "\n"));
      return 1;
    }
    // No editor window for the class: the host's own modal call, answered through the dialogs.
    int32_t value = 1;
    Host_.Plugin().orvx_EditSeqCommand(Host_.Option(), hMeasure, hSeqCmd, &value);
    return value;
  }
  QDialog dialog(this);
  auto* layout = new QVBoxLayout(&dialog);
  auto* view = new TWindowView(Host_, ".", &dialog);
  layout->addWidget(view);
  dialog.setWindowTitle(view->windowTitle());
  int result = 1;
  view->Ended = [&](int value) {
    result = value;
    // An editor that ends with 0 accepts the dialog; any other value rejects it. Either way the
    // value is what EditCommand returns.
    dialog.done(value == 0 ? QDialog::Accepted : QDialog::Rejected);
  };
  // The zero-delay timer runs `ready` once the dialog's own event loop is running, with the editor
  // already shown.
  if (ready) QTimer::singleShot(0, &dialog, [&] { ready(*view); });
  // The editor is cancelled whenever the dialog was not accepted, including when the operator
  // closed it, so the option does not keep an open edit.
  if (dialog.exec() != QDialog::Accepted) view->CancelEditor();
  view->Ended = nullptr;
  return result;
}

bool TMainFrame::RunLine(const std::string& line) {
  // Host runs can process Qt events through Idle, so a second line started from the UI during a
  // run is refused here and returns false.
  if (Busy_) return false;
  Busy_ = true;
  AppendHostText(Q("> " + line + "\n"));
  const bool ok = Host_.RunLine(line, 0);
  Busy_ = false;
  Tick();
  return ok;
}

TPlotWindow* TMainFrame::OpenPlot() {
  // The plot asks for its file when it needs one: the newest scan file for a centring scan, the
  // current data file for any other kind.
  auto* plot = new TPlotWindow([this](TPlotKind kind) {
    return kind == TPlotKind::CentringScan ? NewestScanFile() : CurrentDataFile();
  });
  plot->setAttribute(Qt::WA_DeleteOnClose);
  plot->setWindowFlag(Qt::Window);
  plot->show();
  return plot;
}

int RunGui(TBenchHost& host, int argc, char** argv, const std::vector<std::string>& command) {
  // Accepts no words, "script FILE" or "run FILE"; anything else exits with 2 before Qt starts.
  if (!command.empty() && !(command.size() == 2 && (command[0] == "script" || command[0] == "run"))) {
    std::cerr << "orvx-host --gui: takes nothing, script FILE or run FILE.seq\n";
    return 2;
  }
  QApplication app(argc, argv);
  // The tee wraps cout's existing buffer, so output still reaches standard output. The old buffer
  // is put back once the frame is gone.
  TTeeBuf tee(std::cout.rdbuf());
  std::streambuf* const was = std::cout.rdbuf(&tee);
  gTee = &tee;
  int rc = 0;
  {
    TMainFrame frame(host);
    // The host's callbacks capture the frame, so they are cleared inside this block before the
    // frame is destroyed.
    host.AskMessage = [&frame](const char* text, int32_t kind, int32_t buttons) {
      return AskMessage(&frame, text, kind, buttons);
    };
    host.AskDialog = [&frame](const char* dialog, const char* text) {
      return AskDialog(&frame, dialog, text);
    };
    host.Idle = [] { QApplication::processEvents(); };
    frame.show();
    // The start-up work runs from the event loop once the window is shown. A script runs as given,
    // while no command or a sequence first installs the option and waits for it.
    QTimer::singleShot(0, &frame, [&] {
      if (command.empty()) {
        frame.RunLine("install 2");
        frame.RunLine("ready 120");
      } else if (command[0] == "script") {
        std::ifstream in(command[1]);
        if (!in) {
          std::cerr << "orvx-host: cannot open " << command[1] << "\n";
          rc = 1;
          return;
        }
        rc = host.RunScript(in, command[1]);
      } else {
        frame.RunLine("install 2");
        frame.RunLine("ready 120");
        rc = host.RunSequenceFile(command[1]);
      }
      frame.Tick();
    });
    const int exitCode = app.exec();
    // A non-zero status from the script or sequence wins over the event loop's exit code.
    if (rc == 0) rc = exitCode;
    host.Idle = nullptr;
    host.AskMessage = nullptr;
    host.AskDialog = nullptr;
  }
  gTee = nullptr;
  std::cout.rdbuf(was);
  return rc;
}

namespace {

bool Grab(QWidget& w, const std::string& path) {
  // Pending layout and paint events are processed first, so the grab shows the current state of
  // the widget.
  QApplication::processEvents();
  const bool ok = w.grab().save(Q(path), "PNG");
  std::cout << (ok ? "wrote " : "cannot write ") << path << "\n";
  return ok;
}

}  // namespace

// Takes screenshots without entering an event loop: the main window, the sweep step's editor and a
// plot of plotFile, all saved in folder. If install or ready fails it returns 1 at once; otherwise
// it returns 1 when any grab or the sweep step was missing.
int RunGuiScreenshots(TBenchHost& host, int argc, char** argv, const std::string& folder,
                      const std::string& plotFile) {
  QApplication app(argc, argv);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  TMainFrame frame(host);
  frame.resize(900, 640);
  frame.show();
  // The sweep steps and their editors are offered with this machine switch.
  frame.RunLine("registry machine SOFTWARE\\Veltrane\\ORVXII\\Configuration EnableMhMtDialogs 1");
  if (!frame.RunLine("install 2") || !frame.RunLine("ready 120")) return 1;
  frame.Tick();
  bool ok = Grab(frame, folder + "/main-window.png");
  TClassEntry c{};
  int32_t h = 0;
  if (!host.HostObject().FindClass("ORV2MH", c) ||
      host.Plugin().orvx_GetClassItem(host.Option(), c.HMeasure, 0, 0, &h) != ORVX_OK) {
    std::cerr << "orvx-host: no moment-versus-field sweep step to show\n";
    ok = false;
  } else {
    // The callback grabs the editor's dialog and then cancels the editor, which ends the dialog's
    // exec so that EditCommand returns.
    frame.EditCommand(h, c.HMeasure, [&](TWindowView& view) {
      QWidget* dialog = view.window();
      dialog->resize(dialog->sizeHint());
      ok = Grab(*dialog, folder + "/sweep-editor.png") && ok;
      view.CancelEditor();
    });
  }
  TPlotWindow* plot = frame.OpenPlot();
  plot->SetKind(TPlotKind::MomentField);
  plot->SetFile(plotFile);
  plot->resize(760, 560);
  ok = Grab(*plot, folder + "/mh-plot.png") && ok;
  plot->close();
  frame.RunLine("uninstall");
  return ok ? 0 : 1;
}
