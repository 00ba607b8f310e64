/*
 * Keeps a bounded queue of per-point progress under one mutex and stamps each point with a rising
 * serial as it is published. Readers fetch by serial, and two helpers estimate the time left and
 * format a point as one line.
 */
#include "measure/run_progress.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>

namespace {
// Beyond this count the oldest points are dropped. A reader lagging further sees a jump in
// serials, not the missing points.
constexpr size_t kKept = 1000;
std::mutex gProgressLock;
std::deque<TRunProgress> gPoints;
uint64_t gSerial = 0;
}  // namespace

void PublishRunProgress(TRunProgress progress) {
  std::lock_guard lock(gProgressLock);
  // Pre-increment: the first point after a reset gets 1, so a serial of 0 means none yet.
  progress.Serial = ++gSerial;
  gPoints.push_back(std::move(progress));
  while (gPoints.size() > kKept) gPoints.pop_front();
}

std::vector<TRunProgress> RunProgressSince(uint64_t after) {
  std::lock_guard lock(gProgressLock);
  std::vector<TRunProgress> out;
  // The deque is in serial order, so the result comes out oldest first.
  for (const auto& p : gPoints)
    if (p.Serial > after) out.push_back(p);
  return out;
}

uint64_t LastRunProgressSerial() {
  std::lock_guard lock(gProgressLock);
  return gSerial;
}

void ResetRunProgress() {
  std::lock_guard lock(gProgressLock);
  // The serial restarts as well: a reader still holding an old serial must ask again from 0, or it
  // misses points until the new serials pass its number.
  gPoints.clear();
  gSerial = 0;
}

double RemainingRunTimeS(int32_t done, int32_t planned, double sinceFirstS, double plannedSpacingS,
                         double firstPointS) {
  if (planned <= 0 || done <= 0) return -1;
  const int32_t left = std::max(0, planned - done);
  // E.g. done 3, planned 5, sinceFirst 4 s: the spacing is 2 s and 2 points remain, giving 4 s.
  // With one point done, planned spacing 2 s and first point 3 s, the spacing is 3 s.
  const double spacing = done > 1 ? sinceFirstS / (done - 1) : std::max(plannedSpacingS, firstPointS);
  return left * std::max(0.0, spacing);
}

std::string FormatRunProgress(const TRunProgress& p) {
  // One buffer reused for each fragment; every piece is appended straight after it is formatted,
  // and snprintf truncates rather than overflows.
  char buf[320];
  std::string count = std::to_string(p.Point);
  if (p.Planned > 0) count += "/" + std::to_string(p.Planned);
  std::string head = p.Kind + " point " + count;
  if (p.Kind == "AC") {
    std::snprintf(buf, sizeof buf, "  drive=%g Oe  f=%g Hz", p.Drive, p.Frequency);
    head += buf;
  }
  std::snprintf(buf, sizeof buf, "  H=%g Oe  T=%g K  m=%.4g emu", p.Field, p.Temperature, p.Moment);
  head += buf;
  if (p.Kind == "AC") {
    std::snprintf(buf, sizeof buf, "  m''=%.4g emu", p.Quadrature);
    head += buf;
  }
  if (!p.Valid) head += "  failed (status " + std::to_string(p.Status) + ")";
  std::snprintf(buf, sizeof buf, "  elapsed %.1f s", p.ElapsedS);
  head += buf;
  if (p.RemainingS >= 0) {
    std::snprintf(buf, sizeof buf, "  remaining %.1f s", p.RemainingS);
    head += buf;
  }
  if (!p.Sweep.empty()) {
    head += "  " + p.Sweep + " " + std::to_string(p.SweepDone) + "/" + std::to_string(p.SweepPlanned);
    if (p.PlatformRemainingS >= 0) {
      std::snprintf(buf, sizeof buf, "  platform %.1f s left", p.PlatformRemainingS);
      head += buf;
    }
  }
  return head;
}
