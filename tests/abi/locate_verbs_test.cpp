// End-to-end: the bench host's locate and motor verbs through the plug-in's C ABI, with the motor
// simulated.
#include <gtest/gtest.h>

#include "host_script.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// Every test runs the host with the same fixed platform and time-scale arguments. The exit status
// comes back through `status`.
std::string RunHost(const std::filesystem::path& root, const std::string& script, int& status) {
  return orvx_test::RunHostScript(root, "--platform calvon --time-scale 50", script, status);
}

TEST(LocateVerbs, RequestsGoThroughTheLocateThreadAndTheMotorReportsItsState) {
  // A random number in the directory name keeps separate runs from sharing a root.
  const auto root =
      std::filesystem::temp_directory_path() / ("orvx-locate-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(root);
  int status = -1;
  const std::string out =
      RunHost(root,
              "install 1\nready 60\nlocate touchdown\nlocate specify 12.5\nlocate move 20\n"
              "motor\nlocate home\nlocate dc\nuninstall\n",
              status);
  // The directory is removed before any assertion, so a failed ASSERT still cleans up. The
  // error_code form keeps a failed removal from throwing.
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  ASSERT_EQ(status, 0) << out;
  // The sample offset is not known yet: no touchdown.
  EXPECT_NE(out.find("READY\nresult 1\nCenterPosition 15\nTouchdownPosition -99999999\n"), std::string::npos)
      << out;
  // After "locate specify 12.5" the centre is 12.5 and touchdown is still unset. The second
  // "result 0" is from "locate move 20".
  EXPECT_NE(out.find("\nresult 0\nCenterPosition 12.5\nTouchdownPosition -99999999\nresult 0\n"),
            std::string::npos)
      << out;
  // The "motor" verb reports the position the move reached and that the motor is stopped.
  EXPECT_NE(out.find("\nposition 20\nmoving 0\nmotor on (mode 2)\n"), std::string::npos) << out;
  const size_t scan = out.find("\nquality ");
  ASSERT_NE(scan, std::string::npos) << out;
  // "\nquality " is 9 characters, so the substring starts at the number and stod reads only its
  // leading value.
  EXPECT_GT(std::stod(out.substr(scan + 9)), 0.99);
  EXPECT_NE(out.find("ScanDataDC.dat\n", scan), std::string::npos) << out;
}

TEST(LocateVerbs, ABadLocateLineFailsTheScript) {
  const auto root =
      std::filesystem::temp_directory_path() / ("orvx-locate-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(root);
  int status = -1;
  // "locate move" without a distance ends the script with a nonzero status and an error line
  // naming the verb.
  const std::string out = RunHost(root, "install 1\nready 60\nlocate move\n", status);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("locate move: MM"), std::string::npos) << out;
}

}  // namespace
