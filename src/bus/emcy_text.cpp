/*
 * Fills a module-supplied emergency description with values taken from an 8-byte entry, choosing
 * bytes by the number of '%' signs. The assembled format is then checked with ConversionsFit
 * before FormatArgs fills it. Any mismatch returns the description unchanged.
 */
#include "bus/emcy_text.h"

#include <cctype>
#include <vector>

#include "bus/sdo_types.h"
#include "common/number_format.h"

namespace {

bool IsRealLetter(char c) {
  return c == 'e' || c == 'E' || c == 'f' || c == 'g' || c == 'G';
}

bool IsIntegerLetter(char c) {
  return c == 'd' || c == 'u' || c == 'x' || c == 'X';
}

// Checks every conversion of `fmt` against the values; true when the text can be filled safely.
bool ConversionsFit(const std::string& fmt, const std::vector<TFormatArg>& args) {
  // next counts the values used up; each accepted conversion takes one.
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') continue;
    ++i;
    // "%%" is a literal and takes no value.
    if (i < fmt.size() && fmt[i] == '%') continue;
    while (i < fmt.size() && (fmt[i] == '-' || fmt[i] == '0' || fmt[i] == '+' || fmt[i] == ' ')) ++i;
    while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) ++i;
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) ++i;
    }
    // A '%' with no letter after its flags, or more conversions than values, rejects the text.
    if (i >= fmt.size() || next >= args.size()) return false;
    const bool realValue = std::holds_alternative<double>(args[next]);
    ++next;
    // A double must meet a real letter and an integer an integer letter; "%d" fed a double fails.
    if (realValue ? !IsRealLetter(fmt[i]) : !IsIntegerLetter(fmt[i])) return false;
  }
  return true;
}

}  // namespace

std::string FormatEmcyDescription(const std::string& description, const uint8_t entry[8]) {
  std::string fmt;
  fmt.reserve(description.size());
  for (size_t i = 0; i < description.size(); ++i) {
    fmt += description[i];
    // The 'l' after '%' is dropped: "%ld" becomes "%d".
    if (description[i] == '%' && i + 1 < description.size() && description[i + 1] == 'l') ++i;
  }
  int32_t percents = 0;
  bool real = false;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') continue;
    // Every '%' is counted, so "%%" counts two toward n.
    ++percents;
    // Only a letter directly after '%' marks a real, so "%.2f" alone gets an integer and
    // ConversionsFit then rejects it.
    if (i + 1 < fmt.size() && (fmt[i + 1] == 'e' || fmt[i + 1] == 'f' || fmt[i + 1] == 'g')) real = true;
  }
  std::vector<TFormatArg> args;
  switch (percents) {
    case 1:
      if (real) {
        args.emplace_back(static_cast<double>(GetReal32(entry + 4)));
      } else {
        // Bytes 4..7 are read as signed: 0xFFFFFFFF gives -1.
        args.emplace_back(static_cast<int64_t>(static_cast<int32_t>(GetU32(entry + 4))));
      }
      break;
    case 2:
      args.emplace_back(static_cast<int64_t>(GetU16(entry + 4)));
      args.emplace_back(static_cast<int64_t>(GetU16(entry + 6)));
      break;
    case 3:
    case 4:
      for (int32_t i = 0; i < percents; ++i) args.emplace_back(static_cast<int64_t>(entry[i]));
      break;
    default:
      return description;
  }
  if (!ConversionsFit(fmt, args)) return description;
  return FormatArgs(fmt, args.data(), args.size());
}
