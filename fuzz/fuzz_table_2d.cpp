// Feeds arbitrary text to the calibration table readers: the two-dimensional table command (counts,
// items and math codes from outside), the curve table's comma lists and both of its lookups, the tau
// and trim table readers and the data-map channel value writer. None may crash, hang, read or write
// out of bounds, or return a table that breaks its own bounds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/coil_config.h"
#include "config/data_map.h"
#include "config/table_2d.h"
#include "config/table_xy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  TTable2d t2;
  const int32_t number = t2.LoadFromZNTACommand(text);
  if (number >= 0) {
    if (t2.TCount() < 1 || t2.TCount() > TTable2d::kMaxAxis || t2.BCount() < 1 ||
        t2.BCount() > TTable2d::kMaxAxis)
      __builtin_trap();
    double v = 0;
    for (int32_t i = 0; i <= t2.TCount() + 1; ++i) t2.TValue(i, v);
    for (int32_t j = 0; j <= t2.BCount() + 1; ++j) t2.BValue(j, v);
    t2.GridValue(t2.TCount(), t2.BCount(), v);
    t2.GridValueInterpolated(1.5, -2.5);
    TTable2d back;
    if (back.LoadFromZNTACommand(t2.ZNTATableCommand(number)) != number) __builtin_trap();
  }

  for (int32_t xtype = 0; xtype <= 2; ++xtype) {
    TTableXY t(xtype, 2 - xtype);
    t.Parse(text);
    if (t.n < 0 || t.n > TTableXY::kMaxPoints) __builtin_trap();
    t.Validate();
    double b = 0;
    for (double a : {-1e300, -1.0, 0.0, 0.5, 300.0, 1e300}) {
      t.Interpret(a, b);
      t.LinearInterpret(a, b);
    }
    if (t.n > 0) t.Delete(1 + static_cast<int32_t>(size % static_cast<size_t>(t.n)));
  }

  TTableXY tau;
  ParseTauTable("Tau_C1=", text, tau);
  ParseTrimTable(text, 1 + static_cast<int32_t>(size % kTrimTableSlots));

  const std::vector<uint8_t> bytes(data, data + size);
  for (int32_t type = 0; type <= 11; ++type) MapValueText(type, bytes);
  return 0;
}
