#include "platform/thread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "common/clock.h"

namespace {

thread_local TThread* tCurrent = nullptr;

// Threads that did not end within their bound: kept reachable, never freed.
std::mutex& LeakLock() {
  static auto* m = new std::mutex();
  return *m;
}
std::vector<TThread*>& Leaked() {
  static auto* v = new std::vector<TThread*>();
  return *v;
}

std::atomic<double> gRealTimeBoundScale{1.0};

}  // namespace

// What the running thread reports back. Shared, so the end-of-body bookkeeping never touches a
// TThread object that its owner may have let go of.
struct TThread::TState {
  std::mutex Lock;
  std::condition_variable Ended;
  bool Finished = false;
  std::mutex JoinLock;  // one joiner or detacher at a time
};

TThread::TThread() : State_(std::make_shared<TState>()) {}

TThread::~TThread() {
  Terminate();
  if (!Thread_.joinable()) return;
  if (Thread_.get_id() == std::this_thread::get_id()) {
    Thread_.detach();  // a body deleting its own object: nothing to join
    return;
  }
  if (!WaitFor(kDefaultJoinBoundMs)) {
    // Last resort: the body outlives its object. Owners avoid this with Release.
    std::lock_guard j(State_->JoinLock);
    if (Thread_.joinable()) Thread_.detach();
  }
}

bool TThread::Start() {
  bool expected = false;
  if (!Started_.compare_exchange_strong(expected, true)) return false;
  auto state = State_;
  try {
    Thread_ = std::thread([this, state] {
      tCurrent = this;
      try {
        Execute();
      } catch (...) {
        // A body must not take the process down; it simply ends.
      }
      tCurrent = nullptr;
      {
        std::lock_guard lk(state->Lock);
        state->Finished = true;
      }
      state->Ended.notify_all();
    });
  } catch (...) {
    std::lock_guard lk(state->Lock);
    state->Finished = true;
    return false;
  }
  return true;
}

void TThread::Terminate() {
  Stop_.request_stop();
}

bool TThread::Finished() const {
  if (!Started_.load()) return false;
  std::lock_guard lk(State_->Lock);
  return State_->Finished;
}

bool TThread::WaitFor(double ms) {
  if (!Started_.load()) return true;
  if (tCurrent == this) return false;
  {
    std::unique_lock lk(State_->Lock);
    const auto ended = [this] { return State_->Finished; };
    if (ms < 0.0) {
      State_->Ended.wait(lk, ended);
    } else if (!State_->Ended.wait_for(lk, RealDuration(ms), ended)) {
      return false;
    }
  }
  // The body has returned; the join only waits for the thread's last few instructions.
  std::lock_guard j(State_->JoinLock);
  if (Thread_.joinable() && Thread_.get_id() != std::this_thread::get_id()) Thread_.join();
  return true;
}

bool TThread::Shutdown(double boundMs) {
  Terminate();
  return WaitFor(boundMs);
}

bool TThread::Release(TThread* thread, double boundMs) {
  if (thread == nullptr) return true;
  thread->Terminate();
  if (thread->WaitFor(boundMs)) {
    delete thread;
    return true;
  }
  {
    std::lock_guard j(thread->State_->JoinLock);
    if (thread->Thread_.joinable()) thread->Thread_.detach();
  }
  std::lock_guard lk(LeakLock());
  Leaked().push_back(thread);
  return false;
}

int32_t TThread::LeftRunning() {
  std::lock_guard lk(LeakLock());
  int32_t running = 0;
  for (const TThread* t : Leaked()) running += t->Finished() ? 0 : 1;
  return running;
}

double TThread::RealTimeBound(double realMs) {
  return realMs * gRealTimeBoundScale.load() * GetTimeScale();
}

void TThread::SetRealTimeBoundScale(double scale) {
  gRealTimeBoundScale = scale > 0 ? scale : 1.0;
}

TThread* TThread::Current() {
  return tCurrent;
}

bool TThread::SleepOrStop(double ms) {
  if (ms > 0.0 && !Terminated()) {
    // Nothing ever notifies this variable: only the stop request or the time-out end the wait.
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lk(m);
    cv.wait_for(lk, Stop_.get_token(), RealDuration(ms), [] { return false; });
  }
  return Terminated();
}

bool CurrentThreadTerminated() {
  return tCurrent != nullptr && tCurrent->Terminated();
}

std::stop_token CurrentStopToken() {
  return tCurrent != nullptr ? tCurrent->StopToken() : std::stop_token();
}
