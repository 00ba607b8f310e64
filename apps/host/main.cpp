// orvx-host: the bench host. It loads the option plug-in like a host application does and runs host
// scripts, host sequence files and a fully simulated demo.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_host.h"
#include "demo_script.h"
#include "host_command_line.h"
#include "host_signals.h"
#include "host_startup.h"
#include "reprocess_command.h"
#ifdef ORVX_WITH_GUI
#include "gui_entry.h"
#endif

namespace {

std::string ExecutableNameFor(const std::string& platform) {
  return platform == "znta" ? "zntalumi" : platform;
}

std::string Basename(const char* argv0) {
  std::string s = argv0 ? argv0 : "";
  const auto p = s.find_last_of('/');
  return p == std::string::npos ? s : s.substr(p + 1);
}

int Usage(const std::string& error) {
  return HostUsageError(error, std::cerr);
}

// The registry key of the option's machine switches for the variant.
std::string ConfigurationKey(const std::string& variant) {
  return std::string("SOFTWARE\\Veltrane\\") + (variant == "nimb" ? "NIMB" : "ORVXII") + "\\Configuration";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "reprocess") == 0)
    return RunReprocessCommand({argv + 2, argv + argc});
  if (argc >= 2 && std::strcmp(argv[1], "plot") == 0) {
#ifdef ORVX_WITH_GUI
    return RunPlotCommand(std::vector<std::string>(argv + 2, argv + argc));
#else
    std::cerr << "orvx-host: plot is not available in this version (built without Qt 6)\n";
    return 1;
#endif
  }
  // Verbs with a command line of their own are dispatched above, before the host's options are read.
  THostCommandLine line;
  const std::string self = Basename(argv[0]);
  if (self == "zntalumi") line.Options.Platform = "znta";
  if (self == "calvon" || self == "glacio") line.Options.Platform = self;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (const int rc = ParseHostCommandLine(args, line, std::cout, std::cerr); rc >= 0) return rc;
  THostOptions& options = line.Options;
  const bool gui = line.Gui;
  [[maybe_unused]] const std::string& screenshots = line.Screenshots;
  [[maybe_unused]] const std::string& plotFile = line.PlotFile;
  const std::vector<std::string>& positional = line.Positional;
  if (positional.empty() && !gui) return Usage("missing command (script, run or demo)");
#ifndef ORVX_WITH_GUI
  if (gui) {
    std::cerr << "orvx-host: the desktop front end is not available in this version (built without Qt 6)\n";
    return 1;
  }
