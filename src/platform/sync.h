#pragma once
#include <condition_variable>
#include <mutex>
#include <stop_token>

// Events and critical sections of the option's threads.

// An auto-reset event: Set releases one waiter (or the next one to wait) and the event resets as
// that waiter wakes. Waits are in option time (the time scale applies) and block; they never spin.
class TEvent {
 public:
  explicit TEvent(bool initiallySet = false) : Signalled_(initiallySet) {}
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void Set();
  void Reset();

  // Waits up to ms of option time (ms < 0: without bound). True when the event was signalled (and
  // is reset again by this wait), false on time-out. Called inside a TThread body the wait also ends,
  // with false, as soon as that thread is told to terminate.
  bool WaitFor(double ms);
  // The same, ending (false) when `stop` is requested instead of the calling thread's own stop.
  bool WaitFor(double ms, std::stop_token stop);

 private:
  std::mutex Lock_;
  std::condition_variable_any Changed_;
  bool Signalled_;
};

// A critical section that its owner may enter again (the trace code takes its lock in nested calls).
// Usable with std::lock_guard / std::unique_lock.
class TCriticalSection {
 public:
  TCriticalSection() = default;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void Enter() { Lock_.lock(); }
  void Leave() { Lock_.unlock(); }
  bool TryEnter() { return Lock_.try_lock(); }

  void lock() { Lock_.lock(); }
  void unlock() { Lock_.unlock(); }
  bool try_lock() { return Lock_.try_lock(); }

 private:
  std::recursive_mutex Lock_;
};
