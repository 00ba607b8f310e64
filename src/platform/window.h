#pragma once
#include <atomic>
#include <cstdint>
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

 protected:
  virtual void OnShow() {}
  virtual void OnHide() {}

 private:
  std::shared_ptr<detail::TWindowToken> Token_;
};
