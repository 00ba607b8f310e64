/*
 * Holds the single claim on the sample motion as a task and a token, both guarded by one mutex.
 * TakeMotion gives a fresh token from a counter when nobody holds the motion. GiveMotion clears
 * the claim only for the matching token. MotionRefusal builds its text from the wanted task and
 * the present holder.
 */
#include "bus/motion_owner.h"

#include <mutex>

namespace {

std::mutex gMotionLock;
TMotionTask gMotionTask = TMotionTask::kNone;  // gMotionLock
// 0 while nobody holds the motion.
uint64_t gMotionToken = 0;                     // gMotionLock
// Starts at 1, so a granted token is never the 0 that means refused.
uint64_t gNextMotionToken = 1;                 // gMotionLock

bool IsRun(TMotionTask task) {
  return task == TMotionTask::kACRun || task == TMotionTask::kDCRun;
}

// What a taker wanted to do, after "Cannot ".
const char* Wanted(TMotionTask task) {
  switch (task) {
    case TMotionTask::kACRun:
      return "start the AC measurement";
    case TMotionTask::kDCRun:
      return "start the DC measurement";
    case TMotionTask::kTouchdown:
      return "start a touchdown";
    case TMotionTask::kScan:
      return "start a centering scan";
    case TMotionTask::kWizardScan:
      return "start the sample centering scan";
    case TMotionTask::kMove:
      return "move the sample";
    case TMotionTask::kHome:
      return "home the motor";
    case TMotionTask::kTravelCheck:
      return "check the motor travel";
    case TMotionTask::kIdleStop:
      return "stop the motor";
    case TMotionTask::kBringUp:
      return "check the motor limits";
    case TMotionTask::kNone:
      break;
  }
  // kNone falls through to the generic wording.
  return "move the sample";
}

// What the holder is doing, after "while ".
const char* Doing(TMotionTask task) {
  switch (task) {
    case TMotionTask::kACRun:
      return "an AC measurement is running";
    case TMotionTask::kDCRun:
      return "a DC measurement is running";
    case TMotionTask::kTouchdown:
      return "a touchdown is running";
    case TMotionTask::kScan:
      return "a centering scan is running";
    case TMotionTask::kWizardScan:
      return "the sample wizard's centering scan is running";
    case TMotionTask::kMove:
      return "the sample is moving";
    case TMotionTask::kHome:
      return "the motor is homing";
    case TMotionTask::kTravelCheck:
      return "the motor travel is being checked";
    case TMotionTask::kIdleStop:
      return "the motor is being stopped";
    case TMotionTask::kBringUp:
      return "the motor limits are being checked";
    case TMotionTask::kNone:
      break;
  }
  return "the motor is in use";
}

}  // namespace

uint64_t TakeMotion(TMotionTask task) {
  if (task == TMotionTask::kNone) return 0;
  std::lock_guard lk(gMotionLock);
  if (gMotionTask != TMotionTask::kNone) {
    // A run may take the motion from a run. For example, with kACRun held, taking kDCRun makes the
    // holder kDCRun and returns the same token. Any other pair is refused and leaves the holder as
    // it was.
    if (!(IsRun(gMotionTask) && IsRun(task))) return 0;
    gMotionTask = task;
    return gMotionToken;
  }
  gMotionTask = task;
  gMotionToken = gNextMotionToken++;
  return gMotionToken;
}

bool GiveMotion(uint64_t token) {
  // 0 is a refused claim, so a refused TMotionLease frees nothing.
  if (token == 0) return false;
  std::lock_guard lk(gMotionLock);
  // A token from an earlier claim, or one given back twice, changes nothing.
  if (token != gMotionToken || gMotionTask == TMotionTask::kNone) return false;
  gMotionTask = TMotionTask::kNone;
  gMotionToken = 0;
  return true;
}

TMotionTask MotionHolder() {
  std::lock_guard lk(gMotionLock);
  return gMotionTask;
}

std::string MotionRefusal(TMotionTask wanted) {
  // The holder is read under a separate lock and may already be free. Then Doing(kNone) says "the
  // motor is in use".
  return std::string("Cannot ") + Wanted(wanted) + " while " + Doing(MotionHolder());
}

void ResetMotionOwner() {
  std::lock_guard lk(gMotionLock);
  // gNextMotionToken is kept, so tokens handed out before the reset can never free a later claim.
  gMotionTask = TMotionTask::kNone;
  gMotionToken = 0;
}
