#include "ui/seqcmd_editors.h"

#include <array>

namespace {
std::array<TSeqCmdEditor, 8>& Editors() {
  static std::array<TSeqCmdEditor, 8> e;
  return e;
}
}  // namespace

void RegisterSeqCmdEditor(int32_t classIndex, TSeqCmdEditor editor) {
  if (classIndex >= 1 && classIndex <= 7) Editors()[static_cast<size_t>(classIndex)] = std::move(editor);
}

void ClearSeqCmdEditors() {
  for (auto& e : Editors()) e = nullptr;
}

bool SeqCmdEdit(int32_t classIndex, TSequenceCmd* cmd) {
  if (!cmd || classIndex < 1 || classIndex > 7) return false;
  auto& e = Editors()[static_cast<size_t>(classIndex)];
  return e ? e(*cmd) : false;
}
