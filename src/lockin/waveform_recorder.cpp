// The waveform recorder: the capture thread, StartWaveform and ProcessWaveform.
#include "lockin/waveform_recorder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "bus/can_link.h"
#include "common/clock.h"
#include "common/number_format.h"
#include "common/wait.h"
#include "config/install_folders.h"
#include "files/current_datafile.h"
#include "files/datafile_io.h"
#include "files/log_stamp.h"
#include "lockin/lockin_globals.h"
#include "lockin/lockin_waits.h"
#include "lockin/orvx_module.h"
#include "lockin/orvx_module_table.h"
#include "lockin/orvx_simulation.h"
#include "measure/run_requests.h"
#include "option/option_globals.h"
#include "platform/can/can_library.h"
#include "platform/thread.h"

using namespace orvx_param;

namespace {

constexpr double kRecorderPollMs = 25;
constexpr double kRecorderStepMs = 10;
constexpr double kProcessPollMs = 15;
constexpr int32_t kSimulatedSamples = 64;
constexpr uint8_t kRecorderReset = 255, kRecorderStart = 0, kRecorderDataReady = 1;
// The module tells the end of its data by failing the value read: status 4 from its library, or the
// CANopen "no data available" abort.
constexpr int32_t kEndOfDataStatus = 4;
constexpr uint32_t kAbortNoData = 0x08000024;

bool StopRequested() {
  return ACStopRequest.load() || WaitsAbandoned();
}

}  // namespace

// One capture: waits for the module's data and reads it out.
class TWaveformThread : public TThread {
 public:
  explicit TWaveformThread(TWaveformRecorder& r) : R_(r) {}
  ~TWaveformThread() override { Shutdown(); }

 protected:
  void Execute() override {
    TORVXModule& m = R_.Module_;
    if (m.IsSimulated()) {
      for (int32_t i = 1; i <= kSimulatedSamples; ++i) {
        const double v = 0.1 * std::sin((i - 0.5) * 2 * std::numbers::pi / kSimulatedSamples) +
                         0.001 * (SimulationRandom() - 0.5);
        R_.Append(v, 1.8 * v);
      }
      R_.SetState(TWaveformRecorder::kReady);
      return;
    }
    R_.SetState(ReadOut(m) ? TWaveformRecorder::kReady : TWaveformRecorder::kFailed);
  }

 private:
  bool Stop() { return Terminated() || StopRequested(); }

  // One value of the recorder; `end` when the module says its data is over.
  bool ReadValue(TORVXModule& m, int32_t param, double& value, bool& end) {
    end = false;
    const TSdoEntry* e = m.FindParameter(param);
    if (e == nullptr) return false;
    std::array<uint8_t, VX_SDO_MAX_DATA> buffer{};
    uint32_t received = 0, abortCode = 0;
    const uint16_t st = BusReadSdo(static_cast<uint8_t>(m.nodeId), static_cast<uint16_t>(e->Index),
                                   static_cast<uint8_t>(e->SubIndex), received, buffer.data(), abortCode);
    if (st == kEndOfDataStatus || (st == VX_ERR_SDO_ABORT && abortCode == kAbortNoData)) {
      end = true;
      return false;
    }
    if (st != VX_OK || received < 4) return false;
    value = GetReal32(buffer.data());
    return true;
  }

  bool ReadOut(TORVXModule& m) {
    const double start = ElapsedMilliseconds();
    const double bound = R_.CaptureBoundMs();
    // The module reports 1 once its recording is complete.
    for (;;) {
      int32_t control = -1;
      if (m.ReadSDO(kRecorderControl, control) != 0) return false;
      if (control == kRecorderDataReady) break;
      if (Stop() || ElapsedMilliseconds() - start > bound) return false;
      SleepOrStop(kRecorderPollMs);
    }
    // Then pairs of values until the module says the data is over; beyond 512 samples they are
    // read and dropped, so that the module's recorder ends empty. A module that hands over more
    // pairs than it was asked for has lost track of its recording: the capture fails. (Each read is
    // bounded by the library's own time-out, so this loop is bounded too.)
    const int32_t most = std::max(R_.PointsAsked(), 0) + 1;
    for (int32_t pair = 0;; ++pair) {
      if (Stop() || pair >= most) return false;
      double signal = 0, cal = 0;
      bool end = false;
      if (!ReadValue(m, kRecorderSignal, signal, end)) return end;
      if (!ReadValue(m, kRecorderCalCoil, cal, end)) return end;
      R_.Append(signal, cal);
    }
  }

  TWaveformRecorder& R_;
};

TWaveformRecorder::TWaveformRecorder(TORVXModule& module) : Module_(module) {}

TWaveformRecorder::~TWaveformRecorder() {
  Shutdown();
}

void TWaveformRecorder::Append(double signal, double calCoil) {
  Pairs_.fetch_add(1);
  const int32_t n = Count_.load(std::memory_order_relaxed);
  if (n >= kMaxSamples) return;
  Signal_[static_cast<size_t>(n + 1)] = signal;
  CalCoil_[static_cast<size_t>(n + 1)] = calCoil;
  Count_.store(n + 1, std::memory_order_release);
}

bool TWaveformRecorder::EndPreviousCapture() {
  std::lock_guard lk(ThreadLock_);
  if (!Thread_) return true;
  if (!Thread_->Shutdown(CaptureBoundMs() + kMarginMs)) {
    // Still reading the module: leave it be (and leaked) rather than free it under its body.
    LeaveRunning();
    return false;
  }
  Thread_.reset();
  return true;
}

