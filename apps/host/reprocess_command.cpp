// The bench host's reprocess verb: the plug-in's reprocessing through its C ABI, without installing.
#include "reprocess_command.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "plugin.h"

namespace {

// Exit status 2 marks a usage error, distinct from 1 for a failed run.
int ReprocessUsage(const std::string& error) {
  std::cerr << "orvx-host reprocess: " << error
            << "\nusage: orvx-host reprocess DATAFILE --coil FILE [--motor FILE] [--module FILE] [-o OUT]\n";
  return 2;
}

}  // namespace

// Arguments may come in any order: each of the four flags takes the next argument, and the first
// bare argument is the data file. Only --coil is required; the others stay empty and are passed as
// empty strings.
int RunReprocessCommand(const std::vector<std::string>& args) {
  std::string dataFile, coil, motor, module, out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string* target = a == "--coil"     ? &coil
                          : a == "--motor"  ? &motor
                          : a == "--module" ? &module
                          : a == "-o"       ? &out
                                            : nullptr;
    if (target != nullptr) {
      // A flag at the end or followed by an empty argument is refused; a repeated flag overwrites
      // the earlier value.
      if (i + 1 >= args.size() || args[i + 1].empty()) return ReprocessUsage(a + " needs a file name");
      *target = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      return ReprocessUsage("unknown option " + a);
    } else if (dataFile.empty()) {
      dataFile = a;
    } else {
      return ReprocessUsage("more than one data file: " + a);
    }
  }
  if (dataFile.empty()) return ReprocessUsage("no data file given");
  if (coil.empty()) return ReprocessUsage("--coil FILE is required");

  TPlugin plugin;
  std::string error;
  if (!plugin.Load(DefaultPluginPath(), &error)) {
    std::cerr << "orvx-host: " << error << "\n";
    return 1;
  }
  int32_t recomputed = 0, copied = 0, length = 0;
  // Room for the longest path the platform has; a longer answer is cut.
  std::string text(4096, '\0');
  const int32_t r = plugin.orvx_ReprocessDataFile(dataFile.c_str(), coil.c_str(), motor.c_str(),
                                                  module.c_str(), out.c_str(), &recomputed, &copied,
                                                  text.data(), static_cast<int32_t>(text.size()), &length);
  // A negative length is treated as 0, and the text is capped at one below the buffer size, so a
  // reported length of 5000 keeps 4095 characters; it holds the new file name on success and the
  // reason on failure.
  text.resize(std::min(static_cast<size_t>(length < 0 ? 0 : length), text.size() - 1));
  if (r != ORVX_OK) {
    std::cerr << "orvx-host reprocess: " << text << "\n";
    return 1;
  }
  std::cout << "reprocessed " << text << "\n"
            << "rows recomputed " << recomputed << "\n"
            << "rows copied " << copied << "\n";
  return 0;
}
