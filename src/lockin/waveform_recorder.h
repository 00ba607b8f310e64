#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/thread.h"

class TORVXModule;
class TWaveformThread;

// The module's waveform recorder as the option sees it: one capture at a time, read out by a worker
// thread (one per capture) into the buffers below, and published by the state.
//
// States: 0 idle, 1 recording, 2 data ready, -1 failed. The thread writes the buffers and then
// publishes state 2 (release); a reader that sees 2 (acquire) reads them. Every wait is bounded by
// the capture's length plus a margin and ends early on a stop request or while the option is being
// removed. The thread never outlives the module: Shutdown terminates and joins it with a bound.
class TWaveformRecorder {
 public:
  enum : int32_t { kIdle = 0, kRecording = 1, kReady = 2, kFailed = -1 };
  static constexpr int32_t kMaxSamples = 512;
  // Margin beyond the capture's own length for the module to record and hand its data over (ms).
  static constexpr double kMarginMs = 5000;

  explicit TWaveformRecorder(TORVXModule& module);
  ~TWaveformRecorder();
  TWaveformRecorder(const TWaveformRecorder&) = delete;
  TWaveformRecorder& operator=(const TWaveformRecorder&) = delete;

  int32_t State() const { return State_.load(std::memory_order_acquire); }
  void SetState(int32_t s) { State_.store(s, std::memory_order_release); }
  int32_t WaveCount() const { return Count_.load(std::memory_order_acquire); }
  double WaveStart() const { return Start_.load(); }
  // Sample k, 1-based (valid once the state is 2).
  double WaveSignal(int32_t k) const { return Signal_[static_cast<size_t>(k)]; }
  double WaveCalCoil(int32_t k) const { return CalCoil_[static_cast<size_t>(k)]; }
  // The most time a capture may take from its start to its data (ms of option time).
  double CaptureBoundMs() const { return BoundMs_.load(); }

  // Ends the previous capture's thread (bounded). False when it would not end: no new capture then.
  bool EndPreviousCapture();
  // Starts the capture thread for a recording of `points` samples over `durationS` seconds: state 1,
  // no samples, start time now. False when the thread could not be started (state -1).
  bool Begin(double durationS, int32_t points);
  int32_t PointsAsked() const { return Points_.load(); }
  // Pairs read from the module so far in this capture (grows while data flows, also beyond 512).
  int32_t PairsRead() const { return Pairs_.load(); }
  // Terminates and joins the capture thread with a bound; true when none is left running, counting
  // captures given up on earlier that still read the module. boundMs < 0: without bound (the module
  // that owns the recorder is about to be freed).
  bool Shutdown(double boundMs = TThread::kDefaultJoinBoundMs);

 private:
  friend class TWaveformThread;
  void Append(double signal, double calCoil);
  // Lets go of a capture thread that did not end in its bound (ThreadLock_ held).
  void LeaveRunning();

  TORVXModule& Module_;
  std::mutex ThreadLock_;  // guards Thread_ (start, shutdown)
  std::unique_ptr<TWaveformThread> Thread_;
  // Capture threads that did not end in their bound and were still running when last looked at.
  std::vector<TThread*> Left_;
  std::atomic<int32_t> State_{kIdle};
  std::atomic<int32_t> Count_{0};
  std::atomic<double> Start_{0};
  std::atomic<double> BoundMs_{kMarginMs};
  std::atomic<int32_t> Points_{0};
  std::atomic<int32_t> Pairs_{0};
  std::array<double, kMaxSamples + 1> Signal_{};   // [1..512]
  std::array<double, kMaxSamples + 1> CalCoil_{};  // [1..512]
};
