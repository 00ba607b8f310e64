/*
 * Converts between command-line text and the bytes of CANopen objects for each TValueType. A
 * single table, kTypes, gives every type its name and fixed byte size, where size 0 means
 * variable, and ParseValueType, ValueTypeName and ValueTypeSize all search it. EncodeValue parses
 * text with ParseUnsigned or ParseSigned, then stores it little-endian through PutLe. FormatValue
 * checks the length against the table, then reads the bytes back with GetLe. Parsing uses
 * from_chars, so it does not depend on the locale.
 */
#include "can_values.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>

namespace {

struct TTypeName {
  TValueType Type;
  const char* Name;
  size_t Size;
};
// A size of 0 marks string and domain as variable-length, and FormatValue then skips its length
// check for them.
constexpr TTypeName kTypes[] = {
    {TValueType::U8, "u8", 1},   {TValueType::U16, "u16", 2},       {TValueType::U32, "u32", 4},
    {TValueType::I8, "i8", 1},   {TValueType::I16, "i16", 2},       {TValueType::I32, "i32", 4},
    {TValueType::R32, "r32", 4}, {TValueType::String, "string", 0}, {TValueType::Domain, "domain", 0},
};

// Lower-case hex with exactly `digits` digits, zero-padded on the left: Hex(0xab, 4) gives "00ab".
// Digits above the width are dropped.
std::string Hex(uint64_t value, int digits) {
  static const char* kDigits = "0123456789abcdef";
  std::string out(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0 && value != 0; --i, value >>= 4)
    out[static_cast<size_t>(i)] = kDigits[value & 15];
  return out;
}

// A leading '-' is stripped and the rest parsed as unsigned, allowing up to 2^63 so that the
// lowest int64 is reachable. Hex works after the sign, so "-0x10" gives -16.
std::optional<int64_t> ParseSigned(const std::string& text, int64_t min, int64_t max) {
  if (text.empty()) return std::nullopt;
  const bool negative = text[0] == '-';
  const auto magnitude = ParseUnsigned(negative ? text.substr(1) : text, uint64_t{1} << 63);
  if (!magnitude) return std::nullopt;
  const int64_t value =
      negative ? -static_cast<int64_t>(*magnitude - 1) - 1 : static_cast<int64_t>(*magnitude);
  // A positive magnitude of exactly 2^63 is allowed by the parse but does not fit int64, so it is
  // rejected here.
  if (!negative && *magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return std::nullopt;
  if (value < min || value > max) return std::nullopt;
  return value;
}

// Replaces the vector's contents with the low `size` bytes, least significant first: 0x1234 with
// size 2 becomes 34 12.
void PutLe(std::vector<uint8_t>& bytes, uint64_t value, size_t size) {
  bytes.clear();
  for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Reads the bytes from the last one down, so 34 12 gives 0x1234. An empty vector gives 0, and more
// than 8 bytes keeps only the first 8.
uint64_t GetLe(const std::vector<uint8_t>& bytes) {
  uint64_t value = 0;
  for (size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

std::optional<TValueType> ParseValueType(const std::string& text) {
  for (const TTypeName& t : kTypes) {
    if (text == t.Name) return t.Type;
  }
  return std::nullopt;
}

const char* ValueTypeName(TValueType type) {
  for (const TTypeName& t : kTypes) {
    if (t.Type == type) return t.Name;
  }
  return "?";
}

size_t ValueTypeSize(TValueType type) {
  for (const TTypeName& t : kTypes) {
    if (t.Type == type) return t.Size;
  }
  return 0;
}

// Only a "0x" or "0X" prefix followed by at least one digit switches to hex. "0x" alone is parsed
// as decimal, stops after the 0 and fails. Signs, trailing text and values that overflow or exceed
// max all give nullopt.
std::optional<uint64_t> ParseUnsigned(const std::string& text, uint64_t max) {
  int base = 10;
  size_t start = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    start = 2;
  }
  if (start >= text.size()) return std::nullopt;
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data() + start, end, value, base);
  if (ec != std::errc() || ptr != end || value > max) return std::nullopt;
  return value;
}

// A missing prefix is added, so "1000" becomes 0x1000, which is 4096. "0x" on its own becomes
// "0x0x" and fails.
std::optional<uint16_t> ParseIndex(const std::string& text) {
  const bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const auto value = ParseUnsigned(prefixed ? text : "0x" + text, 0xFFFF);
  if (!value) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

bool EncodeValue(TValueType type, const std::string& text, std::vector<uint8_t>& bytes, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = "\"" + text + "\" " + why;
    return false;
  };
  switch (type) {
    case TValueType::U8:
    case TValueType::U16:
    case TValueType::U32: {
      const size_t size = ValueTypeSize(type);
      // Largest value of the type, such as 255 for u8 or 4294967295 for u32; it is also shown in
      // the error message.
      const uint64_t max = (uint64_t{1} << (8 * size)) - 1;
      const auto value = ParseUnsigned(text, max);
      if (!value)
        return fail("is not a " + std::string(ValueTypeName(type)) + " (0.." + std::to_string(max) + ")");
      PutLe(bytes, *value, size);
      return true;
    }
    case TValueType::I8:
    case TValueType::I16:
    case TValueType::I32: {
      const size_t size = ValueTypeSize(type);
      // For i16 the range is -32768..32767. A negative value is stored as its two's complement cut
      // to the type's size, so -1 becomes ff ff.
      const int64_t max = (int64_t{1} << (8 * size - 1)) - 1;
      const auto value = ParseSigned(text, -max - 1, max);
      if (!value) {
        return fail("is not an " + std::string(ValueTypeName(type)) + " (" + std::to_string(-max - 1) + ".." +
                    std::to_string(max) + ")");
      }
      PutLe(bytes, static_cast<uint64_t>(*value), size);
      return true;
    }
    case TValueType::R32: {
      float value = 0;
      const char* end = text.data() + text.size();
      // from_chars parses with '.' as the decimal point, whatever the locale. The float's bit
      // pattern is then copied and stored little-endian.
      const auto [ptr, ec] = std::from_chars(text.data(), end, value);
      if (text.empty() || ec != std::errc() || ptr != end) return fail("is not a real number");
      uint32_t raw = 0;
      std::memcpy(&raw, &value, 4);
      PutLe(bytes, raw, 4);
      return true;
    }
    case TValueType::String:
      // The text's bytes are sent as they are, without a terminating 0.
      bytes.assign(text.begin(), text.end());
      return true;
    case TValueType::Domain: {
      std::string digits;
      for (const char c : text) {
        // Spaces, colons and commas are dropped before the digits are paired, so "01:02,ff" gives
        // 01 02 ff. "1 2" gives the single byte 12, because pairs can span a separator.
        if (c == ' ' || c == ':' || c == ',') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return fail("is not a list of hex bytes");
        digits += c;
      }
      if (digits.size() % 2 != 0) return fail("has an odd number of hex digits");
      bytes.clear();
      for (size_t i = 0; i < digits.size(); i += 2) {
        // Each pair holds two characters that passed isxdigit, so the parse of "0x" plus the pair
        // always has a value.
        bytes.push_back(static_cast<uint8_t>(*ParseUnsigned("0x" + digits.substr(i, 2), 0xFF)));
      }
      return true;
    }
  }
  return fail("has an unknown type");
}

bool FormatValue(TValueType type, const std::vector<uint8_t>& bytes, std::string& text, std::string* error) {
  const size_t size = ValueTypeSize(type);
  // Fixed-size types must match exactly: a 4-byte answer read as u16 fails and suggests reading it
  // as domain.
  if (size > 0 && bytes.size() != size) {
    if (error) {
      *error = "the node answered " + std::to_string(bytes.size()) + " byte(s) where " + ValueTypeName(type) +
               " has " + std::to_string(size) + " (read it as domain to see them)";
    }
    return false;
  }
  switch (type) {
    case TValueType::U8:
    case TValueType::U16:
    case TValueType::U32: {
      const uint64_t value = GetLe(bytes);
      // An unsigned value is shown in decimal and in hex at the type's width: one byte 0xff as u8
      // prints "255 (0xff)".
      text = std::to_string(value) + " (0x" + Hex(value, static_cast<int>(2 * size)) + ")";
      return true;
    }
    case TValueType::I8:
    case TValueType::I16:
    case TValueType::I32: {
      const unsigned shift = static_cast<unsigned>(64 - 8 * size);
      // The value is shifted to the top of 64 bits and back with an arithmetic shift to extend its
      // sign: i8 byte ff gives -1.
      const auto value = static_cast<int64_t>(GetLe(bytes) << shift) >> shift;
      text = std::to_string(value);
      return true;
    }
    case TValueType::R32: {
      const auto raw = static_cast<uint32_t>(GetLe(bytes));
      float value = 0;
      std::memcpy(&value, &raw, 4);
      char buffer[32];
      const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
      // Shortest form that reads back to the same float; if to_chars fails, the text is left
      // empty.
      text.assign(buffer, ec == std::errc() ? ptr : buffer);
      return true;
    }
    case TValueType::String: {
      text.clear();
      // Some module firmware sends 16-bit characters: every second byte 0. Show those as text too.
      bool wide = bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes[0] != 0;
      for (size_t i = 1; wide && i < bytes.size(); i += 2) wide = bytes[i] == 0;
      std::vector<uint8_t> chars;
      for (size_t i = 0; i < bytes.size(); i += wide ? 2 : 1) chars.push_back(bytes[i]);
      for (const uint8_t b : chars) {
        if (b == 0) break;
        // Output stops at the first 0. Bytes outside printable ASCII, and the backslash itself,
        // are written as \x followed by two hex digits, so an escape cannot be confused with a
        // literal backslash.
        if (b >= 0x20 && b < 0x7F && b != '\\') {
          text += static_cast<char>(b);
        } else {
          text += "\\x" + Hex(b, 2);
        }
      }
      return true;
    }
    case TValueType::Domain:
      text.clear();
      // Bytes are shown as lower-case hex pairs separated by spaces, such as "01 02 ff"; an empty
      // answer gives an empty text.
      for (size_t i = 0; i < bytes.size(); ++i) text += (i ? " " : "") + Hex(bytes[i], 2);
      return true;
  }
  return false;
}

std::string AbortCodeText(uint32_t code) {
  struct TAbort {
    uint32_t Code;
    const char* Text;
  };
  static constexpr TAbort kAborts[] = {
      {0x05030000, "toggle bit not alternated"},
      {0x05040000, "SDO protocol timed out (no answer)"},
      {0x05040001, "command specifier not valid"},
      {0x05040005, "out of memory"},
      {0x06010000, "unsupported access to an object"},
      {0x06010001, "attempt to read a write-only object"},
      {0x06010002, "attempt to write a read-only object"},
      {0x06020000, "object does not exist in the object dictionary"},
      {0x06040041, "object cannot be mapped to the PDO"},
      {0x06060000, "access failed due to a hardware error"},
      {0x06070010, "data type does not match, length of service parameter does not match"},
      {0x06070012, "data type does not match, length of service parameter too high"},
      {0x06070013, "data type does not match, length of service parameter too low"},
      {0x06090011, "sub-index does not exist"},
      {0x06090030, "invalid value for parameter"},
      {0x06090031, "value of parameter written too high"},
      {0x06090032, "value of parameter written too low"},
      {0x08000000, "general error"},
      {0x08000020, "data cannot be transferred or stored"},
      {0x08000021, "data cannot be transferred or stored because of local control"},
      {0x08000022, "data cannot be transferred or stored because of the present device state"},
      {0x08000024, "no data available"},
  };
  // Only exact codes match; any other code gives "".
  for (const TAbort& a : kAborts) {
    if (a.Code == code) return a.Text;
  }
  return "";
}
