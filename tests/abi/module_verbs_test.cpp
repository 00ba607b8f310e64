// End-to-end: the bench host's measurement-module verbs through the plug-in's C ABI, with the module
// simulated and over the bus on the virtual rig.
#include <gtest/gtest.h>

#include "host_script.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

class TModuleVerbs : public orvx_test::THostScriptTest {
 protected:
  std::string Host(const std::string& env, const std::string& args, const std::string& script, int& status) {
    return RunHost(args, script, status, env);
  }
  // The number after "name " on its line (the first such line after `after`).
  static double Value(const std::string& out, const std::string& name, size_t after = 0) {
    const size_t at = out.find("\n" + name + " ", after);
    if (at == std::string::npos) return -1e300;
    return std::strtod(out.c_str() + at + name.size() + 2, nullptr);
  }
};

TEST_F(TModuleVerbs, SimulatedModuleDescribesMeasuresAndNulls) {
  int status = -1;
  const std::string out =
      Host("", "--platform calvon --time-scale 50",
           "install 1\nready 60\nmodule\nlockin 0 40 1 dc\nnull 1 1000 1\nuninstall\n", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("READY"), std::string::npos) << out;
  EXPECT_NE(out.find("\nDeviceName Veltrane ORVX II Module\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nHardwareVersion Simulating\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nModuleSignalScale 25\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nDriveFieldMax 15\n"), std::string::npos) << out;
  // DC at the platform's 300 K and no field, from the sample model (within the simulated noise).
  const size_t lockin = out.find("\nresult 0\nsequence");
  ASSERT_NE(lockin, std::string::npos) << out;
  EXPECT_NEAR(Value(out, "I1", lockin), 2.4879973655831067e-05, 2.5e-8) << out;
  EXPECT_NEAR(Value(out, "Q1", lockin), 0.0002843794001774736, 2.9e-7) << out;
  EXPECT_EQ(Value(out, "samples", lockin), 40) << out;
  EXPECT_EQ(Value(out, "status", lockin), 2) << out;
  EXPECT_NE(out.find("\nresult 0\nnulling_status 5\n"), std::string::npos) << out;
}

TEST_F(TModuleVerbs, ModuleOnTheRigMeasuresOverTheBus) {
  const std::string lib = std::string(ORVX_LIB_DIR) + "/libcancomm.so";
  ASSERT_TRUE(std::filesystem::exists(lib)) << lib;
  const std::string env = "ORVX_CAN_LIBRARY=" + lib +
                          " ORVX_CAN_RIG=1 ORVX_CAN_RIG_VARIANT=nimb ORVX_CAN_CHANNEL=virtual:module-verbs-" +
                          std::to_string(std::random_device{}());
  int status = -1;
  // The probe variant has no motor, so the rig brings it up Ready with the module really on the bus.
  const std::string out =
      Host(env, "--platform glacio --variant nimb",
           "install 0\nready 120\nmodule\nlockin 1 1000 0.05\nnull 0.5 1000 1\nuninstall\n", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("\nREADY\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nDeviceName Veltrane NIMB Module\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nSoftwareVersion 02.03.15\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nFwVersion 20315\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nModuleFieldMax 17\n"), std::string::npos) << out;
  // 1 Oe at 1000 Hz, 300 K, no field, the calibration coil reversed (mode 1): the rig's default sample
  // (chi = 2e-5 / 200 x sech^2(0.5) emu/Oe) times the calibration coil's 1 mV, less the coil's share
  // 0.000826 of it, turned by the board's roll-off at 1e8 Hz; to the module's 32-bit reals.
  const size_t lockin = out.find("\nresult 0\nsequence");
  ASSERT_NE(lockin, std::string::npos) << out;
  EXPECT_NEAR(Value(out, "I1", lockin), -8.26367636218439e-07, 1e-13) << out;
  EXPECT_NEAR(Value(out, "Q1", lockin), 8.26367636218439e-12, 1e-14) << out;
  EXPECT_EQ(Value(out, "samples", lockin), 50) << out;
  EXPECT_EQ(Value(out, "status", lockin), 2) << out;
  // The probe without trim tables nulls nothing; the trim read back from the module.
  EXPECT_NE(out.find("\nresult 0\nnulling_status"), std::string::npos) << out;
  EXPECT_NE(out.find("\ntrim_ratio 0\ntrim_phase 0\n"), std::string::npos) << out;
}

}  // namespace
