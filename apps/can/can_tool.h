#pragma once
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

// The CAN bring-up tool's commands, callable without a process of their own (the program's main
// and the tests both use this).
struct TCanToolIo {
  std::ostream& Out;
  std::ostream& Err;
  // Waits up to `ms` real milliseconds for a request to stop (Ctrl-C, SIGTERM); true when one came.
  // The long-running commands (dump, rig) poll it.
  std::function<bool(double ms)> WaitForStop;
};

// Exit statuses of the tool.
constexpr int kToolOk = 0;
constexpr int kToolFailed = 1;  // the bus or a node refused: no answer, abort, interface missing
constexpr int kToolUsage = 2;   // the command line was wrong

// args: the command line without the program name.
int RunCanTool(const std::vector<std::string>& args, TCanToolIo& io);

// "vcan0" -> "socketcan:vcan0"; "virtual:x" and "socketcan:x" stay as they are.
std::string ChannelAddress(const std::string& bus);
// The candump line of a frame ("  vcan0  123   [2]  11 22"), without the line end.
std::string CandumpLine(const std::string& interfaceName, uint32_t id, bool extended, bool rtr, bool error,
                        uint8_t dlc, const uint8_t* data);
