/*
 * Turns the bench host's arguments into a THostCommandLine with CLI11. ParseHostCommandLine binds
 * each option to a field of the line and checks the platform, variant and time scale with
 * validators built from OneOf and CheckTimeScale. It maps the outcome to an exit status: -1 to go
 * on, 0 after help or version, and 2 through HostUsageError after any parse error, whose message
 * is folded onto one line.
 */
#include "host_command_line.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <ostream>

#ifndef ORVX_HOST_VERSION
#define ORVX_HOST_VERSION "unknown"
#endif

namespace {

constexpr double kMaxTimeScale = 1e6;

// A time scale as typed: a finite number above 0 and at most kMaxTimeScale. CLI11 prefixes the
// option's name to the message.
std::string CheckTimeScale(const std::string& text) {
  double v = 0;
  // from_chars accepts no leading '+' or space and must consume the whole text: "2" and "1e6"
  // pass, while "2x", "0", "-1" and "1e7" each get the message below.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v) || v <= 0 ||
      v > kMaxTimeScale)
    return "'" + text + "' is not a number above 0 and at most 1000000";
  return "";
}

std::string OneOf(const std::string& text, const std::vector<std::string>& choices) {
  for (const auto& c : choices)
    if (text == c) return "";
  std::string list;
  // Joins the choices with commas and puts "or" before the last, so the platform list reads "znta,
  // calvon or glacio".
  for (size_t i = 0; i < choices.size(); ++i)
    list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
  return "'" + text + "' is not " + list;
}

}  // namespace

int HostUsageError(const std::string& error, std::ostream& err) {
  err << "orvx-host: " << error << "\n"
      << "orvx-host --help shows the usage\n";
  return 2;
}

int ParseHostCommandLine(const std::vector<std::string>& args, THostCommandLine& line, std::ostream& out,
                         std::ostream& err) {
  CLI::App app{"the bench host of the option", "orvx-host"};
  // The usage is the host's own text (its verbs and what Value=N means), not a generated one.
  app.set_help_flag();
  bool help = false, version = false;
  // Help and version are plain flags, read only after a successful parse, so a bad token elsewhere
  // on the line still ends in exit status 2 rather than the usage.
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  app.add_flag("--gui", line.Gui);
  std::vector<std::string> screenshots;
  app.add_option("--screenshots", screenshots)->expected(2)->type_name("DIR FILE");
  app.add_option("--platform", line.Options.Platform)
      ->check(CLI::Validator(
          [](std::string& v) {
            return OneOf(v, {"znta", "calvon", "glacio"});
          },
          "znta|calvon|glacio"));
  app.add_option("--variant", line.Options.Variant)
      ->check(CLI::Validator(
          [](std::string& v) {
            return OneOf(v, {"orvx", "nimb"});
          },
          "orvx|nimb"));
  app.add_option("--root", line.Options.Root);
  app.add_option("--plugin", line.Options.PluginPath);
  app.add_flag("--resources", line.Options.Resources);
  app.add_flag("--hardware", line.Options.Hardware);
  app.add_flag("--enable-sweeps", line.EnableSweeps);
  std::string timeScale;
  app.add_option("--time-scale", timeScale)->check(CLI::Validator(CheckTimeScale, "X"));
  app.add_option("command", line.Positional);
  try {
    // CLI11's vector overload of parse takes the arguments last-first and pops them from the back.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    // CLI11 names the option and the value in its own words: keep them on one line.
    for (auto& c : what)
      if (c == '\n') c = ' ';
    return HostUsageError(what, err);
  }
  if (help) {
    out << BenchHostUsage();
    return 0;
  }
  if (version) {
    out << "orvx-host " << ORVX_HOST_VERSION << "\n";
    return 0;
  }
  // The validator has already accepted this text, so stod sees a finite number in range.
  if (!timeScale.empty()) line.Options.TimeScale = std::stod(timeScale);
  if (!screenshots.empty()) {
    // expected(2) makes CLI11 demand both values, so index 1 exists whenever the vector is
    // non-empty; asking for screenshots also turns on the GUI.
    line.Screenshots = screenshots[0];
    line.PlotFile = screenshots[1];
    line.Gui = true;
  }
  return -1;
}
