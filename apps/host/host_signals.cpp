#include "host_signals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "bench_host.h"

namespace {

std::atomic<int> gHostStopSignals{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopSignal(int) {
  if (gHostStopSignals.fetch_add(1) >= 1) _exit(kStopSignalExitStatus);
  static const char kNote[] = "\norvx-host: stopping (once more ends at once)\n";
  const ssize_t ignored = write(STDERR_FILENO, kNote, sizeof kNote - 1);
  (void)ignored;
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopSignalled() {
  return gHostStopSignals.load() > 0;
}

void TBenchHost::CheckStopSignal() {
  if (StopSignalled()) StopOnSignal();
}

void TBenchHost::StopOnSignal() {
  if (StoppingOnSignal_) return;
  StoppingOnSignal_ = true;
  if (Option_ != nullptr) {
    // As the measure windows' Stop: the AC and DC runs are told to stop; their steps release the hold.
    for (const char* keyword : {"ORV2AC", "ORV2AD"}) {
      TClassEntry c{};
      if (!Host_.FindClass(keyword, c)) continue;
      int32_t value = 0;
      Plugin_.orvx_AbortMeasurement(Option_, c.HMeasure, 0, &value);
    }
    KeptSequence_ = false;
    Host_.SetSequenceRunning(false);
    int32_t value = 0;
    Plugin_.orvx_Uninstall(Option_, &value);
    Out_ << "stopped by a signal: measurement stopped, option uninstalled (Value=" << value << ")\n";
  }
  Out_.flush();
  Err_.flush();
  std::cout.flush();
  std::cerr.flush();
  // The option's threads are ended by its uninstall; the rest of the process needs no unwinding.
  std::_Exit(kStopSignalExitStatus);
}
