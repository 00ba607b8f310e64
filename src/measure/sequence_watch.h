#pragma once

// Whether the host's sequence has ended, for a run a sequence started (it ends with that sequence).
// Asking is a host or controller round trip and the runs check at every wait step, so the answer is
// kept for 500 ms of option time. One per run; used on the measurement thread only.
class TSequenceWatch {
 public:
  bool SequenceGone();
  // The next call asks the host again (a new run).
  void Reset() { CheckedAt_ = -1e300; }

 private:
  double CheckedAt_ = -1e300;
  bool Gone_ = false;
};
