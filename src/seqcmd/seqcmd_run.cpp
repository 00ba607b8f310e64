#include <string>

#include "files/status.h"
#include "option/option_globals.h"
#include "seqcmd/datafile_run.h"
#include "seqcmd/measure_run_steps.h"
#include "seqcmd/seqcmd_dispatch.h"

// The measurement, sweep, data-file and comment steps run here. The other classes (centring)
// refuse their step with a warning until they are built, and the non-zero answer makes the option
// refuse the step and release the host's holdoff.
int32_t SeqCmdRun(int32_t classIndex, const std::string& params) {
  try {
    if (classIndex == kClassDatafile) return RunDatafileSeqCmd(params);
    if (classIndex == kClassComment) return RunCommentSeqCmd(params);
    if (classIndex == kClassAC) return RunACSeqCmd(params);
    if (classIndex == kClassDC) return RunDCSeqCmd(params);
    if (classIndex == kClassHysField) return RunHysFieldSeqCmd(params);
    if (classIndex == kClassHysTempr) return RunHysTemprSeqCmd(params);
    const std::string keyword = ClassKeyword(classIndex);
    if (!keyword.empty()) ShowStatus(1, keyword + " is not available in this version");
  } catch (...) {
  }
  return 1;
}
