#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "option/option_globals.h"
#include "seqcmd/sequence_cmd.h"

// "ORV2DF": makes a named data file the current one (a new file, or appending to an existing one).
// Double quotes in the texts are stored as single quotes, so the line always reads back; the file name
// uses '/' as its folder separator and is otherwise kept as given (a relative name stays relative).
class TDatafileCmd : public TSequenceCmd {
 public:
  explicit TDatafileCmd(const TDatafileCmd* CopySeqCmd = nullptr);
  int32_t ClassIndex() const override { return kClassDatafile; }

  std::string GetFileString() const;
  std::string GetEditorString() const;
  int32_t ParseCommandString(std::string_view text);
  static int32_t AbortMeasure(int32_t QueryAbort);

  std::string Datafile;
  int32_t UseRawdata = 0;
  int32_t FileAction = 0;  // 0 new file, 1 append
  std::string FileTitle;
};

// "ORV2CM": writes a comment row into the current data file. A double quote in the comment is stored
// as a single quote.
class TCommentCmd : public TSequenceCmd {
 public:
  explicit TCommentCmd(const TCommentCmd* CopySeqCmd = nullptr);
  int32_t ClassIndex() const override { return kClassComment; }

  std::string GetFileString() const;
  std::string GetEditorString() const;
  int32_t ParseCommandString(std::string_view text);
  static int32_t AbortMeasure(int32_t QueryAbort);

  std::string Comment = "Sequence Comment";
};
