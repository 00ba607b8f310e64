#pragma once
// Runs build/bin/orvx-host as a user would and collects what it printed. Every run is bounded on the
// test's side (coreutils' timeout): a host that hangs ends with status 124 and fails the test instead
// of stalling it.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

struct THostRun {
  std::string Out;
  int Status = -1;

  bool Has(const std::string& text) const { return Out.find(text) != std::string::npos; }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(Out);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }
};

// The longest any one host run in these tests may take, real seconds.
inline constexpr int kHostRunBoundSeconds = 300;
inline constexpr int kTimedOut = 124;

// `args` as given to a shell after the program's path; `env` is put before the program (VAR=value ...
// or "env -u VAR").
inline THostRun RunHost(const std::string& args, const std::string& env = "") {
  const std::string cmd = "timeout -k 5 " + std::to_string(kHostRunBoundSeconds) + " " + env + " " +
                          std::string(ORVX_BIN_DIR) + "/orvx-host " + args + " 2>&1 < /dev/null";
  THostRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.Out.append(buf.data(), n);
  const int status = pclose(p);
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A fresh folder under the temporary directory, removed with the object.
struct TScratchFolder {
  TScratchFolder() {
    Path = std::filesystem::temp_directory_path() /
           ("orvx-host-input-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(Path);
  }
  ~TScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  std::string Write(const std::string& name, const std::string& text) const {
    const auto file = Path / name;
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }
  std::string operator/(const std::string& name) const { return (Path / name).string(); }
  std::filesystem::path Path;
};
