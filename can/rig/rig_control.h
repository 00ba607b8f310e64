#pragma once
#include <string>
#include <string_view>
#include <vector>

class TRig;

// Fault commands for a running rig, as text, so that a process that only loads the CAN library (the
// option's tests, the bench host) can make a module misbehave. Commands are separated by ';' or line
// ends; blanks separate the words; numbers are decimal or 0x-hexadecimal:
//
//   <node> silent                      the node answers nothing at all (no SDO answer, no heartbeat)
//   <node> emergency <tag>             the node sends the emergency of its description "<tag> ..."
//                                      (for instance "{11,9}") and stores the error entry
//   <node> abort <index> <sub> <code>  every transfer on the object is answered with the abort code
//                                      (sub -1: every subindex; index -1: every object)
//   <node> delay <ms>                  every answer comes that many real milliseconds late
//   <node> fault <name>                a fault of the module's own kind (the oven: "sensor-open",
//                                      "over-temperature", "unplugged", "reboot")
//   <node> clear                       the node's faults are undone
//
// and, for the sample in the measurement module's coils (no node number):
//
//   sample MODEL key=value ...         the sample becomes this model (sample_models.h)
//   conditions <field> <temperature>   the sample sees this field (Oe) and temperature (K)
struct TRigCommand {
  enum class TKind { Silent, Emergency, Abort, Delay, Clear, Fault, Sample, Conditions } Kind = TKind::Clear;
  int Node = 0;
  std::string Tag;                    // Emergency; the fault name of Fault; the model line of Sample
  double Field = 0, Temperature = 0;  // Conditions
  int Index = 0, Sub = 0;
  unsigned long Code = 0;  // Abort
  double Ms = 0;           // Delay
};

// Parses the text into commands; false (with `error` naming the first bad command) when any command
// is malformed, in which case nothing is returned.
bool ParseRigCommands(std::string_view text, std::vector<TRigCommand>& commands, std::string& error);

// Applies the commands in order; false (with `error`) at the first one the rig refuses (no such node,
// a tag that names no description of the node).
bool ApplyRigCommands(TRig& rig, const std::vector<TRigCommand>& commands, std::string& error);
