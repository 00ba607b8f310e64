#pragma once
// The bench host's desktop front end (Qt 6): what main() calls.
#include <string>
#include <vector>

class TBenchHost;

// Runs the front end around a started host until its main window closes. `command` is what the host
// runs once the window is up: empty (install the option with simulated hardware and wait for its
// bring-up), {"script", FILE} or {"run", FILE.seq}; the window stays open after it. Exit status.
int RunGui(TBenchHost& host, int argc, char** argv, const std::vector<std::string>& command);

// For the README: installs the option with simulated hardware, grabs the main window, the moment-
// versus-field sweep editor with its preview and the M(H) plot of `plotFile` as PNGs into `folder`
// (main-window.png, sweep-editor.png, mh-plot.png) and ends. Exit status.
int RunGuiScreenshots(TBenchHost& host, int argc, char** argv, const std::string& folder,
                      const std::string& plotFile);

// `orvx-host plot DATAFILE -o FILE.png|FILE.svg [--x TITLE] [--y TITLE] [--kind KIND]` (the arguments
// after "plot"): renders offscreen. Exit status 0 when the image was written (an empty plot with its
// axes and a note when the file holds nothing to plot), 1 when it could not be, 2 on bad arguments.
int RunPlotCommand(const std::vector<std::string>& args);
