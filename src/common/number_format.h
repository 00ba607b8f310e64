#pragma once
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

// One writer and one strict reader of numbers for the whole option: sequence lines, data files, logs and
// platform commands. Everything here ignores the process locale: the decimal separator is always '.'.
//
// The general form (FormatG), this system's rule:
//   - the value is rounded to P significant digits (P = 15 unless told otherwise);
//   - trailing zeros are dropped and the decimal point is written only when a fraction remains;
//   - with x the decimal exponent of the rounded value (v = d.ddd * 10^x), the plain form is written when
//     -5 <= x < P ("0.00001", "123456789012345"), else the exponent form: the mantissa in the same
//     shortest style, an upper-case "E", a minus sign only for negative exponents and no leading zeros
//     ("1E-6", "1.5E20", "-2.5E-7", "1E15");
//   - zero (of either sign) is "0"; not-a-number is "NAN", the infinities "INF" and "-INF".

std::string FormatG(double v);
std::string FormatG(double v, int significantDigits);  // significantDigits is clamped to 1..17

// Plain notation with exactly `decimals` digits after the point (0..40); "-0.000" is written "0.000".
std::string FormatFixed(double v, int decimals);

// Strict decimal reader: [+|-] digits [. digits] [(e|E) [+|-] digits], at least one mantissa digit, and
// nothing before or after. Rejects empty text, blanks, "nan", "inf", hexadecimal, doubled signs and values
// outside the range of a double ("1e999", and underflow such as "1e-999"). On false `value` is untouched.
bool ParseDouble(std::string_view text, double& value);

// Truncation toward zero into an int32. False ("does not convert") for NaN and for values whose truncation
// lies outside the int32 range; `out` is then untouched.
bool TruncToInt32(double v, int32_t& out);

// ---------------------------------------------------------------------------------------------------
// Format(fmt, args...): the option's message and line formats. A conversion is
//   '%' [flags '-' '0' '+' ' '] [width] ['.' precision] letter
// with the letters
//   s  text (a number given to %s is written as %d or %g would write it; precision cuts the text)
//   d i  decimal integer; precision = minimum number of digits ("%.2d" of 1 -> "01")
//   u  unsigned decimal (a negative int32 is taken as its 32-bit pattern)
//   x X  hexadecimal, lower- or upper-case digits, precision = minimum digits ("%.4x" of 255 -> "00ff")
//   g G  the general form above with `precision` significant digits (15 without one, 0 counts as 1)
//   f  FormatFixed with `precision` decimals (6 without one)
//   e E  exponent form d.ddd with `precision` decimals (6 without one), "E", the exponent's sign and at
//        least two exponent digits ("1.500000E+20")
//   %% a single percent sign.
// Width pads on the left with blanks (on the right with '-', with zeros after the sign with '0').
// Arguments are taken in order; a number given to an integer conversion is truncated toward zero
// (saturating, NaN as 0). Unknown conversions, and conversions with no argument left, are copied as they
// stand; surplus arguments are ignored. Arguments are values, never formats, so user text is safe.

using TFormatArg = std::variant<int64_t, uint64_t, double, std::string_view>;

std::string FormatArgs(std::string_view fmt, const TFormatArg* args, std::size_t count);

namespace number_format_detail {
template <typename T>
TFormatArg MakeArg(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return TFormatArg(static_cast<int64_t>(v ? 1 : 0));
  } else if constexpr (std::is_enum_v<T>) {
    return TFormatArg(static_cast<int64_t>(v));
  } else if constexpr (std::signed_integral<T>) {
    return TFormatArg(static_cast<int64_t>(v));
  } else if constexpr (std::unsigned_integral<T>) {
    return TFormatArg(static_cast<uint64_t>(v));
  } else if constexpr (std::floating_point<T>) {
    return TFormatArg(static_cast<double>(v));
  } else if constexpr (std::is_convertible_v<const T&, const char*>) {
    const char* p = v;
    return TFormatArg(std::string_view(p ? p : ""));
  } else {
    static_assert(std::is_convertible_v<const T&, std::string_view>, "Format: unsupported argument type");
    return TFormatArg(std::string_view(v));
  }
}
}  // namespace number_format_detail

template <typename... Args>
std::string Format(std::string_view fmt, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return FormatArgs(fmt, nullptr, 0);
  } else {
    const TFormatArg list[] = {number_format_detail::MakeArg(args)...};
    return FormatArgs(fmt, list, sizeof...(Args));
  }
}
