/*
 * Holds a running sequence while one step is processed and releases it only for the step that set
 * it. The status check picks the mechanism: the host's own holdoff call for a host macro, or a
 * HOLDOFF command for a controller sequence. Steps are numbered under a lock.
 */
#include "option/holdoff.h"

#include <atomic>
#include <mutex>

#include "common/number_format.h"
#include "common/wait.h"
#include "files/trace.h"
#include "option/host_services.h"
#include "option/option_globals.h"
#include "option/platform_channel.h"

namespace {
std::mutex gHoldoffLock;
uint64_t gLastStep = 0;  // last step started
uint64_t gHolding = 0;   // step whose hold is still in force (0 = none)
std::atomic<bool> HoldoffSent{false};
}  // namespace

int32_t GetSequenceStatus() {
  if (HostGetMacroState() != 0) return 1;
  if (gOption.PlatformKind.load() != kPlatformZnta) return 0;
  std::string reply;
  // A true return from QueryPlatform is handled as a failed query. The query is retried once after
  // 500 ms, and a second failure reports that no sequence runs.
  if (QueryPlatform("SEQSTAT?", reply)) {
    WaitMs(500);
    if (QueryPlatform("SEQSTAT?", reply)) return 0;
  }
  // A reply starting with "0" means no controller sequence; anything else counts as one running.
  return reply.rfind("0", 0) == 0 ? 0 : 2;
}

uint64_t SetHoldoff(double tag) {
  const int32_t s = GetSequenceStatus();
  Trace(kTraceSequence, "Set Holdoff " + FormatG(tag) + " seqstatus = " + std::to_string(s));
  if (s == 1) {
    HostSetHoldoffState(1);
  } else if (s == 2) {
    HoldoffSent = true;
    std::string reply;
    QueryPlatform("HOLDOFF 1 10080", reply);
  }
  std::lock_guard lk(gHoldoffLock);
  // The counter only increases, so a step number is never reused.
  gHolding = ++gLastStep;
  return gHolding;
}

bool ReleaseHoldoff(double tag, uint64_t step) {
  {
    std::lock_guard lk(gHoldoffLock);
    if (step != 0 && step != gHolding) {
      Trace(kTraceSequence, "Release Holdoff " + FormatG(tag) + " ignored: step already released");
      return true;
    }
    gHolding = 0;
  }
  const int32_t s = GetSequenceStatus();
  Trace(kTraceSequence, "Release Holdoff " + FormatG(tag) + " seqstatus = " + std::to_string(s));
  if (s == 1) {
    HostSetHoldoffState(0);
    return true;
  }
  if (s == 2) {
    // HOLDOFF -1 is sent only when SetHoldoff sent HOLDOFF 1; the exchange clears the flag, so it
    // is sent once.
    if (!HoldoffSent.exchange(false)) return true;
    std::string reply;
    return !QueryPlatform("HOLDOFF -1", reply);
  }
  // Status 0 returns false: nothing was asked to release.
  return false;
}

uint64_t CurrentHoldoffStep() {
  std::lock_guard lk(gHoldoffLock);
  return gHolding;
}

void ResetHoldoff() {
  std::lock_guard lk(gHoldoffLock);
  gHolding = 0;
  HoldoffSent = false;
}