void TWaveformRecorder::LeaveRunning() {
  TThread* t = Thread_.release();
  // Release frees a thread that ended meanwhile; one still running is kept in view until it ends.
  if (!TThread::Release(t, 0)) Left_.push_back(t);
}

bool TWaveformRecorder::Begin(double durationS, int32_t points) {
  std::lock_guard lk(ThreadLock_);
  if (Thread_ && !Thread_->Finished()) return false;
  Thread_.reset();
  BoundMs_ = durationS * 1000.0 + kMarginMs;
  Points_ = points;
  Pairs_ = 0;
  Count_.store(0, std::memory_order_release);
  Start_ = CanTimeStamp();
  SetState(kRecording);
  Thread_ = std::make_unique<TWaveformThread>(*this);
  if (!Thread_->Start()) {
    Thread_.reset();
    SetState(kFailed);
    return false;
  }
  return true;
}

bool TWaveformRecorder::Shutdown(double boundMs) {
  std::lock_guard lk(ThreadLock_);
  bool ended = true;
  if (Thread_) {
    ended = Thread_->Shutdown(boundMs);
    if (ended)
      Thread_.reset();
    else
      LeaveRunning();
    if (State() == kRecording) SetState(kFailed);
  }
  // A capture given up on earlier may still be reading the module: the module is not free to go
  // until it has ended. Those that did end are never freed (Release leaked them); they are done with.
  std::erase_if(Left_, [boundMs](TThread* t) { return t->WaitFor(boundMs); });
  return ended && Left_.empty();
}

int32_t TORVXModule::StartWaveform(int32_t MeasureType, double frequency, double duration) {
  (void)MeasureType;
  const int32_t enabled = EnableWaveforms.load();
  if (enabled == 0) return 0;
  if (!(duration > 0 && duration <= 1)) duration = 1;
  int32_t n = 0;
  TruncToInt32(frequency * duration, n);
  if (enabled != -1 && n >= enabled) n = enabled;
  // One capture at a time: the previous one is over (or ended) before the module's recorder is reset.
  if (!Recorder_->EndPreviousCapture()) return -1;
  int32_t st = SendSDO(kRecorderControl, kRecorderReset);
  WaitMs(kRecorderStepMs);
  if (st == 0) st = SendSDO(kRecorderPoints, n);
  if (st == 0) st = SendSDO(kRecorderChannel, 1);
  if (st == 0) st = SendSDO(kRecorderControl, kRecorderStart);
  if (st != 0) return st;
  WaitMs(kRecorderStepMs);
  if (!Recorder_->Begin(duration, n)) return -1;
  WaitMs(kRecorderStepMs);
  return 0;
}

namespace {

std::string WaveformFileName() {
  const std::string data = CurrentDataFileName();
  if (!data.empty() && datafile_io::Exists(data) && data.size() > 4)
    return data.substr(0, data.size() - 4) + ".wav.dat";
  const TLocalDateTime t = CurrentLocalDateTime();
  return (gPaths.LogFilesFolder /
          Format("waveform-%.2d%.2d%.2d-%.2d%.2d.wav.dat", t.Year % 100, t.Month, t.Day, t.Hour, t.Minute))
      .string();
}

}  // namespace

int32_t TORVXModule::ProcessWaveform(int32_t npoint, double frequency, double drive) {
  TWaveformRecorder& r = *Recorder_;
  if (r.State() == TWaveformRecorder::kIdle) return 0;
  // The capture ends within its bound once the module has its data ready; the read-out then runs at
  // the bus's pace, so the wait starts over while pairs keep arriving (at most the points asked for).
  for (int32_t pairs = -1; r.State() == TWaveformRecorder::kRecording && !StopRequested();) {
    if (r.PairsRead() == pairs) break;
    pairs = r.PairsRead();
    PollUntil(
        [&r, pairs] {
          return r.State() != TWaveformRecorder::kRecording || StopRequested() || r.PairsRead() != pairs;
        },
        kProcessPollMs, r.CaptureBoundMs() + TWaveformRecorder::kMarginMs);
  }
  if (r.State() != TWaveformRecorder::kReady) {
    r.EndPreviousCapture();
    r.SetState(TWaveformRecorder::kIdle);
    return -1;
  }
  const std::string name = WaveformFileName();
  const int32_t count = r.WaveCount();
  if (count == 0) {
    r.SetState(TWaveformRecorder::kIdle);
    return -1;
  }
  std::string lines;
  const double step = IsSimulated() ? 1.0 / 64 : 1.0 / 32;
  for (int32_t k = 1; k <= count; ++k) {
    const double t = r.WaveStart() + (k - 1) * step;
    lines +=
        Format("%g,%g,%g,%g,%g,%d,%d", t, r.WaveSignal(k), r.WaveCalCoil(k), drive, frequency, npoint, k) +
        "\r\n";
  }
  int32_t io = 0;
  if (!datafile_io::Exists(name)) {
    datafile_io::CreateParentFolders(name);
    // A new file appears whole, header and samples, or not at all.
    io = datafile_io::ReplaceWhole(
        name, "[Data]\r\ntime,signal(V),calcoil(V),drive,frequency,AC point,bin\r\n" + lines);
  } else {
    io = datafile_io::AppendBytes(name, lines, false);
  }
  r.SetState(TWaveformRecorder::kIdle);
  return io == 0 ? 0 : -1;
}
