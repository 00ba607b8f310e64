#pragma once
#include <cstdint>
#include <functional>
#include <string>

// The user-interface loop of the headless window stand-in. One thread (the host's UI thread) owns
// every window and timer; other threads hand work to it with Post. ProcessMessages is the body of a
// message pump: it runs what was posted (in order) and then every timer that is due.
namespace ui {

// The calling thread becomes the UI thread (the host's thread that calls the option).
void MarkUiThread();
bool IsUiThread();

// Queues fn to run on the UI thread in the next ProcessMessages. Safe from any thread.
void Post(std::function<void()> fn);

// UI thread only (elsewhere it does nothing): runs every item posted before the call, then the due
// timers. Re-entrant: a handler that pumps again (a wait, a message box) runs later items, but a
// timer never fires inside its own handler.
void ProcessMessages();

// Blocks the UI thread until something is posted or the next timer is due, at most maxMs of option
// time. Lets an idle host sleep instead of spinning.
void WaitForWork(double maxMs);

// Discards everything queued (used at shutdown, after the posting threads have stopped).
void DropPending();
size_t PendingCount();

// A window timer: fires OnTimer every Interval ms (option time) while Enabled, from ProcessMessages.
// Interval 0 stops it firing. A timer is never re-entered: while its handler runs (and pumps), it
// does not fire again. A freed timer never fires.
class TTimer {
 public:
  TTimer();
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  void SetInterval(uint32_t ms);
  uint32_t Interval() const { return Interval_; }
  void SetEnabled(bool on);
  bool Enabled() const { return Enabled_; }
  int32_t Tag = 0;
  std::function<void(TTimer&)> OnTimer;

  // Owned by the loop (guarded by its lock); not for callers.
  uint32_t Interval_ = 1000;
  bool Enabled_ = false;
  bool InHandler_ = false;
  double NextDue_ = 0.0;
  uint64_t Serial_ = 0;
};

}  // namespace ui
