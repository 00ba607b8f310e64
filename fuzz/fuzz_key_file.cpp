// Feeds arbitrary bytes to the key-file reader and to the line edit of the settings writer: neither may
// crash, hang or read out of bounds, whatever the file holds (no '=', huge lines, stray bytes, brackets).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/key_file.h"
#include "config/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  TKeyList list;
  LoadKeyText(text, "fuzz.ini", list);
  ReadIntKey(list, "MOTOR CAN", 10);
  ReadFloatKey(list, "LIMITS:Z_MAX", 1.5);
  ReadStringKey(list, "COIL SERIAL", "");
  // Every key the file holds is read once in each form (the first of a name wins).
  for (size_t i = 0; i < list.Entries.size() && i < 64; ++i) {
    const std::string key = list.Entries[i].Key;
    ReadIntKey(list, key, 0);
    ReadFloatKey(list, key, 0.0);
    const std::string value = ReadStringKey(list, key, "");
    ChannelMask(value);
    TextForMessage(value, 64);
  }
  for (const auto& e : list.Entries) TextForMessage(e.Text());

  // The settings writer's line edit on the same text taken as raw lines.
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos <= text.size() && lines.size() < 4096) {
    const size_t nl = text.find('\n', pos);
    lines.emplace_back(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  const std::string key = list.Entries.empty() ? std::string("MOMENT UNITS") : list.Entries.front().Key;
  const size_t at = SetKeyLine(lines, key, "1");
  if (at >= lines.size()) __builtin_trap();
  return 0;
}
