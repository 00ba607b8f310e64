#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "seqcmd/seqcmd_list.h"
#include "seqcmd/sequence_cmd.h"

// The sequence-command operations as the option object calls them, by class index.
// classIndex 1..7 (kClassAC..kClassHysTempr). Every function is safe for any classIndex and handle and
// never throws.
// Dynamic class 1..7 of an object; 0 for null or an abstract base.
int32_t ClassOfSeqCmd(const TSequenceCmd* cmd);
// A new object with defaults, or with the copy set of `copySource` when that is of the same class; added
// to SeqCmdList with its placeholder handle. Null for a bad class.
TSequenceCmd* CreateSeqCmd(int32_t classIndex, const TSequenceCmd* copySource);
// Counter handle, stored in lumivoHandle and returned; 0 for an object not in the list or a dialog's.
int32_t AssignHostHandle(TSequenceCmd* cmd);
TSequenceCmd* LookUpSeqCmd(int32_t hSeqCmd);
// Null on a class mismatch as well.
TSequenceCmd* LookUpSeqCmdOfClass(int32_t hSeqCmd, int32_t classIndex);
// Always 1.
int32_t DeleteSeqCmd(int32_t hSeqCmd);
// kSeqCmdErrorText for a missing object or one of another class.
std::string SeqCmdFileString(int32_t classIndex, TSequenceCmd* cmd);
std::string SeqCmdEditorString(int32_t classIndex, TSequenceCmd* cmd);
// 0 parsed, 1 not parsed (also for a missing object or another class); -1 for a malformed item in an
// A/C, Q/M, H/F, Amp or Frq token, which fails with an error to the host.
int32_t SeqCmdParse(int32_t classIndex, TSequenceCmd* cmd, const std::string& textAfterKeyword);
int32_t SeqCmdAbort(int32_t classIndex, int32_t queryAbort);
// One sequence step (seqcmd_run.cpp).
int32_t SeqCmdRun(int32_t classIndex, const std::string& params);
// The eight editor-dialog objects (Install); a second call keeps the existing ones.
void CreateDialogSeqCmds();
// Access for the editors: kDialogAC .. kDialogComment; null outside.
TSequenceCmd* DialogSeqCmd(int32_t which);
// Uninstall: frees every object, the dialogs' included.
void FreeAllSeqCmds();
// "ORV2AC" ..., "" for 0 or an invalid index.
const char* ClassKeyword(int32_t classIndex);
// "AC Susceptibility" ..., null for an invalid index.
const char* ClassToolbarString(int32_t classIndex);
// Sweep preview (the bench host's `points` verb): the point count and every point of a sweep object;
// false for any other object.
bool SweepPoints(TSequenceCmd* cmd, int32_t& n, std::vector<double>& values);

// Text answered for an object that is missing or of another class.
inline constexpr const char* kSeqCmdErrorText = "**ERROR**";
