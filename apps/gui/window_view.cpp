/*
 * Mirrors a window that the option lays out through the plug-in. Every 400 ms Refresh asks
 * orvx_WindowList for the window as tab-separated lines, parses them into a TListedWindow and
 * either rebuilds the widgets or, when the kinds and captions of the controls are unchanged and in
 * the same order, only updates their values. Operator actions go the other way: Set and Press make
 * the window current with orvx_WindowOpen, call orvx_WindowSet or orvx_WindowPress, and pass the
 * answer to Answered, which shows a failure, ends an editor on a "Value=" answer, or refreshes at
 * once. The name "." is an editor session: it is never opened by name and gets OK and Cancel
 * buttons even when they are not listed.
 */
#include "window_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>

#include "bench_host.h"

namespace {

std::string Unescape(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash before 't' or 'n' gives a tab or a line end and before any other character gives
    // that character, so "a\\tb" reads as a, tab, b; a backslash at the very end is kept.
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char c = s[++i];
      r += c == 't' ? '\t' : (c == 'n' ? '\n' : c);
    } else {
      r += s[i];
    }
  }
  return r;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> f;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    // Fields are split on raw tabs before unescaping, so an escaped tab stays inside its field; an
    // empty line gives one empty field, and "a" followed by a tab gives "a" and "".
    f.push_back(Unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return f;
}

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// The same controls in the same order: the widgets can stay and only take the new values.
bool SameShape(const TListedWindow& a, const TListedWindow& b) {
  // Only kind and caption count: values, items and the enabled and visible flags may differ and
  // still leave the widgets in place.
  if (a.Controls.size() != b.Controls.size()) return false;
  for (size_t i = 0; i < a.Controls.size(); ++i)
    if (a.Controls[i].Kind != b.Controls[i].Kind || a.Controls[i].Caption != b.Controls[i].Caption)
      return false;
  return true;
}

// New lines for a read-only box: a box scrolled to its end stays at the end (a log follows what is
// added); one scrolled elsewhere keeps its place.
void ShowLines(QPlainTextEdit& box, const QString& text) {
  // Unchanged text returns before touching the scroll bar, so a box the operator has scrolled is
  // left alone.
  if (box.toPlainText() == text) return;
  QScrollBar* bar = box.verticalScrollBar();
  const bool atEnd = bar->value() >= bar->maximum();
  const int was = bar->value();
  box.setPlainText(text);
  bar->setValue(atEnd ? bar->maximum() : was);
}

}  // namespace

// The first line must be "window", the caption and the shown flag, or the whole text is refused.
// Each later line needs five fields, the fourth and fifth being flags that are true only as "1",
// and any further fields become the control's items; shorter lines are skipped. Empty text returns
// false.
bool ParseWindowList(const std::string& text, TListedWindow& window) {
  window = TListedWindow();
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    const std::vector<std::string> f = SplitTabs(text.substr(start, nl - start));
    start = nl + 1;
    if (first) {
      if (f.size() < 3 || f[0] != "window") return false;
      window.Caption = f[1];
      window.Shown = f[2] == "1";
      first = false;
      continue;
    }
    if (f.size() < 5) continue;
    TListedControl c{f[0], f[1], f[2], f[3] == "1", f[4] == "1", {}};
    c.Items.assign(f.begin() + 5, f.end());
    window.Controls.push_back(std::move(c));
  }
  return !first;
}

// Tries a 16 KiB buffer first; when the reported length does not fit, the call is made again with
// exactly length + 1 bytes, so an answer of 20000 bytes is read with a 20001-byte buffer. The
// status is that of the last call.
std::string AbiText(const std::function<int32_t(char*, int32_t, int32_t*)>& call, int32_t* status) {
  std::vector<char> buf(16384);
  int32_t length = 0;
  int32_t r = call(buf.data(), static_cast<int32_t>(buf.size()), &length);
  if (length >= static_cast<int32_t>(buf.size())) {
    // Only read-only calls come here twice: the ones that act answer short texts.
    buf.resize(static_cast<size_t>(length) + 1);
    r = call(buf.data(), static_cast<int32_t>(buf.size()), &length);
  }
  if (status != nullptr) *status = r;
  // The string ends at the buffer's first zero byte.
  return buf.data();
}

TWindowView::TWindowView(TBenchHost& host, std::string name, QWidget* parent, bool keepOpen)
    : QWidget(parent), Host_(host), Name_(std::move(name)), KeepOpen_(keepOpen) {
  auto* layout = new QVBoxLayout(this);
  // A placeholder body that Rebuild replaces at index 0, above the red answer line.
  Body_ = new QWidget(this);
  layout->addWidget(Body_);
  Answer_ = new QLabel(this);
  Answer_->setWordWrap(true);
  Answer_->setStyleSheet("color: #a00000");
  layout->addWidget(Answer_);
  layout->addStretch(1);
  Timer_ = new QTimer(this);
  connect(Timer_, &QTimer::timeout, this, [this] { Refresh(); });
  Timer_->start(400);
  Refresh();
}

