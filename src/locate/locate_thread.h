#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// The locate thread: runs locate requests from sequence steps and windows one at a time, so that the
// host stays responsive. A request while a measurement runs, or while another locate is pending or
// running, is refused; so is a measurement start while a locate runs (LocateBusy).

enum : int32_t {
  kLocateTouchdown = 1,
  kLocateAcScan = 2,
  kLocateDcScan = 3,
  kLocateSpecify = 4,
  kLocateMove = 5,
  kLocateHome = 6,
};

struct TLocateRequest {
  int32_t Type = 0;
  double Location = 0;        // mm: the centre (4) or the target (5)
  double Amplitude = 0;       // Oe, AC scan of a sequence step
  double Frequency = 0;       // Hz
  bool FromSequence = false;  // the step holds the host's sequence until the request ends
  uint64_t HoldoffStep = 0;   // that step (released only for it)
  bool AutoCenter = false;    // re-centring switch and deltas handed on with the request
  double DeltaTime = 0, DeltaTemperature = 0, DeltaField = 0;
};

// What the last finished request came to.
struct TLocateResult {
  uint64_t Id = 0;
  int32_t Type = 0;
  int32_t Result = -1;   // 0 success; else the operation's result (refusals: -2)
  double Center = 0;     // CenterPosition after the request
  double Touchdown = 0;  // TouchdownPosition after the request
  double Quality = 0;    // scans: the fit quality
  bool Marginal = false;
  std::string ScanFile;
};

// The re-centring settings of the last request, for the measurement runs.
struct TCentreSettings {
  bool AutoCenter = false;
  double DeltaTime = 0, DeltaTemperature = 0, DeltaField = 0;
};
TCentreSettings LastCentreSettings();

// Hands a request to the locate thread (started on first use). Returns its id (> 0), or 0 when it
// was refused; a refused sequence request has its holdoff released.
uint64_t RequestLocate(const TLocateRequest& request);
// Waits (option time, at most boundMs) until request `id` has finished; true with its result.
bool WaitForLocate(uint64_t id, double boundMs, TLocateResult& result);
// A locate is pending or running.
bool LocateBusy();
// Runs one request on the calling thread (the locate thread's body; tests). Returns the result code.
int32_t RunLocateRequest(const TLocateRequest& request, TLocateResult& result);
// Stops the locate thread (raising LocateAbort) and joins it with a bound of real time; at removal.
// False when it did not end in time: it is then left running, and what it uses must not be freed.
bool StopLocateThread();

// Appends a locate row to the current data file; 0. Any thread.
int32_t UpdateDatafile(int32_t LocateType, double Location);
