#pragma once
// Running the bench host on a script, as an operator would from a terminal: each test gets a scratch
// installation root of its own, removed afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace orvx_test {

// The output (stdout and stderr together) of a shell command; `status` gets its exit status.
inline std::string ShellOutput(const std::string& cmd, int& status) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  status = WEXITSTATUS(pclose(p));
  return out;
}

// Writes `script` into `root` and runs `[env] orvx-host --root ROOT ARGS script FILE`.
inline std::string RunHostScript(const std::filesystem::path& root, const std::string& args,
                                 const std::string& script, int& status, const std::string& env = "") {
  const auto file = root / "script.txt";
  std::ofstream(file) << script;
  const std::string cmd = env + (env.empty() ? "" : " ") + std::string(ORVX_BIN_DIR) + "/orvx-host --root " +
                          root.string() + " " + args + " script " + file.string();
  return ShellOutput(cmd, status);
}

inline std::filesystem::path NewScratchRoot(const std::string& prefix) {
  auto root = std::filesystem::temp_directory_path() / (prefix + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(root);
  return root;
}

class THostScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { Root = NewScratchRoot("orvx-host-"); }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(Root, ec);
  }
  std::string RunHost(const std::string& args, const std::string& script, int& status,
                      const std::string& env = "") {
    return RunHostScript(Root, args, script, status, env);
  }
  std::filesystem::path Root;
};

}  // namespace orvx_test