QString TWindowView::LastAnswer() const {
  return Answer_->text();
}

QWidget* TWindowView::ControlWidget(const std::string& caption) const {
  auto it = Widgets_.find(caption);
  return it == Widgets_.end() ? nullptr : it->second;
}

bool TWindowView::Refresh() {
  // An ended view stays ended: the timer is stopped and no call reaches the plug-in again.
  if (Ended_) return false;
  int32_t status = ORVX_FAILED;
  const std::string text = AbiText(
      [&](char* t, int32_t c, int32_t* n) {
        return Host_.Plugin().orvx_WindowList(Host_.Option(), Name_.c_str(), t, c, n);
      },
      &status);
  TListedWindow w;
  const bool there = status == ORVX_OK && ParseWindowList(text, w);
  // A view kept open only greys out while its window is missing and comes back when it is listed
  // again.
  if (KeepOpen_) {
    if (!there) {
      setEnabled(false);
      return false;
    }
    setEnabled(true);
  } else if (!there || (!w.Shown && Last_.Shown)) {
    // The option closed the window (or the editor ended): so does the view.
    if (!Last_.Caption.empty() || status != ORVX_OK) {
      Ended_ = true;
      Timer_->stop();
      if (Ended) Ended(1);
    }
    return false;
  }
  setWindowTitle(Q(w.Caption));
  // Widgets are rebuilt on the first listing or when the shape changed, and only updated
  // otherwise; Last_ then holds what is shown.
  if (Widgets_.empty() || !SameShape(w, Last_))
    Rebuild(w);
  else
    Update(w);
  Last_ = w;
  return true;
}

bool TWindowView::MakeCurrent() {
  // The editor session "." is never opened by name, so it counts as current.
  if (Name_ == ".") return true;
  int32_t status = ORVX_FAILED;
  const std::string text = AbiText(
      [&](char* t, int32_t c, int32_t* n) {
        return Host_.Plugin().orvx_WindowOpen(Host_.Option(), Name_.c_str(), t, c, n);
      },
      &status);
  if (status != ORVX_OK) Answer_->setText(Q(text));
  return status == ORVX_OK;
}

void TWindowView::Answered(int32_t status, const std::string& text) {
  Answer_->setText(status == ORVX_OK ? QString() : Q(text));
  // rfind at position 0 tests that the answer starts with "Value="; "Value=0" ends the editor with
  // code 0 and any other value with 1.
  if (status == ORVX_OK && text.rfind("Value=", 0) == 0) {
    // An editor ended by its own OK or Cancel.
    Ended_ = true;
    Timer_->stop();
    if (Ended) Ended(text == "Value=0" ? 0 : 1);
    return;
  }
  // A successful action, or a failed one, refreshes at once instead of waiting for the timer.
  Refresh();
  if (Acted) Acted();
}

void TWindowView::Set(const std::string& caption, const std::string& value) {
  // Nothing is sent after the view ended, or when the window cannot be made current; that
  // failure's text is already shown.
  if (Ended_ || !MakeCurrent()) return;
  int32_t status = ORVX_FAILED;
  const std::string text = AbiText(
      [&](char* t, int32_t c, int32_t* n) {
        return Host_.Plugin().orvx_WindowSet(Host_.Option(), caption.c_str(), value.c_str(), t, c, n);
      },
      &status);
  Answered(status, text);
}

void TWindowView::Press(const std::string& caption) {
  if (Ended_ || !MakeCurrent()) return;
  int32_t status = ORVX_FAILED;
  const std::string text = AbiText(
      [&](char* t, int32_t c, int32_t* n) {
        return Host_.Plugin().orvx_WindowPress(Host_.Option(), caption.c_str(), t, c, n);
      },
      &status);
  Answered(status, text);
}

void TWindowView::CancelEditor() {
  // Only an editor session still running is cancelled.
  if (Name_ == "." && !Ended_) Press("Cancel");
}

