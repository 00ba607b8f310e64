#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform_constants.h"
#include "platform_model.h"

// Host sequence files: one step per line, '#' starts a comment line. Host steps (any letter case):
//
//   REM text                                       a remark; nothing happens
//   FIELD oe [rate] [approach] [mode]              approach LINEAR | NOOVERSHOOT | OSCILLATE (or 0..2),
//                                                  mode PERSISTENT | DRIVEN (or 0..1); defaults: the
//                                                  magnet's default rate, LINEAR, DRIVEN
//   TEMP kelvin [rate K/min] [approach]            approach FASTSETTLE | NOOVERSHOOT (or 0..1)
//   WAITFOR FIELD|TEMP|CHAMBER... [TIMEOUT s]      until each named part is stable (default 3600 s)
//   WAIT seconds
//   CHAMBER SEAL|PURGE|VENT|PUMP|FLOOD|HIVAC|EXTPURGE (or a command code)
//
// Any other first word must be a keyword the option registered: the line is the option's step.

enum class TStepKind { Option, Remark, Field, Temp, WaitFor, Wait, Chamber };

struct TSequenceStep {
  int Line = 0;
  std::string Text;  // the line without surrounding blanks
  TStepKind Kind = TStepKind::Remark;
  std::string Keyword;  // option steps: the keyword and the text after it
  std::string Params;
  double Value = 0;  // FIELD oe, TEMP K, WAIT s
  double Rate = 0;   // 0 = the platform's default
  int32_t Approach = 0;
  int32_t Mode = 1;
  int32_t Command = 0;                                         // CHAMBER
  bool ForField = false, ForTemp = false, ForChamber = false;  // WAITFOR
  double Timeout = platform::kWaitForTimeoutSeconds;
};

// Parses the arguments of a FIELD step (or the bench host's `field` verb): "oe [rate] [approach] [mode]".
// With a platform its limits are checked too. false with a message in `error`.
bool ParseFieldArgs(const std::string& args, const TPlatformModel* limits, TSequenceStep& step,
                    std::string& error);
bool ParseTempArgs(const std::string& args, const TPlatformModel* limits, TSequenceStep& step,
                   std::string& error);
bool ParseChamberArgs(const std::string& args, TSequenceStep& step, std::string& error);

// Parses one step line (not empty, not a comment). isOptionKeyword says whether the option registered
// a keyword. false with a message in `error`.
bool ParseSequenceLine(const std::string& text, int line, const TPlatformModel& platform,
                       const std::function<bool(const std::string&)>& isOptionKeyword, TSequenceStep& step,
                       std::string& error);

// How long each step is expected to take (option seconds) when the sequence starts from the platform's
// present state: a set step starts a change, the WAITFOR after it waits for it to end. Option steps
// count 0 (their length is unknown).
std::vector<double> EstimateStepSeconds(const std::vector<TSequenceStep>& steps, TPlatformModel& platform);

// A step's parts are stable: field 1 or 4, temperature 1, chamber not in a transition.
bool WaitForSatisfied(const TSequenceStep& step, TPlatformModel& platform);
