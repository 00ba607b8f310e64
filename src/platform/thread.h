#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <thread>

// The worker-thread base of the option. A thread is created suspended; Start runs the virtual
// Execute once on a std::thread. Threads stop cooperatively: Terminate raises the stop flag and
// wakes every stop-aware wait of the body (SleepOrStop, TEvent::WaitFor, WaitMs, a SendMessage to a
// window), and the owner then joins with a bound (WaitFor). Times are option time.
//
// Freeing: the body runs on the derived object, so it must have ended before the derived part is
// destroyed. An owner frees a thread with TThread::Release (terminate, bounded join, and a leak
// rather than a free under a body that is still running); a derived class whose object may be
// destroyed directly calls Shutdown() first thing in its destructor. The base destructor also
// terminates and joins with a bound, but by then the derived part is gone: it is the last resort.
class TThread {
 public:
  TThread();
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Runs Execute on a new thread; false when it was started before or the thread could not be made.
  bool Start();
  bool Resume() { return Start(); }

  // Raises the stop flag and wakes every stop-aware wait of the body. Any thread, any number of times.
  void Terminate();
  bool Terminated() const { return Stop_.stop_requested(); }
  std::stop_token StopToken() const { return Stop_.get_token(); }

  bool Started() const { return Started_.load(); }
  // Execute has returned (or the thread never started and never will run it).
  bool Finished() const;

  // Waits up to ms of option time for Execute to end (ms < 0: without bound) and joins the thread.
  // True when the body has ended (or never started); false on time-out or when called from the
  // thread itself.
  bool WaitFor(double ms);

  // Terminate and WaitFor(boundMs): true when the body has ended.
  bool Shutdown(double boundMs = kDefaultJoinBoundMs);

  // Terminates `thread`, waits up to boundMs for it and deletes it when it ended. A thread that does
  // not end in time is detached and deliberately leaked (kept reachable), never freed under its
  // running body. Returns whether it ended. Null is fine.
  static bool Release(TThread* thread, double boundMs = kDefaultJoinBoundMs);

  // Threads that Release gave up on and whose body is still running. While any is, nothing it may
  // use (the bus, its modules) may be freed.
  static int32_t LeftRunning();

  // A join bound given in real time, as option time for WaitFor and Release. Used where the body may
  // be inside a bus transfer, whose time-out runs in real time whatever the option's clock does.
  static double RealTimeBound(double realMs);
  // Scales every real-time bound (1 = as given). Tests that hold a thread on purpose shorten them.
  static void SetRealTimeBoundScale(double scale);

  // The TThread whose body is running on the calling thread, or null (UI thread, foreign threads).
  static TThread* Current();

  static constexpr double kDefaultJoinBoundMs = 5000.0;

 protected:
  // The body. Check Terminated() regularly and use the stop-aware waits.
  virtual void Execute() = 0;

  // Sleeps ms of option time; returns early when the thread is told to terminate. True when
  // terminated.
  bool SleepOrStop(double ms);

 private:
  struct TState;
  std::shared_ptr<TState> State_;  // shared with the running thread, which outlives nothing else
  std::stop_source Stop_;
  std::atomic<bool> Started_{false};
  std::thread Thread_;
};

// True when the calling thread runs a TThread body that was told to terminate. Lets code shared by
// the UI and the workers (posting status lines, long waits) give up on a stopping worker.
bool CurrentThreadTerminated();

// The stop token of the calling TThread body; an empty token (never stops) elsewhere.
std::stop_token CurrentStopToken();
