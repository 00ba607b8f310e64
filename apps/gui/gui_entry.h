#pragma once
// The bench host's desktop front end (Qt 6): what main() calls.
#include <string>
#include <vector>

class TBenchHost;

// Runs the front end around a started host until its main window closes. `command` is what the host
// runs once the window is up: empty (install the option with simulated hardware and wait for its
// bring-up), {"script", FILE} or {"run", FILE.seq}; the window stays open after it. Exit status.
int RunGui(TBenchHost& host, int argc, char** argv, const std::vector<std::string>& command);

// `orvx-host plot DATAFILE -o FILE.png|FILE.svg [--x TITLE] [--y TITLE] [--kind KIND]` (the arguments
// after "plot"): renders offscreen. Exit status 0 when the image was written (an empty plot with its
// axes and a note when the file holds nothing to plot), 1 when it could not be, 2 on bad arguments.
int RunPlotCommand(const std::vector<std::string>& args);
