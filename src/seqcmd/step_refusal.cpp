/*
 * Refuses a sequence step when its editor would refuse its values. StepFault reads the step's text
 * over a copy of the command that step's class runs with, then applies that class's check from the
 * shared step checks. On a fault, RefuseStepOutOfRange logs the message, posts it at level 102 and
 * releases the step's hold before answering true.
 */
#include "seqcmd/step_refusal.h"

#include "files/status.h"
#include "files/trace.h"
#include "measure/run_commands.h"
#include "measure/sweep_commands.h"
#include "option/holdoff.h"
#include "option/option_globals.h"
#include "seqcmd/locate_run_step.h"
#include "seqcmd/step_checks.h"

namespace {

// `work` is taken by value, so the parse fills a copy: the command the run holds is not touched,
// and the fields the text omits keep its values.
template <typename Cmd, typename Check>
std::string ReadAndCheck(Cmd work, const std::string& params, Check check) {
  work.ParseCommandString(params);
  return check(work);
}

std::string StepFault(int32_t classIndex, const std::string& params) {
  switch (classIndex) {
    case kClassAC:
      return ReadAndCheck(ACRunCommand(), params, ACStepFault);
    case kClassDC:
      return ReadAndCheck(DCRunCommand(), params, DCStepFault);
    case kClassLocate:
      // A locate step without text does nothing and has nothing to check.
      if (params.empty()) return "";
      return ReadAndCheck(SequenceLocateCmd(), params, LocateStepFault);
    case kClassHysField:
      return ReadAndCheck(HysteresisFieldRunCommand(), params, FieldSweepStepFault);
    case kClassHysTempr:
      return ReadAndCheck(HysteresisTemprRunCommand(), params, TemprSweepStepFault);
    // Any other class passes unchecked, so the caller goes on as before.
    default:
      return "";
  }
}

}  // namespace

bool RefuseStepOutOfRange(int32_t classIndex, const std::string& params, uint64_t step) {
  const std::string fault = StepFault(classIndex, params);
  if (fault.empty()) return false;
  Trace(kTraceSequence, "Sequence step refused: " + fault);
  PostStatus(102, fault);
  ReleaseHoldoff(1.41, step);
  return true;
}
