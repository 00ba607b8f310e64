/*
 * Holds the per-run offline flags and, when auto-reset is on, resets modules that stopped
 * answering on the UI thread while the calling thread waits with a bound. ResetOfflineModules
 * wraps the work in a job, RunOnUiThreadAndWait posts it and polls for completion, and
 * ResetOnUiThread probes each module, sends its reset key, waits and reruns the bring-up
 * initialisation. State shared by the waiter and the job lives in heap blocks, so an abandoned
 * wait leaves nothing dangling.
 */
#include "measure/offline_reset.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "bus/bring_up.h"
#include "bus/motor.h"
#include "bus/motor_table.h"
#include "common/clock.h"
#include "common/wait.h"
#include "config/settings.h"
#include "files/status.h"
#include "files/trace.h"
#include "lockin/orvx_module.h"
#include "option/option_globals.h"
#include "platform/thread.h"
#include "platform/ui_loop.h"

std::atomic<bool> ModuleOffline{false};
std::atomic<bool> MotorOffline{false};

namespace {

constexpr int32_t kResetCommandParam = 6;
constexpr double kWaitStepMs = 15;

// A module answers when either of two reads of `param` succeeds with a non-zero value.
template <typename TRead>
bool Answers(TRead read) {
  // Two attempts tolerate a single lost or zero reply; only two failures in a row count as
  // offline.
  for (int attempt = 0; attempt < 2; ++attempt) {
    double value = 0;
    if (read(value) == 0 && value != 0) return true;
  }
  return false;
}

// The reset itself (UI thread): the modules' objects and the timers that use them live there.
int32_t ResetOnUiThread() {
  bool reset = false;
  bool failed = false;
  if (TMotor* m = Motor()) {
    if (!Answers([m](double& v) { return m->ReadSDO(motor_param::kConfigMarker, v); })) {
      ShowStatus(2, "Motor module is offline, attempting to reset...");
      m->SendSDO(kResetCommandParam, static_cast<double>(kModuleResetKey));
      reset = true;
    }
  }
  bool orvxReset = false;
  if (TORVXModule* o = OrvxModule()) {
    if (!Answers([o](double& v) { return o->ReadGain(v); })) {
      ShowStatus(2, "ORVX module is offline, attempting to reset...");
      o->SendSDO(kResetCommandParam, static_cast<double>(kModuleResetKey));
      reset = true;
      orvxReset = true;
    }
  }
  // With nothing reset it returns before the 5000 ms restart wait, so a check of healthy modules
  // costs only the probes.
  if (!reset) return kResetNothing;
  WaitMs(kModuleResetWaitMs);
  if (gOption.OptionState.load() == -1) return kResetNotRun;
  // A restarted module has lost its configuration: the bring-up's own steps set it up again.
  TModuleInfo info;
  // The motor is initialised again whenever it exists, even when only the other module was reset;
  // the other module is initialised only when it was reset.
  if (Motor() != nullptr && gBringUpSteps.InitializeMotor && gBringUpSteps.InitializeMotor(info) != 0)
    failed = true;
  if (orvxReset && gBringUpSteps.InitializeOrvx && gBringUpSteps.InitializeOrvx(info) != 0) failed = true;
  Trace(kTraceAcSteps, failed ? "Module reset failed" : "Module reset done");
  return failed ? kResetFailed : kResetDone;
}

struct TUiJob {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Started = false;
  bool Done = false;
  bool Abandoned = false;
  std::function<void()> Job;
};

}  // namespace

bool RunOnUiThreadAndWait(std::function<void()> job, double boundMs) {
  if (ui::IsUiThread()) {
    job();
    return true;
  }
  auto state = std::make_shared<TUiJob>();
  state->Job = std::move(job);
  ui::Post([state] {
    {
      std::lock_guard lk(state->Lock);
      // Checking Abandoned under the lock means a job posted but not yet started when the waiter
      // gives up never runs; a job already Started runs to its end with nobody waiting.
      if (state->Abandoned) return;
      state->Started = true;
    }
    state->Job();
    {
      std::lock_guard lk(state->Lock);
      state->Done = true;
    }
    state->Changed.notify_all();
  });
  const double deadline = ElapsedMilliseconds() + boundMs;
  std::unique_lock lk(state->Lock);
  while (!state->Done) {
    const bool giveUp =
        gOption.OptionState.load() == -1 || CurrentThreadTerminated() || ElapsedMilliseconds() >= deadline;
    if (giveUp) {
      state->Abandoned = true;
      return false;
    }
    // Waking every 15 ms lets the loop notice option removal, thread termination or the deadline
    // even when no notification arrives.
    state->Changed.wait_for(lk, RealDuration(kWaitStepMs));
  }
  return true;
}

int32_t ResetOfflineModules() {
  int32_t result = kResetNothing;
  if (gSettings.AutoReset != 0 && (ModuleOffline.load() || MotorOffline.load())) {
    result = kResetNotRun;
    // Shared with the job: a job that outlives an abandoned wait must not write into this frame.
    auto outcome = std::make_shared<std::atomic<int32_t>>(kResetNotRun);
    if (RunOnUiThreadAndWait([outcome] { *outcome = ResetOnUiThread(); }, kResetRequestBoundMs))
      result = outcome->load();
  }
  // Cleared whatever the outcome, so a failed or skipped reset is not tried again until a run sets
  // the flags anew.
  ModuleOffline = false;
  MotorOffline = false;
  return result;
}

void ResetOfflineFlags() {
  ModuleOffline = false;
  MotorOffline = false;
}
