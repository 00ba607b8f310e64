/*
 * Writes and reads numbers through to_chars and from_chars, independent of locale. FormatG rounds
 * through Decompose into a digit string and a decimal exponent, then builds either the plain or
 * the exponent form. FormatFixed and ExponentForm wrap fixed and scientific to_chars. FormatArgs
 * walks a printf-like format, parses each conversion into a TSpec, and turns the next variant
 * argument into text with Convert. Convert uses the ArgAs helpers to coerce between alternatives,
 * and Pad to apply sign and width.
 */
#include "common/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Splits a finite, non-zero value rounded to `digits` significant digits into its sign, its digit string
// without trailing zeros, and its decimal exponent (v = d.ddd * 10^exp).
struct TDecimal {
  bool negative = false;
  // Holds at least one digit and no decimal point.
  std::string digits;
  int exponent = 0;
};

TDecimal Decompose(double v, int digits) {
  char buf[64];
  // For example, -1234.5 with 3 digits gives "-1.23e+03": negative, digits "123", exponent 3; 0.5
  // gives "5.00e-01", which trims to "5" with exponent -1.
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  TDecimal d;
  if (!text.empty() && text.front() == '-') {
    d.negative = true;
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits.push_back(c);
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  std::string_view exp = text.substr(e + 1);
  // from_chars accepts a leading '-' but not '+', so a '+' is dropped first.
  if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), d.exponent);
  return d;
}

// Whether the rounded decimal still reads as a finite double.
bool FitsDouble(const TDecimal& d) {
  // Rebuilds the rounded value as d.ddd e x; from_chars reports result_out_of_range when the value
  // overflows.
  std::string text = d.digits.substr(0, 1) + "." + d.digits.substr(1) + "e" + std::to_string(d.exponent);
  double v = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  return res.ec == std::errc() && std::isfinite(v);
}

std::string NonFinite(double v) {
  if (std::isnan(v)) return "NAN";
  return v < 0 ? "-INF" : "INF";
}

}  // namespace

std::string FormatG(double v) {
  return FormatG(v, 15);
}

std::string FormatG(double v, int significantDigits) {
  if (!std::isfinite(v)) return NonFinite(v);
  if (v == 0.0) return "0";
  const int p = std::clamp(significantDigits, 1, 17);
  const TDecimal d = Decompose(v, p);
  // Only exponents of 308 or more can round past the largest double; p is 17 on the retry, so this
  // recursion stops.
  if (d.exponent >= 308 && p < 17 && !FitsDouble(d)) {
    // Next to the largest double, rounding up leaves the range of a double; such a value is written with
    // all 17 digits so that it still reads back.
    return FormatG(v, 17);
  }
  std::string out = d.negative ? "-" : "";
  const int x = d.exponent;
  // With p 15: 1e15 has x 15 and gives "1E15"; 1e-6 has x -6 and gives "1E-6"; 0.00001 has x -5
  // and stays plain.
  if (x < -5 || x >= p) {
    out += d.digits[0];
    if (d.digits.size() > 1) {
      out += '.';
      out.append(d.digits, 1, std::string::npos);
    }
    out += 'E';
    out += std::to_string(x);
    return out;
  }
  if (x >= 0) {
    // Digits "12345" with x 2 give "123.45"; digits "15" with x 3 give "1500".
    const std::size_t intDigits = static_cast<std::size_t>(x) + 1;
    if (d.digits.size() <= intDigits) {
      out += d.digits;
      out.append(intDigits - d.digits.size(), '0');
    } else {
      out.append(d.digits, 0, intDigits);
      out += '.';
      out.append(d.digits, intDigits, std::string::npos);
    }
  } else {
    out += "0.";
    // Digits "25" with x -3 give "0." + "00" + "25", which is "0.0025".
    out.append(static_cast<std::size_t>(-x - 1), '0');
    out += d.digits;
  }
  return out;
}

std::string FormatFixed(double v, int decimals) {
  if (!std::isfinite(v)) return NonFinite(v);
  const int n = std::clamp(decimals, 0, 40);
  char buf[400];
  // 400 characters hold the largest double's 309 integer digits, a sign, the point and 40
  // decimals.
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, n);
  std::string out(buf, res.ptr);
  // Only zeros and the point after the sign means the value rounded to zero; -0.0004 with 3
  // decimals gives "-0.000", which becomes "0.000".
  if (!out.empty() && out.front() == '-' && out.find_first_not_of("0.", 1) == std::string::npos) {
    out.erase(0, 1);  // a value that rounds to zero carries no sign
  }
  return out;
}

