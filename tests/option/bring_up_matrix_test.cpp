#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "option_fixture.h"
#include "ui/main_window.h"

namespace {

class TBringUpMatrix : public TOptionFixture {
 protected:
  static std::string AllStatus() {
    std::string s;
    for (const auto& r : StatusHistory()) s += std::to_string(r.LevelNumber) + " " + r.Text + "\n";
    return s;
  }
};

// Simulated bring-up on every platform in both variants: Ready, with the lines that belong to the
// variant and none of the other's. With the platform simulated too, nothing platform-specific is
// connected (no platform controller on Calvon), so the platforms' lines are the same.
TEST_F(TBringUpMatrix, EveryPlatformAndVariantComesUpReadySimulated) {
  struct TCase {
    const char* exe;
    const char* folder;
    bool nimb;
  };
  const TCase cases[] = {
      {"zntalumi", "VxZnta", false}, {"calvon", "VxCalvon", false}, {"glacio", "VxGlacio", false},
      {"zntalumi", "VxZnta", true},  {"calvon", "VxCalvon", true},  {"glacio", "VxGlacio", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.exe) + (c.nimb ? " NIMB" : " ORVX II"));
    ClearStatusHistory();
    const std::string key = c.nimb ? "NIMB" : "ORVXII";
    std::filesystem::create_directories(Dir.Path() / "base" / c.folder / key / "System");
    UsePlatform(c.exe);
    Install(c.nimb ? (1 | (1 << 16)) : 1);
    ASSERT_TRUE(PumpUntilSettled());
    const std::string product = c.nimb ? "NIMB" : "ORVX II";
    EXPECT_TRUE(StatusShown(product + " Ready")) << AllStatus();
    EXPECT_EQ(gOption.OnlineState.load(), 0);
    ASSERT_NE(MainWindow(), nullptr);
    EXPECT_EQ(MainWindow()->Caption, product + " Simulation [No Datafile]");
    const std::string all = AllStatus();
    // Lines only the ORVX II variant shows (it has a motor and a coil thermometer).
    for (const char* line :
         {"Initializing Motor module", "Checking motor limits and homing motor, please wait...",
          "Initializing coil thermometer, please wait..."})
      EXPECT_EQ(StatusShown(line), !c.nimb) << line << "\n" << all;
    EXPECT_TRUE(StatusShown("Initializing " + product + " module")) << all;
    EXPECT_TRUE(StatusShown("Module name : Veltrane " + product + " Module")) << all;
    EXPECT_TRUE(StatusShown(product + " Running in Simulation mode")) << all;
    EXPECT_EQ(StatusShown("MISSING trim ratio and phase calibration table! Measurements will be inaccurate!"),
              c.nimb)
        << all;
    EXPECT_FALSE(StatusShown("Connecting to the Calvon")) << all;
    EXPECT_FALSE(StatusShown("The Dilution Refrigerator is not controlling the temperature.")) << all;
    EXPECT_TRUE(Messages.empty()) << Messages.front();
    int32_t v = 0;
    Option.Uninstall(v);
    EXPECT_EQ(MainWindow(), nullptr);
  }
}

}  // namespace
