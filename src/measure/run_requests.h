#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

// Requests and states shared between the windows and sequence commands (UI thread) and the measurement
// and locate threads. Every one is atomic: writers and readers sit on different threads and only ever
// exchange single values.

// AC run (measurement thread).
extern std::atomic<bool> ACStartRequest;
extern std::atomic<bool> ACStopRequest;
extern std::atomic<bool> ACPauseRequest;
extern std::atomic<bool> ACHoldoffPending;  // the AC step holds the host's sequence until the run ends
extern std::atomic<int32_t> ACRunState;     // 1 while an AC run is under way, else 0
// The AC run was started by a sequence step that waits for it (the run's fSequenceWaiting).
extern std::atomic<bool> ACSequenceWaiting;
// The holdoff step the AC run releases when it ends (0 = whichever step holds then). The sequence step
// stores it together with its start request, so a late release can never free a later step.
extern std::atomic<uint64_t> ACHoldoffStep;

// DC run and sweeps (measurement thread).
extern std::atomic<bool> DCStartRequest;
extern std::atomic<bool> DCStopRequest;
extern std::atomic<bool> DCPauseRequest;
// A sequence step waits for the DC run (the run's fSequenceWaiting) and the holdoff step it releases.
extern std::atomic<bool> DCSequenceWaiting;
extern std::atomic<uint64_t> DCHoldoffStep;
// 1 while a DC measurement runs, 3 during a re-centring inside a run, 0 otherwise (4 is also a centring
// state: a cancel waits without time-out while it is 3 or 4).
extern std::atomic<int32_t> MeasureState;
// Set by the measurement thread while one of its passes is busy with a measurement.
extern std::atomic<bool> MeasurementThreadBusy;

// A centring handed by the locate step to a running continuous DC run.
extern std::atomic<bool> CentreRequest;
extern std::atomic<int32_t> CentreRequestKind;

// Raised to stop whatever the locate thread or a centring scan is doing.
extern std::atomic<bool> LocateAbort;

// True while the measurement thread reports a measurement, or either run state is non-zero.
bool IsMeasurementRunning();

// Raise a start for the measurement thread. The run takes the sample motion first: while a locate,
// a scan or the wizard has it, nothing is raised, the refusal is shown on the status line and the
// answer is false. A stop left over from before (a Stop pressed with nothing running, an abort of a
// run that had already ended, a cancel of an earlier locate) is cleared here, by whoever starts, and
// never by the thread: a stop raised after this start must reach the run even while the thread is
// still busy stopping the module before it begins.
[[nodiscard]] bool RequestACStart();
[[nodiscard]] bool RequestDCStart();

// The measurement thread gives the runs' motion back once no run is under way or asked for (after
// each of its passes), and whatever the state when it ends.
void GiveRunMotionWhenIdle();
void GiveRunMotion();

// Wakes the measurement thread's idle wait. The thread installs the hook when it is created (and clears
// it with an empty function before it goes away); without a hook the signal is dropped and the thread
// notices the request on its next 25 ms pass.
void SetRunWakeHook(std::function<void()> hook);
void SignalRunWakeEvent();

// Clears every flag and state and removes the wake hook (tests and uninstall).
void ResetRunRequests();
