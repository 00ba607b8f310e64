/*
 * Carries messages to a window through a shared token whose window pointer the window clears in
 * its destructor, so refs and queued items never reach a destroyed window. Posting queues the
 * delivery on the UI loop. Sending runs at once on the UI thread; from another thread it queues
 * the delivery and blocks until it ran, was dropped, timed out or the sender's thread was told to
 * terminate.
 */
#include "platform/window.h"

#include <condition_variable>
#include <mutex>

#include "common/clock.h"
#include "platform/thread.h"
#include "platform/ui_loop.h"

namespace {

using TTokenPtr = std::weak_ptr<detail::TWindowToken>;

// Runs the handler only while the token exists and names a live window; `ran` records that, so a
// send to a window destroyed meanwhile returns false.
void Deliver(const TTokenPtr& token, uint32_t msg, const TMessageData& data, bool* ran = nullptr) {
  if (auto t = token.lock()) {
    if (TWindow* w = t->Window.load()) {
      w->HandleMessage(msg, data);
      if (ran != nullptr) *ran = true;
    }
  }
}

void Post(const TTokenPtr& token, uint32_t msg, TMessageData data) {
  if (token.expired()) return;
  ui::Post([token, msg, data = std::move(data)] { Deliver(token, msg, data); });
}

// A message sent from another thread: the sender waits on this until the UI thread has run it, or
// dropped it (ui::DropPending at shutdown), or the sender gave up.
struct TSendState {
  // A send starts Pending. Whichever side acts first on a Pending send decides it: the UI item
  // moves it to Running, while the sender giving up or the unrun item's destruction moves it to
  // Abandoned.
  enum TPhase { Pending, Running, Done, Abandoned };
  std::mutex Lock;
  std::condition_variable_any Changed;
  TPhase Phase = Pending;
  bool Ran = false;
};

// Travels with the queued item. When the item is destroyed without having run (the queue was
// dropped), the sender is released instead of waiting for ever.
struct TSendTicket {
  explicit TSendTicket(std::shared_ptr<TSendState> s) : State(std::move(s)) {}
  TSendTicket(const TSendTicket&) = delete;
  TSendTicket& operator=(const TSendTicket&) = delete;
  std::shared_ptr<TSendState> State;
  ~TSendTicket() {
    {
      std::lock_guard lk(State->Lock);
      if (State->Phase != TSendState::Pending) return;
      State->Phase = TSendState::Abandoned;
    }
    State->Changed.notify_all();
  }
};

bool Send(const TTokenPtr& token, uint32_t msg, TMessageData data, double timeoutMs) {
  if (token.expired()) return false;
  // On the UI thread the message runs at once, since queuing it would leave the sender waiting on
  // its own pump until the time-out.
  if (ui::IsUiThread()) {
    bool ran = false;
    Deliver(token, msg, data, &ran);
    return ran;
  }
  auto state = std::make_shared<TSendState>();
  auto ticket = std::make_shared<TSendTicket>(state);
  ui::Post([token, msg, data = std::move(data), ticket] {
    auto& s = *ticket->State;
    {
      std::lock_guard lk(s.Lock);
      if (s.Phase != TSendState::Pending) return;  // the sender gave up
      s.Phase = TSendState::Running;
    }
    bool ran = false;
    Deliver(token, msg, data, &ran);
    {
      std::lock_guard lk(s.Lock);
      s.Ran = ran;
      s.Phase = TSendState::Done;
    }
    s.Changed.notify_all();
  });
  // Once the sender's reference is gone, the ticket dies with the queued item, so discarding the
  // queue runs its destructor and wakes the sender.
  ticket.reset();  // from now on only the queued item keeps it

  std::unique_lock lk(state->Lock);
  const auto settled = [&] {
    return state->Phase == TSendState::Done || state->Phase == TSendState::Abandoned;
  };
  // Inside a TThread body the wait also ends when that thread is told to terminate; elsewhere the
  // token never stops.
  const std::stop_token stop = CurrentStopToken();
  if (timeoutMs < 0.0) {
    state->Changed.wait(lk, stop, settled);
  } else {
    state->Changed.wait_for(lk, stop, RealDuration(timeoutMs), settled);
  }
  // A still-pending send is marked Abandoned under the lock, so the queued item later returns
  // without delivering. A send already Running completes, but this call returns false.
  if (state->Phase == TSendState::Pending) state->Phase = TSendState::Abandoned;
  return state->Phase == TSendState::Done && state->Ran;
}

}  // namespace

void TWindowRef::PostMessage(uint32_t msg, TMessageData data) const {
  Post(Token_, msg, std::move(data));
}

bool TWindowRef::SendMessage(uint32_t msg, TMessageData data, double timeoutMs) const {
  return Send(Token_, msg, std::move(data), timeoutMs);
}

TWindow* TWindowRef::Get() const {
  auto t = Token_.lock();
  return t ? t->Window.load() : nullptr;
}

bool TWindowRef::Alive() const {
  return Get() != nullptr;
}

TWindow::TWindow(std::string name, std::string caption)
    : Name(std::move(name)), Caption(std::move(caption)), Token_(std::make_shared<detail::TWindowToken>()) {
  Token_->Window = this;
}

TWindow::~TWindow() {
  Token_->Window = nullptr;
}

void TWindow::Show() {
  const bool wasHidden = !Visible;
  Visible = true;
  if (wasHidden) OnShow();
}

void TWindow::Hide() {
  const bool wasVisible = Visible;
  Visible = false;
  if (wasVisible) OnHide();
}

void TWindow::Restore() {
  WindowState = TWindowState::Normal;
  Show();
}

void TWindow::PostMessage(uint32_t msg, TMessageData data) {
  Post(Token_, msg, std::move(data));
}

bool TWindow::SendMessage(uint32_t msg, TMessageData data, double timeoutMs) {
  return Send(Token_, msg, std::move(data), timeoutMs);
}

void TWindow::HandleMessage(uint32_t /*msg*/, const TMessageData& /*data*/) {}
