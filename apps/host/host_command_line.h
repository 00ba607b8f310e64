#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "bench_host.h"

// The bench host's command line: options, then a command and its arguments.
struct THostCommandLine {
  THostOptions Options;
  bool Gui = false;
  std::string Screenshots, PlotFile;  // --screenshots DIR FILE
  bool EnableSweeps = false;          // write the switch that offers the sweep steps before install
  std::vector<std::string> Positional;
};

// Reads `args` (without the program's name) into `line`, whose Options hold the defaults. Answers -1
// when the host should go on; otherwise the exit status: 0 after --help or --version (printed on
// `out`), 2 after a bad command line (one line naming the offending token and what it takes, then
// where the usage is, on `err`).
int ParseHostCommandLine(const std::vector<std::string>& args, THostCommandLine& line, std::ostream& out,
                         std::ostream& err);

// One line of error and where the usage is; the exit status 2.
int HostUsageError(const std::string& error, std::ostream& err);
