/*
 * Writes a sequence comment as a row of the current data file, then hands the same row to
 * AppendRawRow only when that write succeeded.
 */
#include "files/datafile.h"
#include "files/status.h"
#include "option/holdoff.h"
#include "seqcmd/datafile_cmd.h"
#include "seqcmd/datafile_run.h"

int32_t RunCommentSeqCmd(const std::string& params) {
  const uint64_t step = CurrentHoldoffStep();
  try {
    TCommentCmd cmd;
    cmd.ParseCommandString(params);
    const std::string row = CommentRow(cmd.Comment);
    // Map 1: the sequence measurements' data map names the columns of a new file.
    const int32_t r = AppendDataRow(1, CurrentDataFileName(), row);
    if (r == 0) AppendRawRow(CurrentDataFileName(), row);
    if (r != 0)
      ShowStatus(1, "Unable to add Comment to datafile, I/O error " + std::to_string(r) + ", " +
                        CurrentDataFileName());
  } catch (...) {
  }
  // Outside the try, so a parse or write exception still frees the sequence exactly once.
  ReleaseHoldoff(1.22, step);
  return 0;
}
