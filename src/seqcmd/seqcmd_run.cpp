#include <string>

#include "files/status.h"
#include "option/option_globals.h"
#include "seqcmd/datafile_run.h"
#include "seqcmd/locate_run_step.h"
#include "seqcmd/measure_run_steps.h"
#include "seqcmd/seqcmd_dispatch.h"

// Every class's step runs here. A class without a step would refuse it with a warning, and the
// non-zero answer makes the option refuse the step and release the host's holdoff.
int32_t SeqCmdRun(int32_t classIndex, const std::string& params) {
  try {
    if (classIndex == kClassDatafile) return RunDatafileSeqCmd(params);
    if (classIndex == kClassComment) return RunCommentSeqCmd(params);
    if (classIndex == kClassAC) return RunACSeqCmd(params);
    if (classIndex == kClassDC) return RunDCSeqCmd(params);
    if (classIndex == kClassHysField) return RunHysFieldSeqCmd(params);
    if (classIndex == kClassHysTempr) return RunHysTemprSeqCmd(params);
    if (classIndex == kClassLocate) return RunLocateSeqCmd(params);
    const std::string keyword = ClassKeyword(classIndex);
    if (!keyword.empty()) ShowStatus(1, keyword + " is not available in this version");
  } catch (...) {
  }
  return 1;
}
