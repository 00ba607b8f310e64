#pragma once
#include <string>
#include <vector>

#include "ui/editors/editor_support.h"

// The expanded-loop view ("Expanded Loop"): the measurement loop of an amplitude list and a frequency
// list as a tree, the outer list's items as top nodes.
struct TTreeNode {
  std::string Text;
  std::vector<TTreeNode> Children;
};

class TfrmTreeView : public TEditorWindow {
 public:
  TfrmTreeView();

  std::string myAmps, myFreqs;
  bool ampfirst = true;
  std::vector<TTreeNode> Nodes;

  void SetAmplitudes(const std::string& text) { myAmps = text; }
  void SetFrequencies(const std::string& text) { myFreqs = text; }
  void UpdateData();
  void Close() { Hide(); }
};
