#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "seqcmd/sequence_cmd.h"

// SeqCmdList owns every live command object, in creation order: those handed to the host and the eight
// objects of the editor dialogs. UI thread only.
//
// Host handles come from a counter (1, 2, 3 ...) that is never reset, so a handle the host kept after its
// object was deleted never finds a newer object. Only positive handles are looked up: the negative
// placeholders of objects that have no host handle yet (the dialog objects keep theirs) are never found.
extern std::vector<std::unique_ptr<TSequenceCmd>> SeqCmdList;

// Takes ownership (appends); returns the object.
TSequenceCmd* AddSeqCmd(std::unique_ptr<TSequenceCmd> cmd);
// Gives a listed object the next host handle; 0 (and no change) for an object not in the list or when
// the handles are used up.
int32_t AssignHostHandleTo(TSequenceCmd* cmd);
// The object with host handle `hSeqCmd`, or null.
TSequenceCmd* FindSeqCmd(int32_t hSeqCmd);
// Removes and frees the object with host handle `hSeqCmd`, if any.
void RemoveSeqCmd(int32_t hSeqCmd);
// Frees every object (uninstall). Handles already given out stay used.
void ClearSeqCmdList();

// Kept for the host's automation interface: does nothing and answers 0.
int32_t CreateFile(const char* filename);

// The editor dialogs' objects.
enum : int32_t {
  kDialogAC = 0,
  kDialogDC,
  kDialogHysField,
  kDialogHysTempr,
  kDialogSequenceLocate,
  kDialogTouchdown,
  kDialogDatafile,
  kDialogComment,
  kDialogCount
};
