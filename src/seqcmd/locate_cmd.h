#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "option/option_globals.h"
#include "seqcmd/sequence_cmd.h"

// "ORV2LS": finds the sample centre or moves the sample. MeasureType is the locate method: 1 touchdown,
// 2 AC scan, 3 DC scan, 4 take Location as the centre, 5 move the sample to Location, 6 home the motor.
class TLocateCmd : public TAcDcCmd {
 public:
  explicit TLocateCmd(const TLocateCmd* CopySeqCmd = nullptr);
  int32_t ClassIndex() const override { return kClassLocate; }

  std::string GetFileString() const;
  std::string GetEditorString() const;
  int32_t ParseCommandString(std::string_view text);
  // A running locate is stopped by the measurement commands' abort; this one has nothing to stop.
  static int32_t AbortMeasure(int32_t QueryAbort);

  double Location = 0;  // mm
};
