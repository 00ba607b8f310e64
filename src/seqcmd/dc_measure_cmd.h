#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "option/option_globals.h"
#include "seqcmd/sequence_cmd.h"

// "ORV2AD": starts or stops a DC magnetization measurement; also the base of the two sweep commands.
class TDCMeasureCmd : public TAcDcCmd {
 public:
  explicit TDCMeasureCmd(const TDCMeasureCmd* CopySeqCmd = nullptr);
  int32_t ClassIndex() const override { return kClassDC; }

  void CopyCmd(const TDCMeasureCmd* src);
  std::string GetFileString() const;
  std::string GetEditorString() const;
  int32_t ParseCommandString(std::string_view text);
  // Stops a running DC measurement or sweep (and a centring in progress); always 0.
  static int32_t AbortMeasure(int32_t QueryAbort);

 private:
  int32_t Parse(std::string_view text, int depth);
};

// Nested command tokens ("ORV…" in a DC line, "ORV…"/"TMD…" in a sweep line) are read at most this deep.
inline constexpr int kMaxNestedTokenDepth = 4;

// The text of a nested command token: the token without its first four characters, every '^' turned
// into a double quote. Only the prefix test is case-blind; the text keeps its case (file names).
std::string NestedTokenText(std::string_view token);
