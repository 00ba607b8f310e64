#include "config/calibration_memory.h"

#include <cmath>
#include <limits>
#include <utility>

#include "files/status.h"

TKeyList KeyListFromMemory(const std::vector<std::string>& lines, const std::string& source) {
  TKeyList list;
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    const std::string_view name =
        eq == std::string::npos ? std::string_view() : TrimBlanks(std::string_view(line).substr(0, eq));
    if (name.empty()) {
      if (!source.empty())
        ShowStatus(-2, source + " calibration memory, unreadable line: " + TextForMessage(line));
      continue;
    }
    std::string_view value = TrimBlanks(std::string_view(line).substr(eq + 1));
    if (value.size() > kMaxKeyValueLength) value = value.substr(0, kMaxKeyValueLength);
    list.Entries.push_back({std::string(name), std::string(value), true});
  }
  return list;
}

// Both go through the key-file readers so that a value reads the same whichever reader takes it: a
// not-a-number default tells "missing or unparsable" apart (the readers never return one for a value).
bool ReadFloatKeyIfPresent(TKeyList& list, std::string_view key, double& value) {
  const double v = ReadFloatKey(list, key, std::numeric_limits<double>::quiet_NaN());
  if (std::isnan(v)) return false;
  value = v;
  return true;
}

bool ReadStringKeyIfPresent(TKeyList& list, std::string_view key, std::string& value) {
  std::string v = ReadStringKey(list, key, "");
  if (v.empty()) return false;
  value = std::move(v);
  return true;
}
