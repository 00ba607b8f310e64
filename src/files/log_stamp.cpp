/*
 * Produces the fixed-layout date, time and seconds texts. CurrentLocalDateTime uses a replaceable
 * clock source, shared under gSourceLock, or the system clock when no source is set. The text
 * functions only format numbers they are given, so a test that sets a fixed source gets the same
 * texts every time.
 */
#include "files/log_stamp.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

// Guards gSource. It is held only while the function is copied, never while the source runs.
std::mutex gSourceLock;
std::function<TLocalDateTime()> gSource;

// The wall-clock date is not option time: the time scale of simulated runs must not move the
// calendar, so this reads the system clock itself.
TLocalDateTime SystemLocalDateTime() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&now, &tm);
  // std::tm counts years from 1900 and months from 0, hence the offsets; tm_year 126 and tm_mon 2
  // give 2026 and 3.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

TLocalDateTime CurrentLocalDateTime() {
  std::function<TLocalDateTime()> source;
  {
    std::lock_guard lk(gSourceLock);
    source = gSource;
  }
  // The copied source is called outside the lock, so a slow source does not block
  // SetLocalDateTimeSource.
  return source ? source() : SystemLocalDateTime();
}

void SetLocalDateTimeSource(std::function<TLocalDateTime()> source) {
  std::lock_guard lk(gSourceLock);
  gSource = std::move(source);
}

std::string DateTimeText(const TLocalDateTime& t) {
  char buf[64];
  // Fields are padded but not range-checked; a value with more digits than its width is printed in
  // full.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                t.Second);
  return buf;
}

std::string TimeText(const TLocalDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
  return buf;
}

std::string NowDateTimeText() {
  return DateTimeText(CurrentLocalDateTime());
}

std::string NowTimeText() {
  return TimeText(CurrentLocalDateTime());
}

std::string SecondsText(double seconds) {
  if (!std::isfinite(seconds)) return "0.000";
  char buf[64];
  // to_chars always uses '.' and rounds to 3 decimals, so 12.3456 gives "12.346". A buffer too
  // small for a huge value gives "0.000".
  const auto r = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed, 3);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.000");
}
