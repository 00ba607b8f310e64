// End-to-end: AC and DC measurement steps through the bench host and the plug-in's C ABI, with every
// piece of hardware simulated.
#include <gtest/gtest.h>

#include "host_script.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

class TMeasureRunVerbs : public orvx_test::THostScriptTest {
 protected:
  // Installs simulated, centres the sample at 15 mm and starts a new data file, then runs `body`.
  std::string Run(const std::string& body, int& status) {
    std::ostringstream script;
    script << "install 1\nready 60\nlocate specify 15\nrun ORV2DF \"" << DataFile().string()
           << "\" 0 0 \"runs\"\n"
           << body << "uninstall\n";
    return RunHost("--platform calvon --time-scale 20", script.str(), status);
  }

  std::filesystem::path DataFile() const { return Root / "runs.dat"; }

  // The rows after the data file's column titles.
  std::vector<std::string> DataRows() const {
    std::ifstream in(DataFile());
    std::vector<std::string> rows;
    std::string line;
    bool data = false, titles = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!data) {
        data = line == "[Data]";
      } else if (!titles) {
        titles = true;
      } else {
        rows.push_back(line);
      }
    }
    return rows;
  }

  // The moments (emu) of the progress lines of one kind, in order.
  static std::vector<double> Moments(const std::string& out, const std::string& kind) {
    std::vector<double> m;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(kind + " point ", 0) != 0) continue;
      const size_t at = line.find(" m=");
      if (at != std::string::npos) m.push_back(std::stod(line.substr(at + 3)));
    }
    return m;
  }
};

TEST_F(TMeasureRunVerbs, CountedStepsRunToTheEndWithOneProgressLineAndOneRowPerPoint) {
  int status = -1;
  const std::string out =
      Run("field 1000 200\nsleep 12\n"
          "run ORV2AD 0 1 0 2 40 1 3 1 1 \"A/C,0,0,0,0\"\n"
          "run ORV2AC 0 1 1 0 1 1 0 1 100 1  1 1 \"Amp 5\" \"Frq 100,1000\" \"A/C,0,0,0,0\"\n",
          status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("DC point 3/3"), std::string::npos) << out;
  EXPECT_EQ(out.find("DC point 4"), std::string::npos) << out;
  EXPECT_NE(out.find("AC point 2/2"), std::string::npos) << out;
  EXPECT_GE(DataRows().size(), 5u) << out;
}

TEST_F(TMeasureRunVerbs, SimulatedDcMomentFollowsTheFieldSign) {
  int status = -1;
  const std::string out =
      Run("field 1000 200\nsleep 40\nrun ORV2AD 0 1 0 2 40 1 2 1 1 \"A/C,0,0,0,0\"\n"
          "field -1000 200\nsleep 40\nrun ORV2AD 0 1 0 2 40 1 2 1 1 \"A/C,0,0,0,0\"\n",
          status);
  ASSERT_EQ(status, 0) << out;
  const std::vector<double> m = Moments(out, "DC");
  ASSERT_EQ(m.size(), 4u) << out;
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(m[i], 3.08e-5, 0.15e-5) << out;
    EXPECT_NEAR(m[i + 2], -3.08e-5, 0.15e-5) << out;
  }
}

TEST_F(TMeasureRunVerbs, StopStepAndAbortEndContinuousRuns) {
  int status = -1;
  const std::string out =
      Run("run ORV2AD 0 0 0 2 40 1 1 1 1 \"A/C,0,0,0,0\"\nsleep 6\n"
          "run ORV2AD 0 1 1 2 40 1 1 1 1\nwindow main\nsleep 4\n"
          "run ORV2AC 0 0 1 0 1 1 0 1 100 1  1 1 \"Amp 5\" \"Frq 1000\" \"A/C,0,0,0,0\"\nsleep 2\n"
          "abort ORV2AC\nwindow main\nsleep 4\ndatafile\n",
          status);
  ASSERT_EQ(status, 0) << out;
  // Each continuous run measured (endless: no planned count) and was stopped: nothing after the stop.
  const size_t stopDc = out.find("status Idle");
  ASSERT_NE(stopDc, std::string::npos) << out;
  EXPECT_NE(out.rfind("DC point 1 ", stopDc), std::string::npos) << out;
  const size_t acStart = out.find("AC point 1 ");
  ASSERT_NE(acStart, std::string::npos) << out;
  EXPECT_EQ(out.find("DC point", stopDc), std::string::npos) << out;
  const size_t stopAc = out.find("status Idle", acStart);
  ASSERT_NE(stopAc, std::string::npos) << out;
  EXPECT_EQ(out.find("AC point", stopAc), std::string::npos) << out;
}

TEST_F(TMeasureRunVerbs, ARefusedStepReleasesTheSequenceAndSaysWhy) {
  int status = -1;
  // The chamber pumps to high vacuum: an AC step is refused and the host goes on, then says so in its
  // exit status.
  const std::string out =
      Run("chamber HIVAC\nsleep 2\n"
          "run ORV2AC 0 1 1 0 1 1 0 1 100 1  1 1 \"Amp 5\" \"Frq 1000\"\nwindow main\n",
          status);
  ASSERT_EQ(status, 1) << out;
  EXPECT_NE(out.find("step failed: "), std::string::npos) << out;
  EXPECT_NE(out.find(" steps, 1 failed"), std::string::npos) << out;
  EXPECT_NE(out.find("status Cannot start a measurement when the chamber is in HiVac."), std::string::npos)
      << out;
  EXPECT_EQ(out.find("AC point"), std::string::npos) << out;
}

}  // namespace
