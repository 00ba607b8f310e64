/*
 * Routes the host's calls on sequence commands by class index to the seven command types. Each
 * call checks the object's own class before casting, catches every exception and answers with an
 * error text, kParseFailed, 0 or null. Objects are created into the shared list; the dialog
 * objects are kept apart so that no host handle is issued for them.
 */
#include "seqcmd/seqcmd_dispatch.h"

#include <array>
#include <memory>

#include "seqcmd/ac_measure_cmd.h"
#include "seqcmd/datafile_cmd.h"
#include "seqcmd/dc_measure_cmd.h"
#include "seqcmd/hysteresis_field_cmd.h"
#include "seqcmd/hysteresis_tempr_cmd.h"
#include "seqcmd/locate_cmd.h"
#include "seqcmd/seqcmd_list.h"

namespace {

// Entry 0 is empty and belongs to no class; the remaining entries follow the class indices that
// ValidClass accepts.
constexpr std::array<const char*, kClassCount + 1> kKeywords = {"",       "ORV2AC", "ORV2AD", "ORV2DF",
                                                                "ORV2CM", "ORV2LS", "ORV2MH", "ORV2MT"};
constexpr std::array<const char*, kClassCount + 1> kToolbar = {
    nullptr,         "AC Susceptibility", "DC Magnetization", "New Datafile", "Datafile Comment",
    "Center Sample", "Moment vs. Field",  "Moment vs. Temp."};

// Valid classes run from kClassAC to kClassCount inclusive, which also bounds both tables.
bool ValidClass(int32_t c) {
  return c >= kClassAC && c <= kClassCount;
}

// The object as its class, or null when the object is missing or of another class.
template <typename T>
T* As(int32_t classIndex, TSequenceCmd* cmd) {
  // The class is checked first, so the static_cast only ever downcasts to the object's real type.
  if (!cmd || ClassOfSeqCmd(cmd) != classIndex) return nullptr;
  return static_cast<T*>(cmd);
}

std::unique_ptr<TSequenceCmd> Make(int32_t classIndex, const TSequenceCmd* src) {
  // A copy source of another class is ignored, so the new object starts from its defaults.
  const TSequenceCmd* copy = src && ClassOfSeqCmd(src) == classIndex ? src : nullptr;
  switch (classIndex) {
    case kClassAC:
      return std::make_unique<TACMeasureCmd>(static_cast<const TACMeasureCmd*>(copy));
    case kClassDC:
      return std::make_unique<TDCMeasureCmd>(static_cast<const TDCMeasureCmd*>(copy));
    case kClassDatafile:
      return std::make_unique<TDatafileCmd>(static_cast<const TDatafileCmd*>(copy));
    case kClassComment:
      return std::make_unique<TCommentCmd>(static_cast<const TCommentCmd*>(copy));
    case kClassLocate:
      return std::make_unique<TLocateCmd>(static_cast<const TLocateCmd*>(copy));
    case kClassHysField:
      return std::make_unique<THysteresisFieldCmd>(static_cast<const THysteresisFieldCmd*>(copy));
    case kClassHysTempr:
      return std::make_unique<THysteresisTemprCmd>(static_cast<const THysteresisTemprCmd*>(copy));
    default:
      return nullptr;
  }
}

// These pointers do not own the objects; the list that AddSeqCmd fills owns them.
std::array<TSequenceCmd*, kDialogCount> gDialogCmds{};

}  // namespace

int32_t ClassOfSeqCmd(const TSequenceCmd* cmd) {
  return cmd ? cmd->ClassIndex() : 0;
}

TSequenceCmd* CreateSeqCmd(int32_t classIndex, const TSequenceCmd* copySource) {
  // A throw while creating or adding gives null, not an exception at the host.
  try {
    return AddSeqCmd(Make(classIndex, copySource));
  } catch (...) {
    return nullptr;
  }
}

