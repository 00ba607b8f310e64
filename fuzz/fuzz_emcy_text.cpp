// Feeds arbitrary module descriptions and stored error entries to the emergency-text filler. The
// description comes from the module, so whatever it holds the filler never reads past the entry,
// never hands the text to a formatter unchecked and never grows it beyond a bounded size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bus/emcy_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  uint8_t entry[8];
  for (size_t i = 0; i < 8; ++i) entry[i] = data[i];
  const std::string description(reinterpret_cast<const char*>(data + 8), size - 8);
  const std::string text = FormatEmcyDescription(description, entry);
  // At most four conversions are filled, each field capped at a few thousand characters.
  if (text.size() > description.size() + 4 * 8192) std::abort();
  if (description.find('%') == std::string::npos && text != description) std::abort();
  return 0;
}
