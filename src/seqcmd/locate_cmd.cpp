/*
 * Writes, parses and describes the "ORV2LS" locate step. The line holds MeasureType, Location,
 * Amplitude and Frequency, with no optional tokens.
 */
#include "seqcmd/locate_cmd.h"

#include "common/number_format.h"
#include "seqcmd/token_reader.h"

TLocateCmd::TLocateCmd(const TLocateCmd* CopySeqCmd) : TAcDcCmd(kPlaceholderLocate, CopySeqCmd) {
  if (CopySeqCmd) Location = CopySeqCmd->Location;
}

std::string TLocateCmd::GetFileString() const {
  return Format("ORV2LS %d %g %g %g", MeasureType, Location, Amplitude, Frequency);
}

std::string TLocateCmd::GetEditorString() const {
  const std::string& p = gOption.ProductName;
  switch (MeasureType) {
    case 1:
      return p + " Locate by Touchdown";
    case 2:
      return p + Format(" Locate by AC Scan %g Oe %g Hz", Amplitude, Frequency);
    case 3:
      return p + " Locate by DC Scan";
    case 4:
      return p + Format(" Sample Center at %g mm", Location);
    case 5:
      return p + Format(" Move Sample to %g mm", Location);
    case 6:
      return p + " Home Motor";
    // An unknown method gives an empty description.
    default:
      return {};
  }
}

int32_t TLocateCmd::ParseCommandString(std::string_view text) {
  TTokenReader r(text);
  // All four numbers are required; a short line fails.
  if (!r.Integer(MeasureType) || !r.Number(Location) || !r.Number(Amplitude) || !r.Number(Frequency)) {
    return kParseFailed;
  }
  return kParseOk;
}

// Always 0; nothing runs inside this command.
int32_t TLocateCmd::AbortMeasure(int32_t /*QueryAbort*/) {
  return 0;
}
