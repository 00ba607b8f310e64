// End-to-end: the bench host's `sample` verb with the CAN library's rig, and the platform's field and
// temperature reaching the rig's sample as the host's platform changes.
#include <gtest/gtest.h>

#include "host_script.h"

#include <filesystem>
#include <random>
#include <string>

namespace {

class TSampleVerb : public orvx_test::THostScriptTest {
 protected:
  // The probe variant (no motor) on the rig: Ready at once, with the module on the bus.
  std::string OnRig(const std::string& script, int& status) {
    const std::string lib = std::string(ORVX_LIB_DIR) + "/libcancomm.so";
    EXPECT_TRUE(std::filesystem::exists(lib)) << lib;
    const std::string env =
        "ORVX_CAN_LIBRARY=" + lib +
        " ORVX_CAN_RIG=1 ORVX_CAN_RIG_VARIANT=nimb ORVX_CAN_CHANNEL=virtual:sample-verb-" +
        std::to_string(std::random_device{}());
    return RunHost("--platform glacio --variant nimb --time-scale 20", script, status, env);
  }
};

TEST_F(TSampleVerb, SetsTheRigsSampleAndShowsItAtThePlatformsFieldAndTemperature) {
  int status = -1;
  const std::string out = OnRig(
      "sample paramagnet C=1e-5 theta=-2\ninstall 0\nready 120\nsample\nfield 1000 200\ntemp 280 20\n"
      "sleep 120\nsample\nsample superconductor V=1 Tc=9 width=0.1\nuninstall\n",
      status);
  ASSERT_EQ(status, 0) << out;
  // Before the rig runs the line is checked and kept; then the platform's 0 Oe and 300 K.
  EXPECT_NE(
      out.find("sample: the rig has not started; it starts with the sample paramagnet C=1e-5 theta=-2\n"),
      std::string::npos)
      << out;
  EXPECT_NE(
      out.find("sample: paramagnet C=1e-05 theta=-2 background=0 noise=0; H = 0 Oe, T = 300 K; m = 0 emu; "
               "chi' = 3.31126e-08 emu/Oe, chi'' = 0 emu/Oe at 1000 Hz\n"),
      std::string::npos)
      << out;
  // At 1000 Oe and 280 K: m = C H / (T - theta) = 1e-2 / 282.
  EXPECT_NE(out.find("; H = 1000 Oe, T = 280 K; m = 3.5461e-05 emu; chi' = 3.5461e-08 emu/Oe"),
            std::string::npos)
      << out;
  EXPECT_NE(
      out.find("sample: superconductor V=1 Tc=9 width=0.1 background=0 noise=0; H = 1000 Oe, T = 280 K; "
               "m = 0 emu"),
      std::string::npos)
      << out;
}

TEST_F(TSampleVerb, ABadModelLineIsRefusedNamingTheWord) {
  int status = -1;
  const std::string out = OnRig("sample ferromagnet Ms=1e-3 Hc=50 Tcurie=300\ninstall 0\n", status);
  EXPECT_NE(status, 0) << out;
  EXPECT_NE(out.find("line 1: sample: "), std::string::npos) << out;
  EXPECT_NE(out.find("unknown word 'Tcurie=300'"), std::string::npos) << out;
  EXPECT_EQ(out.find("Value="), std::string::npos) << "the script stops at the bad line\n" << out;
}

}  // namespace
