// orvx-can: read and write module objects, send NMT commands, search nodes, dump frames and run the
// simulated modules on a CAN interface. See RunCanTool for the commands.
#include <csignal>
#include <ctime>
#include <iostream>

#include "can_tool.h"

int main(int argc, char** argv) {
  // Ctrl-C and SIGTERM end the long-running commands cleanly: the signals are blocked in every
  // thread and taken here with sigtimedwait, so the rig and the dump close their channels.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  bool stopped = false;
  TCanToolIo io{std::cout, std::cerr, [&](double ms) {
                  if (stopped) return true;
                  const long whole = ms > 0 ? static_cast<long>(ms) : 0;
                  timespec wait{whole / 1000, (whole % 1000) * 1000000L};
                  stopped = sigtimedwait(&stopSignals, nullptr, &wait) > 0;
                  return stopped;
                }};
  return RunCanTool(std::vector<std::string>(argv + 1, argv + argc), io);
}
