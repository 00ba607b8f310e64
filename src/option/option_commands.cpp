// The sequence-command operations of the option object: creating, parsing, rendering, editing,
// running and aborting the host's command objects.
#include <algorithm>

#include "common/number_format.h"
#include "files/status.h"
#include "files/trace.h"
#include "option/holdoff.h"
#include "option/option.h"
#include "option/option_globals.h"
#include "option/seq_validate.h"
#include "seqcmd/seqcmd_dispatch.h"
#include "temperature/oven_host_state.h"
#include "temperature/oven_redirect.h"
#include "ui/seqcmd_editors.h"
#include "ui/window_script.h"

namespace {

constexpr const char* kError = "**ERROR**";

// How strictly each class validates before it runs (index 0: no class, nothing runs).
constexpr int32_t kValidationModes[kClassCount + 1] = {0, 2, 2, 3, 3, 3, 2, 2};

}  // namespace

int32_t TOption::ClassOfMeasure(int32_t hMeasure) {
  if (hMeasure == 0) return 0;
  for (int32_t i = 1; i <= kClassCount; ++i)
    if (gOption.MeasureHandles[i] == hMeasure) return i;
  return 0;
}

int32_t TOption::SubmitDatafile(const std::string& szDatafile, int32_t, int32_t& Value) {
  Value = SeqValidate(1) ? 0 : 1;
  Trace(kTraceSequence, "SubmitDatafile " + std::to_string(Value) + " " + szDatafile);
  return 0;
}

int32_t TOption::Configure(int32_t& Value) {
  Value = 0;
  return 0;
}

int32_t TOption::RunSequenceMeasurement(int32_t hMeasure, const std::string& szParams, int32_t& Value) {
  Value = 1;
  const uint64_t step = SetHoldoff(0.1);
  const int32_t i = ClassOfMeasure(hMeasure);
  const int32_t mode = kValidationModes[i];
  Trace(kTraceSequence, "RunSequenceMeasurement " + std::string(i ? gOption.CommandKeywords[i] : "") +
                            " mode:" + std::to_string(mode) + " " + szParams.substr(0, 25));
  gOption.ValidationFailed = mode != 0 && !SeqValidate(mode);
  if (mode != 0 && !gOption.ValidationFailed) Value = SeqCmdRun(i, szParams);
  if (gOption.ValidationFailed || Value != 0) ReleaseHoldoff(0.2, step);
  return 0;
}

int32_t TOption::AbortMeasurement(int32_t hMeasure, int32_t bQuery, int32_t& Value) {
  int32_t i = ClassOfMeasure(hMeasure);
  if (i == 0) {
    Value = 0;
    return 0;
  }
  // The sweeps are stopped the way a DC measurement is.
  if (i == kClassHysField || i == kClassHysTempr) i = kClassDC;
  Value = SeqCmdAbort(i, bQuery);
  return 0;
}

int32_t TOption::QueryAbort(int32_t, int32_t& Value) {
  Value = 0;
  return 0;
}

int32_t TOption::DestroySeqCmd(int32_t, int32_t hSeqCmd, int32_t& Value) {
  // An editor still open on the command ends first: it holds the command.
  CloseScriptEditorFor(LookUpSeqCmd(hSeqCmd));
  Value = DeleteSeqCmd(hSeqCmd);
  return 0;
}

int32_t TOption::ParseCommandString(int32_t hMeasure, int32_t hSeqCmd, const std::string& szParams,
                                    int32_t& Value) {
  Value = 1;
  const size_t blank = szParams.find(' ');
  if (blank == std::string::npos || blank < 1 || szParams.rfind("ORV2", 0) != 0) return 0;
  const int32_t i = ClassOfMeasure(hMeasure);
  TSequenceCmd* cmd = i ? LookUpSeqCmdOfClass(hSeqCmd, i) : nullptr;
  if (!cmd) return 0;
  const std::string rest = szParams.substr(blank + 1, 999);
  const int32_t r = SeqCmdParse(i, cmd, rest);
  if (r < 0) return 1;  // a malformed item: the parse fails with an error to the host
  Value = r;
  return 0;
}

int32_t TOption::GetEditorString(int32_t hMeasure, int32_t hSeqCmd, std::string& Value) {
  const int32_t i = ClassOfMeasure(hMeasure);
  TSequenceCmd* cmd = i ? LookUpSeqCmdOfClass(hSeqCmd, i) : nullptr;
  Value = cmd ? SeqCmdEditorString(i, cmd) : kError;
  return 0;
}

int32_t TOption::GetFileString(int32_t hMeasure, int32_t hSeqCmd, std::string& Value) {
  const int32_t i = ClassOfMeasure(hMeasure);
  TSequenceCmd* cmd = i ? LookUpSeqCmdOfClass(hSeqCmd, i) : nullptr;
  Value = cmd ? SeqCmdFileString(i, cmd) : kError;
  return 0;
}

int32_t TOption::GetToolbarString(int32_t hMeasure, int32_t, std::string& Value) {
  const int32_t i = ClassOfMeasure(hMeasure);
  const char* s = i ? ClassToolbarString(i) : nullptr;
  Value = s ? s : kError;
  return 0;
}

int32_t TOption::EditSeqCommand(int32_t hMeasure, int32_t hSeqCmd, int32_t& Value) {
  Value = 1;
  const int32_t i = ClassOfMeasure(hMeasure);
  TSequenceCmd* cmd = i ? LookUpSeqCmdOfClass(hSeqCmd, i) : nullptr;
  if (!cmd) return 0;
  Value = SeqCmdEdit(i, cmd) ? 0 : 1;
  return 0;
}

int32_t TOption::GetClassItem(int32_t hMeasure, int32_t, int32_t hSeqCmd, int32_t& Value) {
  const int32_t i = ClassOfMeasure(hMeasure);
  if (i == 0) return 1;  // no class: nothing is created and the call fails
  const TSequenceCmd* source = LookUpSeqCmdOfClass(hSeqCmd, i);
  TSequenceCmd* cmd = CreateSeqCmd(i, source);
  if (!cmd) return 1;
  Value = AssignHostHandle(cmd);
  return 0;
}

int32_t TOption::InitParams(int32_t, int32_t, int32_t&) {
  return 0;
}

int32_t TOption::GetTemperature(double& fTemp, int32_t& fStatus, int32_t& Value) {
  fTemp = gOvenHost.LastTemperature.load();
  fStatus = gOption.SetTempPending.load() ? 6 : OvenStatusToHost(gOvenHost.StatusWord.load());
  Value = 0;
  return 0;
}

int32_t TOption::SetTemperature(double fTemp, double fRate, int32_t fApproach, int32_t& Value) {
  {
    std::lock_guard lk(gOvenHost.Lock);
    gOvenHost.LastSetTemp = {fTemp, fRate, fApproach};
  }
  gOption.SetTempPending = true;
  if (!DeliverOvenRedirect(1, 0)) {
    // Nothing carries the request out (no oven control in this build or configuration). Left pending,
    // GetTemperature would report "changing" until reinstall; the host is told the request was not taken.
    gOption.SetTempPending = false;
    ShowStatus(1, "Oven temperature control is not available in this version");
    Value = 1;
    return 0;
  }
  Value = 0;
  return 0;
}
