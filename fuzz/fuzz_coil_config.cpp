// Feeds arbitrary text to the configuration readers: the coil file and the motor file (as key files),
// the motor's calibration memory (as "name=value" lines), the heater positions and a data-map file.
// Whatever the text holds, loading must not crash or hang, and the checks that the readers promise
// must hold afterwards (a calibration coil polarity of +1 or -1, a shrinkage within 0..100, trim table
// counts within their slots, channels only where the map is valid).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/calibration_memory.h"
#include "config/coil_config.h"
#include "config/data_map.h"
#include "config/key_file.h"
#include "config/motor_config.h"
#include "option/option_globals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Both variants: the NIMB variant also reads the trim tables.
  gOption.NimbVariant = size % 2 == 0 ? 0 : 1;

  TKeyList coil;
  LoadKeyText(text, "ORVXCOIL-FUZZ.CFG", coil);
  CoilCal.Reset(gOption.IsNimb());
  ReadCoilConfiguration(coil, "ORVXCOIL-FUZZ.CFG");
  const auto& c = CoilCal;
  if (c.CalCoilPolarity != 1 && c.CalCoilPolarity != -1) __builtin_trap();
  if (!(c.Shrinkage >= 0 && c.Shrinkage <= 100)) __builtin_trap();
  if (c.nTrimTables < 0 || c.nTrimTables > kTrimTableSlots) __builtin_trap();
  if (c.CalCoilModeNormal == c.CalCoilModeReversed) __builtin_trap();

  // The same text as a calibration memory (one item per line) and as the motor file.
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos <= text.size() && lines.size() < 4096) {
    const size_t nl = text.find('\n', pos);
    lines.emplace_back(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  TKeyList mem = KeyListFromMemory(lines, "Motor module");
  TKeyList motor;
  LoadKeyText(text, "MOTOR-FUZZ.CFG", motor);
  ReadMotorConfiguration(mem, motor, "MOTOR-FUZZ.CFG");

  TDataMap map;
  ParseDataMapText(text, map);
  for (int32_t ch = 1; ch <= kMapChannels; ++ch) {
    const auto& e = map.Channels[ch];
    if (e.Node != 0 && (e.Node > 127 || e.Index < 1 || e.Index > 0xFFFF || e.SubIndex < 0 ||
                        e.SubIndex > 0xFF || e.Type < 1 || e.Type > 10 || !map.Usable))
      __builtin_trap();
  }
  return 0;
}
