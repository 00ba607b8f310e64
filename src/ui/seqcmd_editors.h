#pragma once
#include <cstdint>
#include <functional>

class TSequenceCmd;

// The editor dialogs of the sequence commands register here, one per class (1..7). An editor
// returns true when the operator closed it with OK. UI thread only.
using TSeqCmdEditor = std::function<bool(TSequenceCmd& cmd)>;
void RegisterSeqCmdEditor(int32_t classIndex, TSeqCmdEditor editor);
void ClearSeqCmdEditors();
// Opens the class's editor for the object; false when it was cancelled or the class has no editor.
bool SeqCmdEdit(int32_t classIndex, TSequenceCmd* cmd);
