/*
 * Supports the parameter tables: transfer lengths and scale factors by type code, table lookup,
 * little-endian buffer access, rounding, and text from byte blocks.
 */
#include "bus/sdo_types.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/number_format.h"

// Indexed by type code 0..12; codes 0, 9, 10 and 12 have no label in either direction.
const TSdoLabels kBaseSdoLabels = {
    // write labels by type code 0..12
    {nullptr, "B8: ", "U8: ", "U16: ", "U32: ", "U8: ", "U16: ", "U32: ", "R32: ", nullptr, nullptr,
     "Dom: ", nullptr},
    // read labels
    {nullptr, "B8: ", "S8: ", "S16: ", "R32: ", "U8: ", "U16: ", "U32: ", "R32: ", nullptr, nullptr,
     "Dom: ", nullptr},
};

// Type 11 falls to the default 0 because its length comes from the table row.
int32_t SdoTypeLength(int32_t type) {
  switch (type) {
    case kSdoBool:
    case kSdoInt8:
    case kSdoUInt8:
      return 1;
    case kSdoInt16:
    case kSdoUInt16:
      return 2;
    case kSdoInt32:
    case kSdoUInt32:
    case kSdoReal32:
      return 4;
    case kSdoBytes8:
      return 8;
    case kSdoBytes16:
      return 16;
    case kSdoBytes255:
      return 255;
    default:
      return 0;
  }
}

// Scales 0, 1 and any unlisted value give 1.
double SdoScaleFactor(int32_t scale) {
  switch (scale) {
    case -3:
      return 0.001;
    case -2:
      return 0.01;
    case -1:
      return 0.1;
    case 2:
      return 10.0;
    case 3:
      return 1000.0;
    default:
      return 1.0;
  }
}

// Stops at the shorter of the span and 256 rows, or earlier at the end mark.
const TSdoEntry* FindSdoEntry(std::span<const TSdoEntry> table, int32_t number) {
  const size_t rows = std::min(table.size(), kMaxSdoTableRows);
  for (size_t i = 0; i < rows; ++i) {
    if (table[i].Number == -1) return nullptr;
    if (table[i].Number == number) return &table[i];
  }
  return nullptr;
}

uint16_t GetU16(const uint8_t* p) {
  // Example: {0x34, 0x12} gives 0x1234.
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

float GetReal32(const uint8_t* p) {
  // The four bytes are reinterpreted as the float's bit pattern, not converted.
  return std::bit_cast<float>(GetU32(p));
}

double GetReal64(const uint8_t* p) {
  const uint64_t lo = GetU32(p);
  const uint64_t hi = GetU32(p + 4);
  // The first four bytes are the low half.
  return std::bit_cast<double>(lo | (hi << 32));
}

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

void PutReal32(uint8_t* p, float v) {
  PutU32(p, std::bit_cast<uint32_t>(v));
}

int64_t RoundToInt64(double v) {
  if (std::isnan(v)) return 0;
  // 9.2e18 lies just below the int64 limit (about 9.223e18), so llround never receives an
  // out-of-range value.
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::llround(v));
}

std::string BlockText(const uint8_t* data, size_t length) {
  if (data == nullptr) return {};
  // The search is bounded by length, so a block without a 0 byte is taken whole.
  const auto* end = static_cast<const uint8_t*>(std::memchr(data, 0, length));
  const size_t n = end ? static_cast<size_t>(end - data) : length;
  return std::string(reinterpret_cast<const char*>(data), n);
}

std::string TrimmedBlockText(const uint8_t* data, size_t length) {
  std::string s = BlockText(data, length);
  const char* blanks = " \t\r\n";
  const size_t first = s.find_first_not_of(blanks);
  // An all-blank block gives the empty string.
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

std::string FormatReal32(float v) {
  // NaN and infinities go to FormatG unchanged.
  if (!std::isfinite(v)) return FormatG(static_cast<double>(v));
  char buf[64];
  // Scientific to_chars without a precision gives the shortest round-trip digits, and the mantissa
  // digits before 'e' are counted. For example, 0.1f gives "1e-01": 1 digit, so "0.1".
  const auto res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific);
  int digits = 0;
  for (const char* p = buf; p < res.ptr && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') ++digits;
  return FormatG(static_cast<double>(v), std::max(digits, 1));
}