int32_t AssignHostHandle(TSequenceCmd* cmd) {
  try {
    // The dialogs' objects keep their placeholders: a host handle would let the host delete them.
    for (const TSequenceCmd* d : gDialogCmds) {
      // A dialog object gets 0 instead of a handle.
      if (cmd && d == cmd) return 0;
    }
    return AssignHostHandleTo(cmd);
  } catch (...) {
    return 0;
  }
}

TSequenceCmd* LookUpSeqCmd(int32_t hSeqCmd) {
  return FindSeqCmd(hSeqCmd);
}

TSequenceCmd* LookUpSeqCmdOfClass(int32_t hSeqCmd, int32_t classIndex) {
  TSequenceCmd* cmd = FindSeqCmd(hSeqCmd);
  return cmd && ClassOfSeqCmd(cmd) == classIndex ? cmd : nullptr;
}

int32_t DeleteSeqCmd(int32_t hSeqCmd) {
  RemoveSeqCmd(hSeqCmd);
  // Always reports success, whatever the handle.
  return 1;
}

std::string SeqCmdFileString(int32_t classIndex, TSequenceCmd* cmd) {
  try {
    switch (classIndex) {
      case kClassAC:
        if (auto* c = As<TACMeasureCmd>(classIndex, cmd)) return c->GetFileString();
        break;
      case kClassDC:
        if (auto* c = As<TDCMeasureCmd>(classIndex, cmd)) return c->GetFileString();
        break;
      case kClassDatafile:
        if (auto* c = As<TDatafileCmd>(classIndex, cmd)) return c->GetFileString();
        break;
      case kClassComment:
        if (auto* c = As<TCommentCmd>(classIndex, cmd)) return c->GetFileString();
        break;
      case kClassLocate:
        if (auto* c = As<TLocateCmd>(classIndex, cmd)) return c->GetFileString();
        break;
      case kClassHysField:
        if (auto* c = As<THysteresisFieldCmd>(classIndex, cmd)) return c->GetFileString();
        break;
      case kClassHysTempr:
        if (auto* c = As<THysteresisTemprCmd>(classIndex, cmd)) return c->GetFileString();
        break;
      default:
        break;
    }
  } catch (...) {
  }
  // A class mismatch, a null object or a thrown exception all give the error text.
  return kSeqCmdErrorText;
}

std::string SeqCmdEditorString(int32_t classIndex, TSequenceCmd* cmd) {
  try {
    switch (classIndex) {
      case kClassAC:
        if (auto* c = As<TACMeasureCmd>(classIndex, cmd)) return c->GetEditorString();
        break;
      case kClassDC:
        if (auto* c = As<TDCMeasureCmd>(classIndex, cmd)) return c->GetEditorString();
        break;
      case kClassDatafile:
        if (auto* c = As<TDatafileCmd>(classIndex, cmd)) return c->GetEditorString();
        break;
      case kClassComment:
        if (auto* c = As<TCommentCmd>(classIndex, cmd)) return c->GetEditorString();
        break;
      case kClassLocate:
        if (auto* c = As<TLocateCmd>(classIndex, cmd)) return c->GetEditorString();
        break;
      case kClassHysField:
        if (auto* c = As<THysteresisFieldCmd>(classIndex, cmd)) return c->GetEditorString();
        break;
      case kClassHysTempr:
        if (auto* c = As<THysteresisTemprCmd>(classIndex, cmd)) return c->GetEditorString();
        break;
      default:
        break;
    }
  } catch (...) {
  }
  return kSeqCmdErrorText;
}

