#include <string>

#include "files/status.h"
#include "seqcmd/seqcmd_dispatch.h"

// Running a step arrives with the measurement runs. Until then every class refuses its step with a
// warning; the non-zero answer makes the option refuse the step and release the host's holdoff.
int32_t SeqCmdRun(int32_t classIndex, const std::string& /*params*/) {
  try {
    const std::string keyword = ClassKeyword(classIndex);
    if (!keyword.empty()) ShowStatus(1, keyword + " is not available in this version");
  } catch (...) {
  }
  return 1;
}
