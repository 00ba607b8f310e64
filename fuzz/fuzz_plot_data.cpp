// Feeds arbitrary bytes to the plot reader as a data or centring-scan file's text (the front end and
// the `plot` command read files the option is still appending to, or any file an operator picks): the
// table parser, the column search and every plot kind may refuse a file or leave points out, but never
// crash, hang or read out of bounds, and a plot's series always pair each x with one y.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plot_data.h"

namespace {

void CheckPairs(const TPlotData& plot) {
  for (const auto& s : plot.Series)
    if (s.X.size() != s.Y.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TDataTable table;
  std::string message;
  if (!ParseDataTable(text, table, message)) {
    if (message.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  for (const auto& row : table.Rows) (void)row.size();
  for (TPlotKind kind : {TPlotKind::Auto, TPlotKind::MomentField, TPlotKind::MomentTemperature,
                         TPlotKind::SusceptibilityFrequency, TPlotKind::CentringScan})
    CheckPairs(ExtractPlot(table, kind));
  // Columns named by the file's own titles, as `--x`/`--y` would pick them.
  if (!table.Titles.empty()) {
    const std::string& first = table.Titles.front();
    const std::string& last = table.Titles.back();
    if (FindColumn(table.Titles, first) < 0) __builtin_trap();
    CheckPairs(ExtractPlot(table, first, {last, "no such column"}));
  }
  return 0;
}
