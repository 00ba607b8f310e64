#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

// Modules that stopped answering during a run, and their reset.

// Set by the runs' hardware checks; handled (and cleared) before the next run set.
extern std::atomic<bool> ModuleOffline;
extern std::atomic<bool> MotorOffline;

// The fixed key that restarts a module when written to its reset command (parameter 6).
inline constexpr uint32_t kModuleResetKey = 0x64616F6C;
// How long a module takes to restart after its reset key before it is initialised again (ms).
inline constexpr double kModuleResetWaitMs = 5000;
// Bound of the measurement thread's wait for the reset it handed to the UI thread (ms, option time).
inline constexpr double kResetRequestBoundMs = 120000;

enum : int32_t {
  kResetNothing = 0,  // nothing was offline, or AUTORESET is off
  kResetDone = 1,     // at least one module was reset and initialised again
  kResetFailed = 2,   // a reset module did not initialise again
  kResetNotRun = -1,  // the reset could not run (the option is being removed, the worker stopped, or
                      // the UI thread did not take it within the bound)
};

// Tests both modules and resets those that are offline, when the settings' AUTORESET is on: motor
// configuration marker (parameter 126) and module gain (parameter 16), each read twice; a failed or 0
// read marks the module offline, which is reported at level 2, reset with its key and, after the reset
// wait, initialised again. The reset touches the bus objects the UI timers use, so it runs on the UI
// thread: from another thread it is handed over and waited for (bounded; given up at once while the
// option is being removed). Both offline flags are cleared in every case.
int32_t ResetOfflineModules();

// Runs `job` on the UI thread and waits for it to finish: true when it ran to its end. On the UI
// thread the job runs at once. From another thread the wait is at most boundMs of option time and ends
// early (false) while the option is being removed or when the calling worker is told to stop; a job
// that has not started by then never runs.
bool RunOnUiThreadAndWait(std::function<void()> job, double boundMs);

void ResetOfflineFlags();
