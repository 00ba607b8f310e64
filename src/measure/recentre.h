#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Automatic re-centring inside the AC and DC runs: a touchdown at intervals of time, temperature or
// field, so a sample that moves as the rod contracts or expands stays centred during long runs.

enum class TRunKind : int32_t { AC = 0, DC = 1 };

// A run's re-centring switch and deltas. The window or the sequence step writes them before it raises
// the run's start request; the run reads them before each setting or point.
struct TRunCentreSettings {
  bool AutoCenter = false;
  double DeltaTime = 0;         // min; 0 = not by time
  double DeltaTemperature = 0;  // K; 0 = not by temperature
  double DeltaField = 0;        // Oe; 0 = not by field
};

// Any thread; one lock, copies.
TRunCentreSettings RunCentreSettings(TRunKind run);
void SetRunCentreSettings(TRunKind run, const TRunCentreSettings& settings);
// Both runs back to auto-centring off with the settings file's deltas (install, tests).
void ResetRunCentreSettings();

// True when a touchdown is due under `settings`: auto-centring on, not the NIMB variant (no motor), a
// motor present, the coil's sample offset known (a touchdown needs it), and at least one enabled delta
// exceeded since the reference: the last touchdown, or the last re-centring attempt when that is newer
// (a failing touchdown is then not retried at every point). With no reference at all it is due.
bool NeedsRecentre(const TRunCentreSettings& settings);

// Re-centres by touchdown (measurement thread). Stops the measurement module, sets MeasureState to 3
// for the touchdown and restores it after. On success the new centre goes to `center` (the run's
// fCenter) and CenterPosition, the main window is told, and a locate row of type 7 is appended to the
// data file. Then the module is restarted with `restartText` as its trace. `cancelled` (may be empty)
// is asked before the touchdown starts. Returns 0 on success, else the touchdown's result (1 when it
// was cancelled or the offset is unknown).
int32_t Recentre(const std::string& restartText, double& center, const std::function<bool()>& cancelled = {});

// Forgets the last re-centring attempt (tests, install).
void ResetRecentreAttempt();
