#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "seqcmd/seqcmd_list.h"
#include "seqcmd/sequence_cmd.h"

// The sequence-command operations as the option object calls them, by class index.
// classIndex 1..7 (kClassAC..kClassHysTempr). Every function is safe for any classIndex and handle and
// never throws.
int32_t ClassOfSeqCmd(const TSequenceCmd* cmd);  // dynamic class 1..7
TSequenceCmd* CreateSeqCmd(
    int32_t classIndex,
    const TSequenceCmd* copySource);          // added to SeqCmdList, placeholder handle; null for a bad class
int32_t AssignHostHandle(TSequenceCmd* cmd);  // counter handle, stored in lumivoHandle, returned
TSequenceCmd* LookUpSeqCmd(int32_t hSeqCmd);
TSequenceCmd* LookUpSeqCmdOfClass(int32_t hSeqCmd, int32_t classIndex);  // null on class mismatch
int32_t DeleteSeqCmd(int32_t hSeqCmd);                                   // always 1
std::string SeqCmdFileString(int32_t classIndex, TSequenceCmd* cmd);
std::string SeqCmdEditorString(int32_t classIndex, TSequenceCmd* cmd);
int32_t SeqCmdParse(int32_t classIndex, TSequenceCmd* cmd,
                    const std::string& textAfterKeyword);  // 0/1; a malformed A/C item returns -1 (= "fails
                                                           // with an error to the host")
int32_t SeqCmdAbort(int32_t classIndex, int32_t queryAbort);
int32_t SeqCmdRun(int32_t classIndex, const std::string& params);  // not built yet: see seqcmd_run.cpp
void CreateDialogSeqCmds();                          // the eight editor-dialog objects (Install)
TSequenceCmd* DialogSeqCmd(int32_t which);           // access for the editors (kDialogAC .. kDialogComment)
void FreeAllSeqCmds();                               // Uninstall
const char* ClassKeyword(int32_t classIndex);        // "ORV2AC" …, "" for 0/invalid
const char* ClassToolbarString(int32_t classIndex);  // "AC Susceptibility" …, null for invalid
// sweep preview for the bench host's `points` verb:
bool SweepPoints(TSequenceCmd* cmd, int32_t& n, std::vector<double>& values);

// Text answered for an object that is missing or of another class.
inline constexpr const char* kSeqCmdErrorText = "**ERROR**";
