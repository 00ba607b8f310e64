#pragma once
// What the bench host reads from the user: waits in scripts and sequence files and the text of
// those files.
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

// The byte-order mark some editors put at the start of a UTF-8 file: a script or sequence file read
// with one reads as without it.
inline const std::string kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The bound of every wait the bench host is asked for (WAIT and WAITFOR's TIMEOUT in a sequence file,
// the script verbs `sleep` and `ready`): a week of option time. Anything longer is a typing mistake,
// and a bound keeps the wait's end and the printed times finite.
inline constexpr double kMaxHostWaitSeconds = 604800;

// A number of seconds as typed: finite, 0 or more, at most kMaxHostWaitSeconds; a leading '+' is
// allowed.
inline bool ParseWaitSeconds(const std::string& text, double& seconds) {
  const char* b = text.data();
  const char* e = b + text.size();
  if (b != e && *b == '+') ++b;
  double v = 0;
  const auto r = std::from_chars(b, e, v);
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v) || v < 0 || v > kMaxHostWaitSeconds)
    return false;
  seconds = v;
  return true;
}

// Seconds with one decimal for progress lines; a value no line should carry (not finite, or beyond
// any wait's bound) is written in the general form instead of overrunning the buffer.
inline std::string SecondsText(double s) {
  if (!(s > 0)) s = 0;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, s, std::chars_format::fixed, 1);
  if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, s, std::chars_format::general, 6);
  if (r.ec != std::errc()) return "?";
  return std::string(buf, r.ptr);
}
