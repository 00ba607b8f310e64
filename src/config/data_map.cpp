/*
 * Holds the three data maps behind one mutex, loads them from map files and turns channel reads
 * into data-row texts. LoadDataMapFile copies a slot's file name and mask under the lock, reads
 * and parses the file without it, and stores the finished map back under the lock. GetCanMapData
 * likewise copies a map under the lock, reads channels through the caller's reader and
 * MapValueText without it, and writes back only the retry times it set.
 */
#include "config/data_map.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/clock.h"
#include "common/message_box.h"
#include "common/number_format.h"
#include "common/text_lines.h"
#include "config/install_folders.h"
#include "config/key_file.h"
#include "config/settings.h"
#include "files/status.h"
#include "option/option_globals.h"

std::array<TDataMap, kMapSlots> DataMaps;

std::mutex& DataMapLock() {
  static std::mutex lock;
  return lock;
}

void ResetDataMaps() {
  std::lock_guard<std::mutex> guard(DataMapLock());
  DataMaps = {};
}

namespace {

constexpr double kRetryHoldOffMs = 10000;
constexpr size_t kMaxChannelBytes = 244;

// A whole number: decimal with an optional sign, or hexadecimal after "0x".
bool ParseWhole(std::string_view s, int64_t& v) {
  s = TrimBlanks(s);
  int base = 10;
  // Hex needs a digit after "0x", so "0x" alone fails as decimal; a leading '+' is removed here
  // because from_chars does not accept it.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  } else if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
  }
  // from_chars reads a '-' in base 16 too, so a negative hex number is refused here.
  if (s.empty() || (base == 16 && s[0] == '-')) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::vector<std::string_view> SplitCommas(std::string_view s, size_t maxItems) {
  std::vector<std::string_view> items;
  size_t pos = 0;
  while (true) {
    // Commas split only while fewer than maxItems - 1 items exist, so the last item keeps the
    // rest: "22,24576,1,U16,Drive, left" with 5 ends in "Drive, left".
    const size_t comma = items.size() + 1 < maxItems ? s.find(',', pos) : std::string_view::npos;
    items.push_back(s.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return items;
}

// One CHANNEL line into `channel` and `entry`; false for a line that gives no usable channel.
bool ParseChannelLine(std::string_view line, int32_t& channel, TDataMapEntry& entry) {
  channel = 0;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos || eq < 7) return false;
  int64_t n = 0;
  // A bad or out-of-range number leaves channel 0, which fails the check below, so element 0 of
  // Channels is never filled.
  if (ParseWhole(line.substr(7, eq - 7), n) && n >= 1 && n <= kMapChannels) channel = static_cast<int32_t>(n);
  const auto fields = SplitCommas(line.substr(eq + 1), 5);
  // sub starts at -1 so a missing or unreadable subindex fails the check, as node and index at 0
  // do; with fewer than 4 fields all three keep these.
  int64_t node = 0, index = 0, sub = -1;
  if (fields.size() >= 4) {
    if (!ParseWhole(fields[0], node)) node = 0;
    if (!ParseWhole(fields[1], index)) index = 0;
    if (!ParseWhole(fields[2], sub)) sub = -1;
    entry.Type = MapTypeNumber(TrimBlanks(fields[3]));
  }
  if (fields.size() >= 5) {
    entry.Label = std::string(TrimBlanks(fields[4]));
    const bool quoted = entry.Label.size() >= 2 && entry.Label.front() == '"' && entry.Label.back() == '"';
    if (!quoted && entry.Label.find(',') != std::string::npos) entry.Label = "\"" + entry.Label + "\"";
  }
  // Node, object index and subindex must fit what a CAN node can address: a larger number would be cut
  // to another object on the way to the bus.
  const bool valid = channel != 0 && node >= 1 && node <= 127 && index >= 1 && index <= 0xFFFF && sub >= 0 &&
                     sub <= 0xFF && entry.Type >= 1;
  if (!valid) return false;
  entry.Node = static_cast<int32_t>(node);
  entry.Index = static_cast<int32_t>(index);
  entry.SubIndex = static_cast<int32_t>(sub);
  return true;
}

uint64_t LittleEndian(const std::vector<uint8_t>& data) {
  uint64_t v = 0;
  // Byte 0 is least significant: {0x34, 0x12} gives 0x1234.
  for (size_t i = data.size(); i-- > 0;) v = (v << 8) | data[i];
  return v;
}

}  // namespace

int32_t MapTypeNumber(std::string_view name) {
  static const char* const kNames[] = {"S8", "S16", "S32", "U8", "U16", "U32", "FLT", "DBL", "STR", "HEX"};
  for (int32_t i = 0; i < 10; ++i)
    if (EqualsCaseBlind(name, kNames[i])) return i + 1;
  return 0;
}

int32_t ParseDataMapText(std::string_view text, TDataMap& map) {
  for (auto& c : map.Channels) c = TDataMapEntry{};
  map.Usable = false;
  int32_t invalid = 0;
  ForEachLine(text, [&](std::string_view line) {
    const std::string_view trimmed = TrimBlanks(line);
    // Lines not starting with CHANNEL are skipped without counting as invalid.
    if (trimmed.size() < 7 || !EqualsCaseBlind(trimmed.substr(0, 7), "CHANNEL")) return;
    int32_t channel = 0;
    TDataMapEntry entry;
    // The first line for a channel wins; a second one is reported like any other bad line.
    if (ParseChannelLine(trimmed, channel, entry) && map.Channels[channel].Node == 0) {
      // A valid entry has node 1..127, so Node 0 marks a channel still free.
      map.Channels[channel] = entry;
      map.Usable = true;
    } else {
      ++invalid;
      ShowStatus(1, "QMAP entry invalid: " + TextForMessage(line));
    }
  });
  return invalid;
}

int32_t LoadDataMapFile(int32_t slot) {
  if (slot < 0 || slot >= kMapSlots) return -1;
  // map starts default, so Loaded, Usable and every retry time are cleared whichever path stores
  // it.
  TDataMap map;
  {
    std::lock_guard<std::mutex> guard(DataMapLock());
    if (slot == 2) {
      DataMaps[2].FileName = gSettings.DataMapFile;
      DataMaps[2].ChannelMask = gSettings.DataMapChannelMask;
    }
    map.FileName = DataMaps[slot].FileName;
    map.ChannelMask = DataMaps[slot].ChannelMask;
  }
  // Every path stores map, so a missing name or file also empties the slot's channels, keeping
  // only its file name and mask.
  auto store = [&] {
    std::lock_guard<std::mutex> guard(DataMapLock());
    DataMaps[slot] = map;
  };
  if (map.FileName.empty()) {
    store();
    return -1;
  }
  std::string text;
  {
    std::ifstream in(FindFileCaseBlind(map.FileName), std::ios::binary);
    if (in) {
      std::ostringstream ss;
      ss << in.rdbuf();
      text = ss.str();
    }
  }
  if (text.empty()) {
    store();
    return -1;
  }

  const int32_t invalid = ParseDataMapText(text, map);
  map.Loaded = true;
  store();
  if (slot == 1) return 0;
  if (invalid > 0)
    OptionMessageBox("QMAP file " + map.FileName + " has invalid QMAP entries, see log.", kMsgError, 0);
  return invalid;
}

std::string MapValueText(int32_t type, const std::vector<uint8_t>& data) {
  const size_t len = data.size();
  // The length check comes before the type, so it holds for STR and HEX too.
  if (len > kMaxChannelBytes) return "";
  switch (type) {
    case kMapS8:
    case kMapS16:
    case kMapS32:
    case kMapU8:
    case kMapU16:
    case kMapU32: {
      // The width comes from the byte count, not the type name: a U8 channel answering 2 bytes
      // reads as a 16-bit value.
      if (len != 1 && len != 2 && len != 4) return "";
      const uint64_t raw = LittleEndian(data);
      if (type >= kMapU8) return std::to_string(raw);
      const unsigned bits = static_cast<unsigned>(len * 8);
      const uint64_t sign = uint64_t{1} << (bits - 1);
      // Sign extension by flip and subtract: 0xFFFF in 2 bytes gives 0x7FFF - 0x8000 = -1.
      const int64_t v = static_cast<int64_t>(raw ^ sign) - static_cast<int64_t>(sign);
      return std::to_string(v);
    }
    case kMapFlt:
    case kMapDbl:
      // FLT and DBL are told apart by length alone: 4 bytes are a float, 8 a double.
      if (len == 4) {
        float f;
        std::memcpy(&f, data.data(), 4);
        return FormatG(f);
      }
      if (len == 8) {
        double d;
        std::memcpy(&d, data.data(), 8);
        return FormatG(d);
      }
      return "";
    case kMapStr: {
      std::string s(data.begin(), data.end());
      const size_t nul = s.find('\0');
      if (nul != std::string::npos) s.resize(nul);
      return s;
    }
    case kMapHex: {
      static const char kDigits[] = "0123456789ABCDEF";
      // Two uppercase digits per byte, high nibble first: {0x0A, 0xFF} gives '0AFF' in single
      // quotes.
      std::string s = "'";
      for (uint8_t b : data) {
        s += kDigits[b >> 4];
        s += kDigits[b & 0xF];
      }
      return s + "'";
    }
    default:
      return "";
  }
}

int32_t GetCanMapData(int32_t group, int32_t /*mask: the map's own channel mask decides*/,
                      std::array<std::string, kMapChannels>& items, const TMapChannelReader& read) {
  for (auto& s : items) s.clear();
  if (group == -1) return 0;
  if (group < 0 || group >= kMapSlots) return 1;
  // The override comes after the range check, so groups 0 and 1 read slot 2 when the global map is
  // available.
  if (gSettings.GlobalDataMapAvailable) group = 2;
  TDataMap map;
  {
    std::lock_guard<std::mutex> guard(DataMapLock());
    map = DataMaps[group];
  }
  const bool simulated = (gOption.SimulationMask.load() & kSimCan) != 0;
  std::array<double, kMapChannels + 1> retry{};
  std::array<bool, kMapChannels + 1> touched{};
  for (int32_t ch = 1; ch <= kMapChannels; ++ch) {
    const TDataMapEntry& e = map.Channels[ch];
    if ((map.ChannelMask & (1u << (ch - 1))) == 0 || e.Node == 0) continue;
    if (simulated) {
      // Simulation writes the channel number and touches no retry time.
      items[ch - 1] = std::to_string(ch);
      continue;
    }
    const double now = ElapsedMilliseconds();
    // Example: a failure at 5000 ms sets 15000, and calls before then skip the channel and leave
    // its text empty.
    if (e.RetryTime > 0 && now < e.RetryTime) continue;
    std::vector<uint8_t> data;
    // With no reader the status is 1, so the channel is held off like a failed one.
    const int32_t status = read ? read(e.Node, e.Index, e.SubIndex, data) : 1;
    // Only touched channels get their retry time written back; a success writes 0 and ends any
    // hold-off.
    touched[ch] = true;
    if (status != 0) {
      retry[ch] = ElapsedMilliseconds() + kRetryHoldOffMs;
      continue;
    }
    items[ch - 1] = MapValueText(e.Type, data);
  }
  std::lock_guard<std::mutex> guard(DataMapLock());
  for (int32_t ch = 1; ch <= kMapChannels; ++ch)
    if (touched[ch]) DataMaps[group].Channels[ch].RetryTime = retry[ch];
  return 0;
}