int32_t SeqCmdParse(int32_t classIndex, TSequenceCmd* cmd, const std::string& textAfterKeyword) {
  try {
    switch (classIndex) {
      case kClassAC:
        if (auto* c = As<TACMeasureCmd>(classIndex, cmd)) return c->ParseCommandString(textAfterKeyword);
        break;
      case kClassDC:
        if (auto* c = As<TDCMeasureCmd>(classIndex, cmd)) return c->ParseCommandString(textAfterKeyword);
        break;
      case kClassDatafile:
        if (auto* c = As<TDatafileCmd>(classIndex, cmd)) return c->ParseCommandString(textAfterKeyword);
        break;
      case kClassComment:
        if (auto* c = As<TCommentCmd>(classIndex, cmd)) return c->ParseCommandString(textAfterKeyword);
        break;
      case kClassLocate:
        if (auto* c = As<TLocateCmd>(classIndex, cmd)) return c->ParseCommandString(textAfterKeyword);
        break;
      case kClassHysField:
        if (auto* c = As<THysteresisFieldCmd>(classIndex, cmd))
          return c->ParseCommandString(textAfterKeyword);
        break;
      case kClassHysTempr:
        if (auto* c = As<THysteresisTemprCmd>(classIndex, cmd))
          return c->ParseCommandString(textAfterKeyword);
        break;
      default:
        break;
    }
  } catch (...) {
  }
  // Falls through to a failed parse for a mismatched class or an exception.
  return kParseFailed;
}

int32_t SeqCmdAbort(int32_t classIndex, int32_t queryAbort) {
  try {
    switch (classIndex) {
      case kClassAC:
        return TACMeasureCmd::AbortMeasure(queryAbort);
      case kClassDC:
      // Both sweep classes run on the DC measurement, so they share its abort.
      case kClassHysField:
      case kClassHysTempr:
        return TDCMeasureCmd::AbortMeasure(queryAbort);
      case kClassDatafile:
        return TDatafileCmd::AbortMeasure(queryAbort);
      case kClassComment:
        return TCommentCmd::AbortMeasure(queryAbort);
      case kClassLocate:
        return TLocateCmd::AbortMeasure(queryAbort);
      default:
        return 0;
    }
  } catch (...) {
    return 0;
  }
}

void CreateDialogSeqCmds() {
  // Two dialogs use the locate class; the order here fixes which class each index of DialogSeqCmd
  // returns.
  static constexpr std::array<int32_t, kDialogCount> kClassOfDialog = {
      kClassAC,     kClassDC,     kClassHysField, kClassHysTempr,
      kClassLocate, kClassLocate, kClassDatafile, kClassComment};
  for (std::size_t i = 0; i < gDialogCmds.size(); ++i) {
    // Only empty slots are filled, so calling this again keeps the existing dialog objects.
    if (!gDialogCmds[i]) gDialogCmds[i] = CreateSeqCmd(kClassOfDialog[i], nullptr);
  }
}

TSequenceCmd* DialogSeqCmd(int32_t which) {
  if (which < 0 || which >= kDialogCount) return nullptr;
  return gDialogCmds[static_cast<std::size_t>(which)];
}

void FreeAllSeqCmds() {
  // The pointers are cleared before the list frees the objects, so DialogSeqCmd never returns a
  // freed object.
  gDialogCmds.fill(nullptr);
  ClearSeqCmdList();
}

const char* ClassKeyword(int32_t classIndex) {
  // An invalid class gives "" for the keyword and null for the toolbar text.
  return ValidClass(classIndex) ? kKeywords[static_cast<std::size_t>(classIndex)] : "";
}

const char* ClassToolbarString(int32_t classIndex) {
  return ValidClass(classIndex) ? kToolbar[static_cast<std::size_t>(classIndex)] : nullptr;
}

bool SweepPoints(TSequenceCmd* cmd, int32_t& n, std::vector<double>& values) {
  try {
    if (auto* f = As<THysteresisFieldCmd>(kClassHysField, cmd)) {
      // GetNumFields runs first because it also updates the command's turning points and ratio;
      // the values are then indexed 1..n with that same n.
      n = f->GetNumFields();
      values.clear();
      values.reserve(static_cast<std::size_t>(n));
      for (int32_t i = 1; i <= n; ++i) values.push_back(f->GetFieldFromIx(i, n));
      return true;
    }
    if (auto* t = As<THysteresisTemprCmd>(kClassHysTempr, cmd)) {
      n = t->GetNumFields();
      values.clear();
      values.reserve(static_cast<std::size_t>(n));
      for (int32_t i = 1; i <= n; ++i) values.push_back(t->GetFieldFromIx(i, n));
      return true;
    }
  } catch (...) {
  }
  return false;
}
