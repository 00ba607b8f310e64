/*
 * Holds the platform's field and temperature limits in atomics and updates them from "$LIMITS?"
 * replies. A query function is installed at run time and copied out under a lock for each call;
 * every reply must pass its check before any limit changes, and a failed query leaves the values
 * as they are.
 */
#include "seqcmd/platform_limits.h"

#include <mutex>

#include "common/unset.h"
#include "option/option_globals.h"

// Initial values; ResetPlatformLimits restores exactly these.
std::atomic<double> FieldLimitMin{-160000};
std::atomic<double> FieldLimitMax{160000};
std::atomic<double> FieldStepSize{0.01};
std::atomic<double> FieldRateMin{1};
std::atomic<double> FieldRateMax{1000};
std::atomic<double> TempLimitMin{1.7};
std::atomic<double> TempLimitMax{400};
std::atomic<double> TempRateMin{0.001};
std::atomic<double> TempRateMax{20};

namespace {
std::mutex gQueryLock;
TLimitQuery gQuery;

// An index past the end of the reply gives UnsetValue, so a short reply needs no length check.
double Item(const std::vector<double>& v, std::size_t i) {
  return i < v.size() ? v[i] : UnsetValue;
}

// The query is copied under the lock and called outside it, so a slow platform call never blocks
// SetPlatformLimitQuery; an empty function counts as a failed query.
bool Query(const std::string& command, std::vector<double>& numbers) {
  TLimitQuery q;
  {
    std::lock_guard lk(gQueryLock);
    q = gQuery;
  }
  return q && q(command, numbers);
}
}  // namespace

void ResetPlatformLimits() {
  FieldLimitMin = -160000;
  FieldLimitMax = 160000;
  FieldStepSize = 0.01;
  FieldRateMin = 1;
  FieldRateMax = 1000;
  TempLimitMin = 1.7;
  TempLimitMax = 400;
  TempRateMin = 0.001;
  TempRateMax = 20;
}

void SetFieldLimitsForPlatform(int32_t platformKind) {
  double limit = 0;
  switch (platformKind) {
    case kPlatformCalvon:
      limit = 30000;
      break;
    case kPlatformZnta:
      limit = 160000;
      break;
    case kPlatformGlacio:
      limit = 140000;
      break;
    // Unknown kinds return before writing, keeping the present limits.
    default:
      return;
  }
  FieldLimitMin = -limit;
  FieldLimitMax = limit;
}

void ApplyFieldLimitReply(const std::vector<double>& numbers) {
  // Written as a negated comparison so a NaN test number also rejects the reply.
  if (!(Item(numbers, 2) > 0)) return;
  FieldLimitMin = Item(numbers, 0);
  FieldLimitMax = Item(numbers, 1);
  // Example: a maximum of 160000 Oe gives a step of about 0.61 Oe.
  FieldStepSize = Item(numbers, 1) / 262144.0;
}

// A rate reply names no third number; a missing maximum would otherwise become the unset marker.
void ApplyFieldRateReply(const std::vector<double>& numbers) {
  if (!(Item(numbers, 0) > 0) || IsUnset(Item(numbers, 1))) return;
  FieldRateMin = Item(numbers, 0);
  FieldRateMax = Item(numbers, 1);
}

void ApplyTemperatureLimitReply(const std::vector<double>& numbers) {
  if (!(Item(numbers, 2) > 0)) return;
  TempLimitMin = Item(numbers, 0);
  TempLimitMax = Item(numbers, 1);
}

void ApplyTemperatureRateReply(const std::vector<double>& numbers) {
  if (!(Item(numbers, 0) > 0) || IsUnset(Item(numbers, 1))) return;
  TempRateMin = Item(numbers, 0);
  TempRateMax = Item(numbers, 1);
}

void SetPlatformLimitQuery(TLimitQuery query) {
  std::lock_guard lk(gQueryLock);
  gQuery = std::move(query);
}

void RefreshFieldLimits() {
  std::vector<double> n;
  if (Query("$LIMITS? FIELD 1", n)) ApplyFieldLimitReply(n);
  // Cleared so the second reply is not appended to the first one's numbers.
  n.clear();
  if (Query("$LIMITS? FIELD 2", n)) ApplyFieldRateReply(n);
}

void RefreshTemperatureLimits() {
  std::vector<double> n;
  if (Query("$LIMITS? TEMP 1", n)) ApplyTemperatureLimitReply(n);
  n.clear();
  if (Query("$LIMITS? TEMP 2", n)) ApplyTemperatureRateReply(n);
}

void RefreshPlatformLimits() {
  RefreshFieldLimits();
  RefreshTemperatureLimits();
}
