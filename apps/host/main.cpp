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
  std::cerr << "orvx-host: " << error << "\n\n" << BenchHostUsage();
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "plot") == 0) {
#ifdef ORVX_WITH_GUI
    return RunPlotCommand(std::vector<std::string>(argv + 2, argv + argc));
#else
    std::cerr << "orvx-host: plot is not available in this version (built without Qt 6)\n";
    return 1;
#endif
  }
  THostOptions options;
  bool gui = false;
  std::string screenshots, plotFile;
  const std::string self = Basename(argv[0]);
  if (self == "zntalumi") options.Platform = "znta";
  if (self == "calvon" || self == "glacio") options.Platform = self;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      std::cout << BenchHostUsage();
      return 0;
    } else if (a == "--gui") {
      gui = true;
    } else if (a == "--screenshots") {
      if (!value(screenshots) || !value(plotFile))
        return Usage("--screenshots takes a FOLDER and a data FILE");
      gui = true;
    } else if (a == "--platform") {
      if (!value(options.Platform) ||
          (options.Platform != "znta" && options.Platform != "calvon" && options.Platform != "glacio"))
        return Usage("--platform takes znta, calvon or glacio");
    } else if (a == "--variant") {
      if (!value(options.Variant) || (options.Variant != "orvx" && options.Variant != "nimb"))
        return Usage("--variant takes orvx or nimb");
    } else if (a == "--root") {
      if (!value(options.Root)) return Usage("--root takes a folder");
    } else if (a == "--plugin") {
      if (!value(options.PluginPath)) return Usage("--plugin takes a path");
    } else if (a == "--resources") {
      options.Resources = true;
    } else if (a == "--hardware") {
      options.Hardware = true;
    } else if (a == "--time-scale") {
      std::string v;
      if (!value(v)) return Usage("--time-scale takes a number");
      try {
        size_t used = 0;
        options.TimeScale = std::stod(v, &used);
        if (used != v.size() || !(options.TimeScale > 0) || options.TimeScale > 1e6) throw 0;
      } catch (...) {
        return Usage("--time-scale takes a number above 0");
      }
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return Usage("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty() && !gui) return Usage("missing command (script, run or demo)");
#ifndef ORVX_WITH_GUI
  if (gui) {
    std::cerr << "orvx-host: the desktop front end is not available in this version (built without Qt 6)\n";
    return 1;
  }
#endif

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
  if (gui && options.Root.empty()) {
    // The front end shows the option's log and waits for its bring-up: both need an installation folder.
    char folder[] = "/tmp/orvx-gui-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
      std::cerr << "orvx-host: cannot make a temporary installation folder\n";
      return 1;
    }
    options.Root = folder;
    std::cerr << "orvx-host: installation folder " << options.Root << "\n";
  }
  if (!options.Root.empty() && getenv("ORVX_REGISTRY_DIR") == nullptr)
    setenv("ORVX_REGISTRY_DIR", (options.Root + "/registry").c_str(), 1);

  TBenchHost host(options, std::cout, std::cerr);
#ifdef ORVX_WITH_GUI
  if (gui) {
    if (!host.Start()) return 1;
    if (!screenshots.empty()) return RunGuiScreenshots(host, argc, argv, screenshots, plotFile);
    return RunGui(host, argc, argv, positional);
  }
#endif
  const std::string& command = positional[0];
  if (command == "script") {
    if (positional.size() != 2) return Usage("script takes one FILE (or - for standard input)");
    if (!host.Start()) return 1;
    if (positional[1] == "-") return host.RunScript(std::cin, "stdin");
    std::ifstream in(positional[1]);
    if (!in) {
      std::cerr << "orvx-host: cannot open " << positional[1] << "\n";
      return 1;
    }
    return host.RunScript(in, positional[1]);
  }
  if (command == "run") {
    if (positional.size() != 2) return Usage("run takes one sequence FILE");
    if (!host.Start()) return 1;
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
    return rc;
  }
  if (command == "demo") {
    if (positional.size() > 2) return Usage("demo takes at most one data FOLDER");
    // The data file goes to a folder of its own that outlives the installation.
    std::error_code ec;
    const auto folder =
        std::filesystem::absolute(positional.size() == 2 ? positional[1] : "orvx-demo-data", ec);
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
      std::cerr << "orvx-host: cannot make the data folder " << folder.string() << "\n";
      return 1;
    }
    PrepareDemoRig(options.TimeScale);
    if (!host.Start()) return 1;
    std::istringstream in(DemoScript(folder.string()));
    const int rc = host.RunScript(in, "demo");
    std::cout << "The demo's data files are in " << folder.string() << "\n";
    return rc;
  }
  return Usage("unknown command " + command);
}
