#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Module parameter tables and the CANopen data types they use.
//
// Every module class describes its parameters as a constant table of five-number rows: the option's
// parameter number, the object index and subindex on the module, the data type code and the scale
// (type 8) or block length (type 11). A table ends at the first row numbered -1 or after 256 rows.

struct TSdoEntry {
  int32_t Number = -1;
  int32_t Index = 0;
  int32_t SubIndex = 0;
  int32_t Type = 0;
  int32_t ScaleOrLength = 0;
};

// The end mark of a table.
inline constexpr TSdoEntry kSdoTableEnd{-1, 0, 0, 0, 0};
inline constexpr size_t kMaxSdoTableRows = 256;

// Data type codes.
enum : int32_t {
  kSdoBool = 1,       // 1 byte: written 0 or 255, read as "not 0"
  kSdoInt8 = 2,       // signed 8-bit
  kSdoInt16 = 3,      // signed 16-bit
  kSdoInt32 = 4,      // signed 32-bit
  kSdoUInt8 = 5,      // unsigned 8-bit
  kSdoUInt16 = 6,     // unsigned 16-bit
  kSdoUInt32 = 7,     // unsigned 32-bit
  kSdoReal32 = 8,     // 32-bit real, scaled
  kSdoBytes8 = 9,     // 8 bytes, no conversion
  kSdoBytes16 = 10,   // 16 bytes, no conversion
  kSdoDomain = 11,    // block of bytes, length from the table
  kSdoBytes255 = 12,  // 255 bytes (text blocks of some classes)
  kSdoTypeCount = 13
};

// Transfer length in bytes of a type code (0 for unknown codes). Type 11 takes its length from the row.
int32_t SdoTypeLength(int32_t type);

// The factor of a type-8 row's scale field: -3 -> 0.001 ... 3 -> 1000; 0 and 1 -> 1. Other values
// give 1 (a table typo must not turn into a zero factor and a division by zero on reads).
double SdoScaleFactor(int32_t scale);

// Trace labels of one class, by type code; a null label means the class does not convert that type.
struct TSdoLabels {
  std::array<const char*, kSdoTypeCount> Write{};
  std::array<const char*, kSdoTypeCount> Read{};
};

// The labels of the module base: every scalar type and blocks.
extern const TSdoLabels kBaseSdoLabels;

// The first rows of every module's table: the identity strings, boot state, stored error count and
// the reset command.
inline constexpr std::array<TSdoEntry, 6> kCommonParameterRows{{
    {1, 0x1008, 0, kSdoDomain, 0},  // device name
    {2, 0x1009, 0, kSdoDomain, 0},  // hardware version
    {3, 0x100A, 0, kSdoDomain, 0},  // software version
    {4, 0x2000, 0, kSdoUInt8, 0},   // boot state: 0 = the module application runs
    {5, 0x2003, 0, kSdoUInt8, 0},   // number of stored errors
    {6, 0x5FFF, 1, kSdoUInt32, 0},  // reset command: the module's reset key restarts it
}};

// Builds a class table at compile time: the common rows, the class's own rows and the end mark.
template <size_t N>
constexpr std::array<TSdoEntry, kCommonParameterRows.size() + N + 1> JoinSdoTable(
    const std::array<TSdoEntry, N>& own) {
  std::array<TSdoEntry, kCommonParameterRows.size() + N + 1> out{};
  size_t i = 0;
  for (const auto& e : kCommonParameterRows) out[i++] = e;
  for (const auto& e : own) out[i++] = e;
  out[i] = kSdoTableEnd;
  return out;
}

// Looks `number` up: scans from the first row, stops at the end mark or after 256 rows. Null when absent.
const TSdoEntry* FindSdoEntry(std::span<const TSdoEntry> table, int32_t number);

// Little-endian access to transfer buffers. Callers check the length first.
uint16_t GetU16(const uint8_t* p);
uint32_t GetU32(const uint8_t* p);
float GetReal32(const uint8_t* p);
double GetReal64(const uint8_t* p);
void PutU16(uint8_t* p, uint16_t v);
void PutU32(uint8_t* p, uint32_t v);
void PutReal32(uint8_t* p, float v);

// Rounds to the nearest integer (halves away from zero), saturating; NaN gives 0.
int64_t RoundToInt64(double v);

// The characters of a block up to its first 0 byte (or its end).
std::string BlockText(const uint8_t* data, size_t length);
// The same with blanks (space, tab, CR, LF) trimmed at both ends.
std::string TrimmedBlockText(const uint8_t* data, size_t length);

// A 32-bit real in the option's general number form with the fewest significant digits that still
// read back as the same 32-bit value (0.1f gives "0.1", not the double's "0.100000001490116").
std::string FormatReal32(float v);
