#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "option/option_globals.h"
#include "seqcmd/sequence_cmd.h"

// "ORV2AC": starts or stops an AC susceptibility measurement over lists of amplitudes and frequencies.
class TACMeasureCmd : public TAcDcCmd {
 public:
  explicit TACMeasureCmd(const TACMeasureCmd* CopySeqCmd = nullptr);
  int32_t ClassIndex() const override { return kClassAC; }

  void CopyCmd(const TACMeasureCmd* src);
  std::string GetFileString() const;
  std::string GetEditorString() const;
  int32_t ParseCommandString(std::string_view text);
  // Stops a running AC measurement (and a centring in progress); always 0.
  static int32_t AbortMeasure(int32_t QueryAbort);

  // List generators the editor filled the amplitude and frequency lists from; stored and written only.
  int32_t hSpacing = 0;
  double hSpaceStart = 5;
  double hSpaceEnd = 5;
  int32_t hSpaceCount = 1;
  int32_t fSpacing = 1;
  double fSpaceStart = 4000;
  double fSpaceEnd = 4000;
  int32_t fSpaceCount = 1;

 private:
  void CopyClassFields(const TACMeasureCmd& s);
};

// The AC parameter text read into the shared fields of any AC/DC object (the AC command itself, and the
// AC settings nested in a sweep line). The "H/F" list-generator item is stored in `generator` when one is
// given and otherwise only checked. Result kParseOk, kParseFailed or kParseError.
int32_t ParseAcCommandText(TAcDcCmd& cmd, std::string_view text, TACMeasureCmd* generator);
