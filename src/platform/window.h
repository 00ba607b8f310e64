#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_messages.h"

// Headless windows. Every window of the option is a TWindow whose controls are plain fields; the
// logic reads and writes them, a front end (or a test) looks at them. Windows and their controls
// belong to the UI thread. Other threads reach a window only through PostMessage / SendMessage,
// which run HandleMessage on the UI thread.

// One control of a window: what the logic reads and sets.
struct TControl {
  std::string Text;
  bool Checked = false, Enabled = true, Visible = true;
  std::vector<std::string> Items;
  int ItemIndex = -1;
  std::string Color;
};

enum class TWindowState { Normal, Minimized };

// How a registered control is driven by caption: an edit takes text, a check box a state, a combo or
// list box one of its items, a button is pressed, a label is only read, and so is a text (a read-only
// box of lines; its Text holds them joined by "\n").
enum class TControlKind { Edit, Check, Combo, Button, Label, Text };

// A control as its window registered it: its caption (what the operator reads beside or on it), its
// kind, the control itself and what the window does when the operator changes it or clicks it.
struct TControlEntry {
  std::string Caption;
  TControlKind Kind = TControlKind::Label;
  TControl* Control = nullptr;
  std::function<void()> OnChange;  // after a set by caption (edits, checks, combos)
  std::function<void()> OnClick;   // a press of a button
};

const char* ControlKindName(TControlKind kind);

// The Text of a text control: the lines joined by "\n".
std::string JoinControlLines(const std::vector<std::string>& lines);

class TWindow;

namespace detail {
// Shared by a window and everything that may reach it later (queued messages, references held by
// other threads). The window clears it in its destructor; whoever finds it empty drops the message.
struct TWindowToken {
  std::atomic<TWindow*> Window{nullptr};
};
}  // namespace detail

// A reference to a window that is safe to keep and use from any thread after the window is gone:
// posts to a destroyed window are dropped.
class TWindowRef {
 public:
  TWindowRef() = default;
  void PostMessage(uint32_t msg, TMessageData data = {}) const;
  bool SendMessage(uint32_t msg, TMessageData data = {}, double timeoutMs = -1) const;
  // The window while it lives (UI thread only: another thread could see it die right after).
  TWindow* Get() const;
  bool Alive() const;

 private:
  friend class TWindow;
  explicit TWindowRef(std::weak_ptr<detail::TWindowToken> t) : Token_(std::move(t)) {}
  std::weak_ptr<detail::TWindowToken> Token_;
};

class TWindow {
 public:
  explicit TWindow(std::string name = {}, std::string caption = {});
  virtual ~TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  std::string Name;
  std::string Caption;
  bool Visible = false;
  TWindowState WindowState = TWindowState::Normal;

  // Show makes the window visible (OnShow runs when it was hidden); Hide hides it (OnHide);
  // Restore brings a minimised window back to normal and shows it.
  void Show();
  void Hide();
  void Restore();

  // Queues msg for HandleMessage on the UI thread. Any thread. Messages posted by one thread arrive
  // in the order posted; a message still queued when the window is destroyed is dropped.
  void PostMessage(uint32_t msg, TMessageData data = {});

  // Runs HandleMessage synchronously. On the UI thread: a direct call. Elsewhere: the message runs on
  // the UI thread (at its next pump) and the caller waits for it, at most timeoutMs of option time
  // when timeoutMs >= 0, and never past the calling worker's Terminate. True when the handler ran to
  // its end; false when the window was gone, the time-out passed or the worker was told to stop (a
  // message that has not started by then never runs).
  bool SendMessage(uint32_t msg, TMessageData data = {}, double timeoutMs = -1);

  TWindowRef Ref() const { return TWindowRef(Token_); }

  // The window's message handler. The default ignores every message.
  virtual void HandleMessage(uint32_t msg, const TMessageData& data);

  // Controls by caption. A window registers its controls in its constructor, in the order the operator
  // meets them, so generic code (the bench host, tests, a front end) can list and drive them. Captions
  // are matched exactly first, then case-blind with '&' accelerators and a trailing ':' or "..."
  // ignored; a button is also found by the text it shows now. UI thread only.
  TControlEntry& AddControl(std::string caption, TControlKind kind, TControl& control,
                            std::function<void()> onChangeOrClick = {});
  const std::vector<TControlEntry>& Controls() const { return Controls_; }
  TControlEntry* FindControl(const std::string& caption);
  // Sets a control as the operator would: an edit's text; a check box's state ("1"/"0", "on"/"off",
  // "true"/"false", "checked"/"unchecked"); a combo's item by its text (or "#N", N counted from 0).
  // Then the control's change handler runs. False, with the reason in *error, when there is no such
  // control, it is disabled or hidden, it cannot be set (button, label, text) or the value is not one
  // of its choices; the control is then left as it was.
  bool SetControlByCaption(const std::string& caption, const std::string& value,
                           std::string* error = nullptr);
  // Presses a button as a click would: its handler runs. False (reason in *error) when there is no
  // such button or it is disabled or hidden.
  bool PressButton(const std::string& caption, std::string* error = nullptr);
  // One line per registered control: kind "caption" = value (enabled|disabled[, hidden]); a text
  // control reads `text "caption" = N lines (...)`, followed by its lines, each indented by two blanks.
  // Calls RefreshControls first.
  std::string DescribeControls();
  // The same for programs (a front end draws the window from it): one line per control with
  // tab-separated fields kind, caption, value, enabled (1/0), visible (1/0), then a combo's items.
  // A check's value is 1/0, a combo's the index of its item (-1 for none), a button's its text now, a
  // text's its lines joined by line ends. Tabs, line ends and backslashes inside a field are written
  // as \t, \n and \\. Calls RefreshControls first.
  std::string ListControls();

 protected:
  virtual void OnShow() {}
  virtual void OnHide() {}
  // Brings controls up to date whose content the window keeps elsewhere (lines added from any thread
  // under the window's own lock, a preview computed on change): runs on the UI thread just before the
  // controls are listed or described. The default does nothing.
  virtual void RefreshControls() {}

 private:
  std::shared_ptr<detail::TWindowToken> Token_;
  std::vector<TControlEntry> Controls_;
};