bool ParseDouble(std::string_view text, double& value) {
  std::string_view s = text;
  if (s.empty()) return false;
  // from_chars takes a leading '-' but not '+'; strip a '+' ourselves. Exactly one sign at most, and the
  // first character after it must start a decimal mantissa: this rules out "inf", "nan", doubled signs
  // and blanks.
  std::string_view body = s;
  if (body.front() == '+') body.remove_prefix(1);
  // body drops only '+', which from_chars rejects, while afterSign drops either sign for the
  // first-character test; "+-1" leaves "-1", which fails that test.
  const std::string_view afterSign = s.front() == '+' || s.front() == '-' ? s.substr(1) : s;
  if (afterSign.empty()) return false;
  const char c0 = afterSign.front();
  if (!((c0 >= '0' && c0 <= '9') || c0 == '.')) return false;
  // Hexadecimal ("0x1p3") is not parsed by the general format: it stops at 'x' and fails below.
  double v = 0;
  const auto res = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  // The whole text must be consumed; "1e999" and "1e-999" come back as result_out_of_range and are
  // rejected.
  if (res.ec != std::errc() || res.ptr != body.data() + body.size()) return false;
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

bool TruncToInt32(double v, int32_t& out) {
  const double t = std::trunc(v);
  // The negated range test also rejects NaN, because every comparison with NaN is false.
  if (!(t >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
        t <= static_cast<double>(std::numeric_limits<int32_t>::max()))) {
    return false;
  }
  out = static_cast<int32_t>(t);
  return true;
}

// ---------------------------------------------------------------------------------------------------

namespace {

struct TSpec {
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool space = false;
  int width = 0;
  int precision = -1;
  char conv = 0;
};

int64_t ArgAsInt(const TFormatArg& a) {
  if (const auto* i = std::get_if<int64_t>(&a)) return *i;
  if (const auto* u = std::get_if<uint64_t>(&a)) {
    return *u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
               ? std::numeric_limits<int64_t>::max()
               : static_cast<int64_t>(*u);
  }
  if (const auto* d = std::get_if<double>(&a)) {
    if (std::isnan(*d)) return 0;
    const double t = std::trunc(*d);
    // 9.2233720368547758e18 is 2^63; a value at or past either bound saturates instead of
    // overflowing the cast. An unsigned argument above INT64_MAX saturates too, and text that
    // ParseDouble rejects counts as 0.
    if (t <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    if (t >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(t);
  }
  double parsed = 0;
  if (ParseDouble(std::get<std::string_view>(a), parsed)) return ArgAsInt(TFormatArg(parsed));
  return 0;
}

uint64_t ArgAsUnsigned(const TFormatArg& a) {
  if (const auto* u = std::get_if<uint64_t>(&a)) return *u;
  const int64_t i = ArgAsInt(a);
  // A negative in int32 range becomes its 32-bit pattern: -1 gives 4294967295. A more negative
  // value keeps its 64-bit two's complement.
  if (i < 0 && i >= std::numeric_limits<int32_t>::min()) return static_cast<uint32_t>(i);
  return static_cast<uint64_t>(i);
}

double ArgAsDouble(const TFormatArg& a) {
  if (const auto* d = std::get_if<double>(&a)) return *d;
  if (const auto* i = std::get_if<int64_t>(&a)) return static_cast<double>(*i);
  if (const auto* u = std::get_if<uint64_t>(&a)) return static_cast<double>(*u);
  double parsed = 0;
  if (ParseDouble(std::get<std::string_view>(a), parsed)) return parsed;
  return 0;
}

std::string WithMinDigits(std::string digits, int precision) {
  if (precision > 0 && static_cast<int>(digits.size()) < precision) {
    // For example, "%.2d" of 1 pads "1" to "01".
    digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
  }
  return digits;
}

std::string UnsignedText(uint64_t v, int base, bool upper) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, base);
  std::string s(buf, res.ptr);
  if (upper)
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c >= 'a' && c <= 'f' ? c - 32 : c; });
  return s;
}

std::string ExponentForm(double v, int decimals) {
  if (!std::isfinite(v)) return NonFinite(v);
  const int n = std::clamp(decimals, 0, 40);
  char buf[128];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, n);
  std::string s(buf, res.ptr);
  const std::size_t e = s.find('e');
  // Scientific to_chars already writes a signed exponent of at least two digits, so only the
  // letter changes: "1.500000e+20" becomes "1.500000E+20".
  if (e != std::string::npos) s[e] = 'E';
  return s;
}

// Applies sign flags and width to a converted value; `numeric` allows zero padding after the sign.
std::string Pad(std::string body, const TSpec& sp, bool numeric) {
  // A sign flag adds '+' or a blank only when the body is not already negative; text never gets
  // one.
  if (numeric && (sp.plus || sp.space) && (body.empty() || body.front() != '-')) {
    body.insert(0, 1, sp.plus ? '+' : ' ');
  }
  const int len = static_cast<int>(body.size());
  if (sp.width <= len) return body;
  const std::size_t fill = static_cast<std::size_t>(sp.width - len);
  if (sp.left) return body.append(fill, ' ');
  if (sp.zero && numeric) {
    // Zeros go after any sign: "%+06d" of 5 gives "+5" padded to "+00005", and "%06d" of -5 gives
    // "-0005".
    const std::size_t at =
        (!body.empty() && (body.front() == '-' || body.front() == '+' || body.front() == ' ')) ? 1 : 0;
    body.insert(at, fill, '0');
    return body;
  }
  body.insert(0, fill, ' ');
  return body;
}

