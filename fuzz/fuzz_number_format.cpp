// Feeds arbitrary text to the number reader and arbitrary formats to Format. A number the reader takes
// is finite and its written form reads back to the same written form; a format never crashes, whatever
// its conversions, widths or missing arguments.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/number_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  double v = 0;
  if (ParseDouble(text, v)) {
    if (!std::isfinite(v)) std::abort();
    for (int digits : {15, 5, 17}) {
      const std::string written = FormatG(v, digits);
      double back = 0;
      if (!ParseDouble(written, back) || FormatG(back, digits) != written) std::abort();
    }
    int32_t i = 0;
    if (TruncToInt32(v, i) && std::fabs(static_cast<double>(i) - std::trunc(v)) > 0) std::abort();
  }
  Format(text, 42, -7.25, "text", 1e300, 0u, std::string(text));
  Format(text);
  return 0;
}
