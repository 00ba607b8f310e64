#pragma once
#include <cstdint>
#include <string>

// The one owner of the sample motion. Everything that moves or oscillates the sample (the AC and DC
// runs, the locate operations, the centring scans, the travel check, the motor's idle stop) takes the
// motion here before its first motor command and gives it back after its last. A second taker is
// refused at once and learns who has it, so two threads never drive the motor together.
//
// Taking and giving back may happen on different threads (a run is claimed by the window or sequence
// step that starts it and given back by the measurement thread when it ends): a claim is a token.

enum class TMotionTask : int32_t {
  kNone = 0,
  kACRun,
  kDCRun,
  kTouchdown,
  kScan,        // a centring scan of a locate request or a locate step
  kWizardScan,  // the sample wizard's centring scan
  kMove,
  kHome,
  kTravelCheck,
  kIdleStop,  // the measurement thread stops the oscillation after a run
  kBringUp,   // the motor's travel check and homing at bring-up
};

// Takes the motion for `task`: a token (> 0), or 0 when another task holds it. The two runs share the
// measurement thread and hand the motion on between them: a run may take it while a run holds it
// (the token stays the same).
uint64_t TakeMotion(TMotionTask task);
// Gives the motion back; only the token of the present holder frees it. True when it did.
bool GiveMotion(uint64_t token);
// Who holds the motion now (kNone when nobody).
TMotionTask MotionHolder();
// "Cannot start the DC measurement while a touchdown is running": what a refused `wanted` says.
std::string MotionRefusal(TMotionTask wanted);
// Frees the motion whoever holds it (tests, removal of the option).
void ResetMotionOwner();

// The motion for the length of a scope on one thread. Check Held() before the first motor command;
// a lease that was refused gives nothing back.
class TMotionLease {
 public:
  explicit TMotionLease(TMotionTask task) : Token_(TakeMotion(task)) {}
  ~TMotionLease() { GiveMotion(Token_); }
  TMotionLease(const TMotionLease&) = delete;
  TMotionLease& operator=(const TMotionLease&) = delete;
  bool Held() const { return Token_ != 0; }

 private:
  uint64_t Token_;
};
