// Feeds arbitrary lines to the reader of a module's calibration memory (the "name=value" lines the
// module sends) and reads keys from the list in every form. A damaged memory never crashes the reader
// and never yields a value longer than the cut or a number that does not parse.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/calibration_memory.h"
#include "config/key_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(data[i]));
    }
  }
  lines.push_back(line);
  TKeyList list = KeyListFromMemory(lines, "");
  for (const char* key : {"CALIBRATION:SYS_GAIN", "SERIAL", "MOTOR:KP", "x"}) {
    double v = 1.5;
    const bool changed = ReadFloatKeyIfPresent(list, key, v);
    if (!changed && v != 1.5) std::abort();
    if (changed && std::isnan(v)) std::abort();
    std::string s = "unchanged";
    const bool textChanged = ReadStringKeyIfPresent(list, key, s);
    if (!textChanged && s != "unchanged") std::abort();
    if (s.size() > 9999) std::abort();
  }
  return 0;
}
