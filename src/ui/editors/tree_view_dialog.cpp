/*
 * Builds the "Expanded Loop" tree from two comma-separated texts. `ampfirst` chooses which list
 * gives the top nodes, and every top node gets every item of the other list as a child. Each node
 * shows its item with a unit, or a marker when the item does not parse or lies outside the
 * module's calibrated limits.
 */
#include "ui/editors/tree_view_dialog.h"

#include <string_view>

#include "config/module_config.h"

namespace {
// Splits at every comma and trims only blanks. Empty items are kept: "1, ,2" gives "1", "" and
// "2". An empty text gives no items.
std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    std::string_view item(text.data() + start, (comma == std::string::npos ? text.size() : comma) - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    items.emplace_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// "5" as an amplitude gives "5 Oe" when it lies within the calibrated range. "x" gives "x
// <syntax>".
std::string NodeText(const std::string& item, bool amplitude) {
  double v = 0;
  if (!ReadFieldNumber(item, v)) return item + " <syntax>";
  const double lo = amplitude ? ModCal.minAmplitude : ModCal.minFrequency;
  const double hi = amplitude ? ModCal.maxAmplitude : ModCal.maxFrequency;
  if (v < lo) return item + " <too small>";
  if (v > hi) return item + " <too large>";
  return item + (amplitude ? " Oe" : " Hz");
}
}  // namespace

TfrmTreeView::TfrmTreeView() : TEditorWindow("Expanded Loop", "Expanded Loop") {}

// Rebuilds the tree from scratch on each call. An empty outer list gives no nodes, even when the
// inner list has items.
void TfrmTreeView::UpdateData() {
  const std::vector<std::string> amps = SplitAtCommas(myAmps), freqs = SplitAtCommas(myFreqs);
  const auto& outer = ampfirst ? amps : freqs;
  const auto& inner = ampfirst ? freqs : amps;
  Nodes.clear();
  for (const auto& o : outer) {
    TTreeNode node{NodeText(o, ampfirst), {}};
    for (const auto& i : inner) node.Children.push_back({NodeText(i, !ampfirst), {}});
    Nodes.push_back(std::move(node));
  }
}
