// End-to-end: the sample oven through the bench host on the virtual rig (Glacio). The install wizard
// selects and starts it, "oven" shows it as the host sees it, "temp" goes through the redirect while
// the oven is the temperature source, and removal hands the temperature back to the platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "host_script.h"

namespace {

class TOvenVerbs : public orvx_test::THostScriptTest {
 protected:
  // The "name value" line of the n-th "oven" report (counted from 0).
  static std::string Field(const std::string& out, int report, const std::string& name) {
    size_t at = 0;
    for (int i = 0; i <= report; ++i) {
      at = out.find("\noven ", at + 1);
      if (at == std::string::npos) return "missing";
    }
    at = out.find("\n" + name + " ", at);
    if (at == std::string::npos) return "missing";
    const size_t from = at + name.size() + 2;
    return out.substr(from, out.find('\n', from) - from);
  }
};

TEST_F(TOvenVerbs, TheWizardStartsTheOvenWhichFollowsTempUntilRemoval) {
  const std::filesystem::path system = Root / "ORVXII" / "System";
  std::filesystem::create_directories(system);
  std::ofstream(system / "orvxII.ini") << "OVEN TYPE = 1\r\nENABLE OVEN = 1\r\n";
  const std::string lib = std::string(ORVX_LIB_DIR) + "/libcancomm.so";
  ASSERT_TRUE(std::filesystem::exists(lib)) << lib;
  // The rig's heater runs on the same clock as the host.
  const std::string env = "ORVX_CAN_LIBRARY=" + lib +
                          " ORVX_CAN_RIG=1 ORVX_CAN_RIG_TIME_SCALE=50 ORVX_CAN_CHANNEL=virtual:oven-verbs-" +
                          std::to_string(std::random_device{}());
  int status = -1;
  const std::string out = RunHost(
      "--platform glacio --time-scale 50",
      "install 0\nready 120\noven\nwindow install wizard\npress \"Open Chamber\"\nsleep 30\n"
      "press \"Next\"\nset \"Sample Holder\" Oven\npress \"Next\"\nset \"Title\" oven\npress \"Next\"\n"
      "set \"Sample Offset\" 30\npress \"Next\"\npress \"Close Chamber\"\nsleep 300\npress \"Finish\"\n"
      "oven\ntemp 400 20 0\nsleep 300\noven\nuninstall\noven\n",
      status, env);
  ASSERT_EQ(status, 0) << out;
  // Found at bring-up, idle until the wizard starts it; on Glacio the option is the platform's
  // temperature source from install on all the same.
  EXPECT_EQ(Field(out, 0, "oven"), "inactive") << out;
  EXPECT_EQ(Field(out, 0, "redirect"), "on") << out;
  EXPECT_EQ(out.find("is disabled"), std::string::npos) << out;
  EXPECT_EQ(Field(out, 1, "oven"), "active") << out;
  EXPECT_EQ(Field(out, 1, "redirect"), "on") << out;
  // The request reached the oven and its temperature came back to the host.
  EXPECT_EQ(Field(out, 2, "setpoint"), "400.00") << out;
  EXPECT_NEAR(std::strtod(Field(out, 2, "temperature").c_str(), nullptr), 400.0, 5.0) << out;
  // Removed: the platform is its own temperature source again.
  EXPECT_EQ(Field(out, 3, "oven"), "inactive") << out;
  EXPECT_EQ(Field(out, 3, "redirect"), "off") << out;
  EXPECT_EQ(Field(out, 3, "temperature"), "none") << out;
}

}  // namespace