#endif
  if (gui && !DisplayAvailable()) {
    std::cerr << "orvx-host: --gui needs a display, and there is none (DISPLAY and WAYLAND_DISPLAY are not "
                 "set); run it under xvfb-run, or draw a data file with 'orvx-host plot'\n";
    return 2;
  }
  // The command and its file are checked before anything is made or installed.
  if (!positional.empty()) {
    const std::string& command = positional[0];
    std::string why;
    if (command == "script") {
      if (positional.size() != 2) return Usage("script takes one FILE (or - for standard input)");
      if (positional[1] != "-" && !CheckInputFile(positional[1], why)) return Usage("script: " + why);
    } else if (command == "run") {
      if (positional.size() != 2) return Usage("run takes one sequence FILE");
      if (!CheckInputFile(positional[1], why)) return Usage("run: " + why);
    } else if (command == "demo") {
      if (positional.size() > 2) return Usage("demo takes at most one data FOLDER");
    } else {
      return Usage("unknown command '" + command + "' (script, run or demo)");
    }
  }

  // The option tells its platform from the name the host process runs under: run under that name.
  const std::string wanted = ExecutableNameFor(options.Platform);
  if (self != wanted) {
    std::vector<std::string> newArgs;
    newArgs.push_back(wanted);
    for (const auto& a : args) newArgs.push_back(a);
    std::vector<char*> cargs;
    for (auto& a : newArgs) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    execv("/proc/self/exe", cargs.data());
    std::cerr << "orvx-host: cannot run as " << wanted << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  const std::string command = positional.empty() ? std::string() : positional[0];
  bool madeRoot = false;
  if (options.Root.empty() && (gui || command == "run" || command == "demo")) {
    // The front end shows the option's log and waits for its bring-up, a run and the demo install:
    // each gets an installation folder of its own, not the user's default one.
    if (!MakeTemporaryInstallationFolder(options.Root)) {
      std::cerr << "orvx-host: cannot make a temporary installation folder\n";
      return 1;
    }
    madeRoot = true;
    std::cerr << "orvx-host: installation folder " << options.Root << "\n";
  }
  if (!options.Root.empty()) {
    std::string why;
    if (!PrepareInstallationFolder(options.Root, why) || !LockInstallationFolder(options.Root, why)) {
      std::cerr << "orvx-host: " << why << "\n";
      return 1;
    }
  }
  if (!options.Root.empty() && getenv("ORVX_REGISTRY_DIR") == nullptr)
    setenv("ORVX_REGISTRY_DIR", (options.Root + "/registry").c_str(), 1);
  InstallStopSignals();
  // The demo measures on the CAN library's rig, which reads its settings when the option loads it.
  if (!positional.empty() && positional[0] == "demo") PrepareDemoRig(options.TimeScale);

  TBenchHost host(options, std::cout, std::cerr);
  if (!host.Start()) {
    // Nothing was installed: a folder made for this run only is not left behind.
    std::error_code ec;
    if (madeRoot) std::filesystem::remove_all(options.Root, ec);
    return 1;
  }
  // The sweep steps are offered only with this machine switch, which install reads.
  if (line.EnableSweeps &&
      !host.RunLine("registry machine " + ConfigurationKey(options.Variant) + " EnableMhMtDialogs 1", 0))
    return 1;
#ifdef ORVX_WITH_GUI
  if (gui) {
    if (!screenshots.empty()) return RunGuiScreenshots(host, argc, argv, screenshots, plotFile);
    return RunGui(host, argc, argv, positional);
  }
#endif
  if (command == "script") {
    if (positional[1] == "-") return host.RunScript(std::cin, "stdin");
    std::ifstream in(positional[1]);
    if (!in) {
      std::cerr << "orvx-host: cannot open " << positional[1] << "\n";
      return 1;
    }
    return host.RunScript(in, positional[1]);
  }
  if (command == "run") {
    // The hardware is simulated unless asked for (a rig's bring-up homes a motor at its own pace); the
    // platform is the bench host's own either way, so the sequence drives it.
    if (!host.RunLine(options.Hardware ? "install 0" : "install 2", 0)) return 1;
    // A sequence that starts while the option brings its hardware up would have its steps refused.
    if (!host.RunLine(options.Hardware ? "ready 600" : "ready 120", 0)) return 1;
    // On hardware the option refuses sequence steps until the sample is centred, as an operator does
    // first: a DC centring scan finds it.
    if (options.Hardware && !host.RunLine("locate dc", 0)) return 1;
    const int rc = host.RunSequenceFile(positional[1]);
    host.RunLine("uninstall", 0);
    host.StepSummary();
    return rc;
  }
  if (command == "demo") {
    // The data file goes to a folder of its own that outlives the installation.
    std::error_code ec;
    const auto folder =
        std::filesystem::absolute(positional.size() == 2 ? positional[1] : "orvx-demo-data", ec);
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
      std::cerr << "orvx-host: cannot make the data folder " << folder.string() << "\n";
      return 1;
    }
    std::istringstream in(DemoScript(folder.string()));
    const int rc = host.RunScript(in, "demo");
    std::cout << "The demo's data files are in " << folder.string() << "\n";
    return rc;
  }
  return Usage("unknown command " + command);
}
