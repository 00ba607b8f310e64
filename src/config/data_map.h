#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Data maps: up to 16 module values ("channels") that measurements add to their data rows, each named
// by CAN node, object index and subindex, a value type and a label. Three maps exist:
//   slot 0  interactive DC measurements      slot 1  sequence measurements
//   slot 2  the global map of the settings ("DATA MAP FILE", "DATA MAP CHECKED")
//
// A map file (*.qmap) is read as plain lines; only lines beginning (case-blind) with "CHANNEL" count:
//   CHANNEL<n>=<node>,<index>,<subindex>,<type>,<label>        e.g.  CHANNEL3=22,24576,1,U16,Drive
// n is 1..16; node, index and subindex are whole numbers (decimal, or hexadecimal with "0x"); the type
// is one of S8 S16 S32 U8 U16 U32 FLT DBL STR HEX (case-blind, numbered 1..10); the label is the rest
// of the line (wrapped in double quotes when it holds a comma, so it stays one column of a data row).

enum : int32_t {
  kMapS8 = 1,
  kMapS16 = 2,
  kMapS32 = 3,
  kMapU8 = 4,
  kMapU16 = 5,
  kMapU32 = 6,
  kMapFlt = 7,
  kMapDbl = 8,
  kMapStr = 9,
  kMapHex = 10
};

inline constexpr int32_t kMapChannels = 16;
inline constexpr int32_t kMapSlots = 3;

struct TDataMapEntry {
  int32_t Node = 0;  // 0: channel not configured
  int32_t Index = 0;
  int32_t SubIndex = 0;
  int32_t Type = 0;
  std::string Label;
  double RetryTime = 0;  // ElapsedMilliseconds before which a failed channel is not read again; 0 none
};

struct TDataMap {
  std::string FileName;
  bool Loaded = false;                                     // the file was read
  bool Usable = false;                                     // at least one entry is valid
  uint32_t ChannelMask = 0;                                // bit n-1: channel n wanted in the data rows
  std::array<TDataMapEntry, kMapChannels + 1> Channels{};  // [1..16]
};

// The three maps. Guarded by DataMapLock(): the UI thread loads them while a measurement thread reads.
extern std::array<TDataMap, kMapSlots> DataMaps;
std::mutex& DataMapLock();
void ResetDataMaps();

// The type number of a type name (0 for an unknown name).
int32_t MapTypeNumber(std::string_view name);

// Loads slot 0..2 from its file (slot 2 first takes the settings' file and channel list). Returns the
// number of invalid CHANNEL lines, or -1 for a slot out of range, no file name, or a missing or empty
// file. Every invalid line (a channel number outside 1..16, a second line for a channel, node < 1,
// index < 1, subindex < 0, an unknown type) is reported with ShowStatus(1, "QMAP entry invalid: " +
// line) and not used. For slot 1 the count is then 0 (sequence steps go on without the bad channels);
// for slots 0 and 2 invalid lines give the Error box "QMAP file <name> has invalid QMAP entries, see
// log.". Every channel's retry time is cleared. UI thread.
int32_t LoadDataMapFile(int32_t slot);

// The line reading of LoadDataMapFile: fills the channels of `map` from a map file's text (each
// invalid line reported as there), marks it usable when a channel is valid, and returns the number of
// invalid lines.
int32_t ParseDataMapText(std::string_view text, TDataMap& map);

// Reads one channel from its module: (node, index, subindex) -> bytes received; returns 0 for success
// or the bus status. The bus link supplies it.
using TMapChannelReader =
    std::function<int32_t(int32_t node, int32_t index, int32_t subindex, std::vector<uint8_t>& data)>;

// The 16 texts of a map's channels for a data row. All texts are cleared first; group -1 returns at
// once. The map's own channel mask decides which channels are wanted (the `mask` argument is not
// used); when the global map of the settings is available, it (slot 2) is used whatever group is asked.
// A wanted, configured channel that failed less than 10 s ago stays empty; otherwise it is read: with
// the bus simulated its text is its number, else `read` gives its bytes, written by type (integers of
// 1, 2 or 4 bytes, reals of 4 or 8 bytes with 15 significant digits, STR the characters, HEX the
// bytes as hexadecimal digits between single quotes); more than 244 bytes or a length that does not fit
// the type give an empty text. A failed read holds the channel off for 10 s. Returns 0, or 1 for a
// group outside -1..2. Any thread.
int32_t GetCanMapData(int32_t group, int32_t mask, std::array<std::string, kMapChannels>& items,
                      const TMapChannelReader& read);

// The text of a channel's bytes by its type (empty when they do not fit the type).
std::string MapValueText(int32_t type, const std::vector<uint8_t>& data);