std::string Convert(const TSpec& sp, const TFormatArg& a) {
  switch (sp.conv) {
    case 's': {
      std::string s;
      if (const auto* t = std::get_if<std::string_view>(&a)) {
        s = std::string(*t);
      } else if (std::holds_alternative<double>(a)) {
        s = FormatG(std::get<double>(a));
      } else {
        s = std::holds_alternative<uint64_t>(a) ? std::to_string(std::get<uint64_t>(a))
                                                : std::to_string(std::get<int64_t>(a));
      }
      // For example, "%.3s" of "abcdef" gives "abc".
      if (sp.precision >= 0 && static_cast<int>(s.size()) > sp.precision) {
        s.resize(static_cast<std::size_t>(sp.precision));
      }
      return Pad(std::move(s), sp, false);
    }
    case 'd':
    case 'i': {
      // A uint64 is printed directly, so values above INT64_MAX are not saturated by ArgAsInt.
      if (const auto* u = std::get_if<uint64_t>(&a)) {
        return Pad(WithMinDigits(std::to_string(*u), sp.precision), sp, true);
      }
      const int64_t v = ArgAsInt(a);
      // The magnitude comes from unsigned negation, so INT64_MIN converts without overflow.
      const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      std::string s = WithMinDigits(std::to_string(mag), sp.precision);
      if (v < 0) s.insert(0, 1, '-');
      return Pad(std::move(s), sp, true);
    }
    case 'u':
      return Pad(WithMinDigits(std::to_string(ArgAsUnsigned(a)), sp.precision), sp, true);
    case 'x':
    case 'X':
      return Pad(WithMinDigits(UnsignedText(ArgAsUnsigned(a), 16, sp.conv == 'X'), sp.precision), sp, true);
    case 'g':
    case 'G': {
      // A precision of 0 counts as 1 significant digit.
      const int p = sp.precision < 0 ? 15 : std::max(sp.precision, 1);
      return Pad(FormatG(ArgAsDouble(a), p), sp, true);
    }
    case 'f':
      return Pad(FormatFixed(ArgAsDouble(a), sp.precision < 0 ? 6 : sp.precision), sp, true);
    case 'e':
    case 'E':
      return Pad(ExponentForm(ArgAsDouble(a), sp.precision < 0 ? 6 : sp.precision), sp, true);
    default:
      return {};
  }
}

bool IsKnownConversion(char c) {
  return std::string_view("sdiuxXgGfeE").find(c) != std::string_view::npos;
}

}  // namespace

std::string FormatArgs(std::string_view fmt, const TFormatArg* args, std::size_t count) {
  std::string out;
  out.reserve(fmt.size() + 16);
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < fmt.size()) {
    const char c = fmt[i];
    if (c != '%') {
      out.push_back(c);
      ++i;
      continue;
    }
    const std::size_t start = i++;
    // "%%" writes one percent sign and takes no argument.
    if (i < fmt.size() && fmt[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    TSpec sp;
    for (; i < fmt.size(); ++i) {
      const char f = fmt[i];
      if (f == '-') {
        sp.left = true;
      } else if (f == '0') {
        sp.zero = true;
      } else if (f == '+') {
        sp.plus = true;
      } else if (f == ' ') {
        sp.space = true;
      } else {
        break;
      }
    }
    // Widths and precisions are capped so that a hostile format cannot ask for gigabytes.
    constexpr int kMaxField = 4096;
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
      // Each digit step clamps to kMaxField, so a long run of digits cannot overflow the int.
      sp.width = std::min(sp.width * 10 + (fmt[i] - '0'), kMaxField);
      ++i;
    }
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      // A '.' with no digits after it means precision 0.
      sp.precision = 0;
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        sp.precision = std::min(sp.precision * 10 + (fmt[i] - '0'), kMaxField);
        ++i;
      }
    }
    // A conversion cut off by the end of the format is copied literally, so "50%" stays "50%".
    if (i >= fmt.size()) {
      out.append(fmt.substr(start));
      break;
    }
    sp.conv = fmt[i++];
    // An unknown letter, or a conversion with no argument left, is copied as written and consumes
    // no argument; "%5q" stays "%5q".
    if (!IsKnownConversion(sp.conv) || next >= count) {
      out.append(fmt.substr(start, i - start));
      continue;
    }
    out += Convert(sp, args[next++]);
  }
  return out;
}
