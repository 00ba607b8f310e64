#include "platform/ui_loop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "common/clock.h"

namespace ui {
namespace {

struct TLoop {
  std::mutex Lock;
  std::condition_variable Wake;
  std::deque<std::function<void()>> Queue;
  std::vector<TTimer*> Timers;  // guarded by Lock; timers live on the UI thread
  std::atomic<std::thread::id> UiThread{};
};

TLoop& Loop() {
  static TLoop* l = new TLoop();  // never destroyed: threads may still post during process exit
  return *l;
}

// A timer with interval 0 never fires (as a window timer); neither does one inside its handler.
bool Runnable(const TTimer& t) {
  return t.Enabled_ && !t.InHandler_ && t.Interval_ > 0;
}

bool Registered(TLoop& l, TTimer* t, uint64_t serial) {
  return std::find(l.Timers.begin(), l.Timers.end(), t) != l.Timers.end() && t->Serial_ == serial;
}

uint64_t gNextSerial = 1;  // guarded by the loop's lock

// How far (real time) a timer may fall behind its schedule and still catch up on what it missed. A faster
// clock turns every real delay of the pump (the scheduler waking the thread, other windows' handlers) into
// that many times more option time; without catching up a 50 ms timer at time scale 100 loses a fifth of its
// firings, and more on a busy machine. At real speed nothing is caught up: a late timer fires once and skips
// what it missed, as a window timer does.
constexpr double kCatchUpRealMs = 1000.0;

// The next due time after a firing that was due at `due`: one interval on, so the timer keeps its
// cadence in option time however late the pump came; a timer further behind than the pump's scaled
// delays can explain starts afresh from now.
double NextDueAfter(double due, double interval, double now) {
  const double next = due + interval;
  const double window = (GetTimeScale() - 1.0) * kCatchUpRealMs;
  return next <= now - window ? now + interval : next;
}

}  // namespace

void MarkUiThread() {
  Loop().UiThread = std::this_thread::get_id();
}

bool IsUiThread() {
  return Loop().UiThread.load() == std::this_thread::get_id();
}

void Post(std::function<void()> fn) {
  auto& l = Loop();
  {
    std::lock_guard lk(l.Lock);
    l.Queue.push_back(std::move(fn));
  }
  l.Wake.notify_all();
}

void ProcessMessages() {
  if (!IsUiThread()) return;
  auto& l = Loop();
  // Run what was queued before this call; items posted by the handlers wait for the next pump so a
  // handler that re-posts itself cannot starve the caller.
  size_t n;
  {
    std::lock_guard lk(l.Lock);
    n = l.Queue.size();
  }
  for (size_t i = 0; i < n; ++i) {
    std::function<void()> fn;
    {
      std::lock_guard lk(l.Lock);
      if (l.Queue.empty()) break;
      fn = std::move(l.Queue.front());
      l.Queue.pop_front();
    }
    if (fn) fn();
  }
  // Timers: take a snapshot, then fire each one that is still registered and still due. A handler
  // may free other timers (a new one can then live at the same address: the serial tells them
  // apart) or pump messages itself (which may already have fired a timer of this snapshot).
  std::vector<std::pair<TTimer*, uint64_t>> due;
  const double now = ElapsedMilliseconds();
  {
    std::lock_guard lk(l.Lock);
    for (TTimer* t : l.Timers)
      if (Runnable(*t) && now >= t->NextDue_) due.emplace_back(t, t->Serial_);
  }
  // A timer that fell behind fires for each interval it missed up to `now`, so after any pump it has
  // fired as often as its interval fits into the option time since it was enabled.
  for (auto [t, serial] : due) {
    for (;;) {
      {
        std::lock_guard lk(l.Lock);
        if (!Registered(l, t, serial)) break;  // freed
        if (!Runnable(*t) || now < t->NextDue_) break;
        t->NextDue_ = NextDueAfter(t->NextDue_, t->Interval_, ElapsedMilliseconds());
        t->InHandler_ = true;
      }
      if (t->OnTimer) t->OnTimer(*t);
      std::lock_guard lk(l.Lock);
      if (!Registered(l, t, serial)) break;
      t->InHandler_ = false;
    }
  }
}

void WaitForWork(double maxMs) {
  auto& l = Loop();
  std::unique_lock lk(l.Lock);
  if (!l.Queue.empty()) return;
  double wait = maxMs;
  const double now = ElapsedMilliseconds();
  for (TTimer* t : l.Timers)
    if (Runnable(*t)) wait = std::min(wait, std::max(0.0, t->NextDue_ - now));
  if (wait <= 0.0) return;
  l.Wake.wait_for(lk, RealDuration(wait), [&] { return !l.Queue.empty(); });
}

void DropPending() {
  auto& l = Loop();
  std::deque<std::function<void()>> drop;
  {
    std::lock_guard lk(l.Lock);
    drop.swap(l.Queue);
  }
}

size_t PendingCount() {
  auto& l = Loop();
  std::lock_guard lk(l.Lock);
  return l.Queue.size();
}

TTimer::TTimer() {
  auto& l = Loop();
  std::lock_guard lk(l.Lock);
  Serial_ = gNextSerial++;
  l.Timers.push_back(this);
}

TTimer::~TTimer() {
  auto& l = Loop();
  std::lock_guard lk(l.Lock);
  l.Timers.erase(std::remove(l.Timers.begin(), l.Timers.end(), this), l.Timers.end());
}

void TTimer::SetInterval(uint32_t ms) {
  auto& l = Loop();
  {
    std::lock_guard lk(l.Lock);
    Interval_ = ms;
    NextDue_ = ElapsedMilliseconds() + ms;
  }
  l.Wake.notify_all();
}

void TTimer::SetEnabled(bool on) {
  auto& l = Loop();
  {
    std::lock_guard lk(l.Lock);
    if (on && !Enabled_) NextDue_ = ElapsedMilliseconds() + Interval_;
    Enabled_ = on;
  }
  l.Wake.notify_all();
}

}  // namespace ui
