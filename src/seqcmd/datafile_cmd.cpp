/*
 * Writes and reads back the text lines of the data-file and comment commands. GetFileString puts
 * the fields after the keyword in the order ParseCommandString reads them, passing each text
 * through QuoteSafe on both sides. GetEditorString builds the one-line description, and neither
 * AbortMeasure has anything to stop.
 */
#include "seqcmd/datafile_cmd.h"

#include "common/number_format.h"
#include "seqcmd/token_reader.h"

// A null source keeps the defaults. Otherwise only these four fields are taken over.
TDatafileCmd::TDatafileCmd(const TDatafileCmd* CopySeqCmd) : TSequenceCmd(kPlaceholderDatafile) {
  if (CopySeqCmd) {
    Datafile = CopySeqCmd->Datafile;
    UseRawdata = CopySeqCmd->UseRawdata;
    FileAction = CopySeqCmd->FileAction;
    FileTitle = CopySeqCmd->FileTitle;
  }
}

std::string TDatafileCmd::GetFileString() const {
  return Format("ORV2DF \"%s\" %d %d \"%s\"", QuoteSafe(Datafile), UseRawdata, FileAction,
                QuoteSafe(FileTitle));
}

std::string TDatafileCmd::GetEditorString() const {
  return gOption.ProductName + " " +
         Format("%s Datafile \"%s\"%s", FileAction == 0 ? "New" : "Append", Datafile,
                UseRawdata == 1 ? ", RawData" : "");
}

// Fields are assigned as they are read, so a line that fails on its integers or title leaves
// Datafile already replaced.
int32_t TDatafileCmd::ParseCommandString(std::string_view text) {
  TTokenReader r(text);
  std::string s;
  if (!r.String(s)) return kParseFailed;
  // NormalizeFileName is applied only when reading. GetFileString writes the stored name
  // unchanged.
  Datafile = NormalizeFileName(QuoteSafe(s));
  if (!r.Integer(UseRawdata) || !r.Integer(FileAction)) return kParseFailed;
  if (!r.String(s)) return kParseFailed;
  FileTitle = QuoteSafe(s);
  return kParseOk;
}

int32_t TDatafileCmd::AbortMeasure(int32_t /*QueryAbort*/) {
  return 0;
}

TCommentCmd::TCommentCmd(const TCommentCmd* CopySeqCmd) : TSequenceCmd(kPlaceholderComment) {
  if (CopySeqCmd) Comment = CopySeqCmd->Comment;
}

std::string TCommentCmd::GetFileString() const {
  return Format("ORV2CM \"%s\"", QuoteSafe(Comment));
}

std::string TCommentCmd::GetEditorString() const {
  return gOption.ProductName + " Datafile Comment: " + Comment;
}

int32_t TCommentCmd::ParseCommandString(std::string_view text) {
  TTokenReader r(text);
  std::string s;
  if (!r.String(s)) return kParseFailed;
  Comment = QuoteSafe(s);
  return kParseOk;
}

int32_t TCommentCmd::AbortMeasure(int32_t /*QueryAbort*/) {
  return 0;
}