void TWindowView::Rebuild(const TListedWindow& w) {
  // The map is cleared before the body is deleted, since its pointers would point at the deleted
  // widgets.
  Widgets_.clear();
  delete Body_;
  Body_ = new QWidget(this);
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, Body_);
  auto* outer = new QVBoxLayout(Body_);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* form = new QFormLayout;
  auto* buttons = new QGridLayout;
  outer->addLayout(form);
  outer->addLayout(buttons);
  int nButtons = 0;
  bool okCancel = false;
  // Two controls with the same caption share one map key: the later widget is the one
  // ControlWidget and Update reach.
  for (const auto& c : w.Controls) {
    QWidget* widget = nullptr;
    const std::string caption = c.Caption;
    if (c.Kind == "edit") {
      auto* e = new QLineEdit(Body_);
      connect(e, &QLineEdit::editingFinished, this, [this, e, caption] {
        // editingFinished also fires when the field loses focus; the modified flag lets only typed
        // changes through, and it is cleared before sending so the same text is not sent twice.
        if (!e->isModified()) return;
        e->setModified(false);
        Set(caption, e->text().toStdString());
      });
      widget = e;
    } else if (c.Kind == "check") {
      auto* b = new QCheckBox(Q(caption), Body_);
      connect(b, &QCheckBox::clicked, this, [this, caption](bool on) { Set(caption, on ? "1" : "0"); });
      widget = b;
    } else if (c.Kind == "combo") {
      auto* b = new QComboBox(Body_);
      connect(b, &QComboBox::activated, this,
              [this, caption](int index) { Set(caption, "#" + std::to_string(index)); });
      widget = b;
    } else if (c.Kind == "button") {
      auto* b = new QPushButton(Body_);
      // Return in a field sends the field; it does not press a button.
      b->setAutoDefault(false);
      connect(b, &QPushButton::clicked, this, [this, caption] { Press(caption); });
      // Buttons fill a grid three to a row: the fourth button goes to row 1, column 0. They are
      // kept out of the form and get no object name.
      buttons->addWidget(b, nButtons / 3, nButtons % 3);
      ++nButtons;
      okCancel = okCancel || caption == "OK" || caption == "Cancel";
      Widgets_[caption] = b;
      continue;
    } else if (c.Kind == "text") {
      auto* t = new QPlainTextEdit(Body_);
      t->setReadOnly(true);
      t->setLineWrapMode(QPlainTextEdit::NoWrap);
      t->setMinimumHeight(140);
      widget = t;
    } else {
      auto* l = new QLabel(Body_);
      l->setWordWrap(true);
      l->setTextInteractionFlags(Qt::TextSelectableByMouse);
      widget = l;
    }
    widget->setObjectName(Q(caption));
    Widgets_[caption] = widget;
    // A check box shows its caption itself, so its form row has no label.
    if (c.Kind == "check")
      form->addRow(widget);
    else
      form->addRow(Q(caption), widget);
  }
  if (Name_ == "." && !okCancel) {
    // An editor whose OK and Cancel are not among its registered controls: the session still ends on
    // them.
    for (const char* caption : {"OK", "Cancel"}) {
      auto* b = new QPushButton(caption, Body_);
      b->setAutoDefault(false);
      b->setObjectName(caption);
      connect(b, &QPushButton::clicked, this, [this, caption] { Press(caption); });
      buttons->addWidget(b, nButtons / 3, nButtons % 3);
      ++nButtons;
      Widgets_[caption] = b;
    }
  }
  Last_ = TListedWindow();
  Update(w);
}

void TWindowView::Update(const TListedWindow& w) {
  // The form is the only QFormLayout under the body; buttons sit in the grid and are not in it.
  auto* form = Body_->findChild<QFormLayout*>();
  for (const auto& c : w.Controls) {
    QWidget* widget = ControlWidget(c.Caption);
    if (widget == nullptr) continue;
    // Signals are blocked so that setting values here does not send them back to the option
    // through Set.
    const QSignalBlocker block(widget);
    if (c.Kind == "edit") {
      auto* e = static_cast<QLineEdit*>(widget);
      // The operator's typing is not overwritten before it is sent.
      if (!(e->hasFocus() && e->isModified()) && e->text() != Q(c.Value)) e->setText(Q(c.Value));
    } else if (c.Kind == "check") {
      static_cast<QCheckBox*>(widget)->setChecked(c.Value == "1");
    } else if (c.Kind == "combo") {
      auto* b = static_cast<QComboBox*>(widget);
      QStringList items;
      for (const auto& i : c.Items) items << Q(i);
      QStringList now;
      for (int i = 0; i < b->count(); ++i) now << b->itemText(i);
      // The items are replaced only when they differ, so an unchanged list is not cleared on every
      // refresh.
      if (now != items) {
        b->clear();
        b->addItems(items);
      }
      // atoi reads a value that is not a number as 0, which selects the first item.
      b->setCurrentIndex(std::atoi(c.Value.c_str()));
    } else if (c.Kind == "button") {
      static_cast<QPushButton*>(widget)->setText(Q(c.Value.empty() ? c.Caption : c.Value));
    } else if (c.Kind == "text") {
      ShowLines(*static_cast<QPlainTextEdit*>(widget), Q(c.Value));
    } else {
      static_cast<QLabel*>(widget)->setText(Q(c.Value));
    }
    widget->setEnabled(c.Enabled);
    // A widget in the form hides its whole row, label and all; buttons in the grid hide just
    // themselves.
    if (form != nullptr && form->indexOf(widget) >= 0)
      form->setRowVisible(widget, c.Visible);
    else
      widget->setVisible(c.Visible);
  }
}
