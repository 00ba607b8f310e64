// End-to-end: the bench host's "thermometer" and "window main" verbs through the plug-in's C ABI.
#include <gtest/gtest.h>

#include "host_script.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

class TWindowVerbs : public orvx_test::THostScriptTest {
 protected:
  std::string Host(const std::string& args, const std::string& script, int& status) {
    return RunHost(args, script, status);
  }
  static bool Has(const std::string& out, const std::string& line) {
    return out.find("\n" + line + "\n") != std::string::npos;
  }
};

TEST_F(TWindowVerbs, SimulatedOptionShowsItsMainWindowAndThermometer) {
  int status = -1;
  const std::string out = Host("--platform calvon --time-scale 50",
                               "window main\ninstall 1\nwindow main\nready 60\nwindow main\nthermometer\n"
                               "uninstall\nwindow main\nthermometer\n",
                               status);
  ASSERT_EQ(status, 0) << out;
  // Before install there is no window; before the first tick the buttons wait for Ready.
  EXPECT_NE(out.find("window: no main window"), std::string::npos) << out;
  EXPECT_TRUE(Has(out, "button Install/Remove Sample: enabled, shown, refused (not ready)")) << out;
  EXPECT_NE(out.find("READY"), std::string::npos) << out;
  EXPECT_TRUE(Has(out, "caption ORVX II Simulation [No Datafile]")) << out;
  EXPECT_TRUE(Has(out, "status ORVX II Ready")) << out;
  EXPECT_TRUE(Has(out, "units emu")) << out;
  EXPECT_TRUE(Has(out, "button Install/Remove Sample: enabled, shown, ready")) << out;
  EXPECT_TRUE(Has(out, "button Adv, Locate...: enabled, hidden, ready")) << out;
  EXPECT_TRUE(Has(out, "button Motor Friction Scan: enabled, shown, not available in this version")) << out;
  // The chamber summary of the bench platform (300 K, its temperature and chamber texts).
  const size_t chamber = out.find("\nchamber 300.00K, ");
  EXPECT_NE(chamber, std::string::npos) << out;
  // A simulated module streams nothing: the temperature is the platform's, nothing fell back.
  EXPECT_TRUE(Has(out, "temperature 300.0000")) << out;
  EXPECT_TRUE(Has(out, "source system")) << out;
  EXPECT_TRUE(Has(out, "regulation system")) << out;
  EXPECT_TRUE(Has(out, "fallback no")) << out;
  EXPECT_TRUE(Has(out, "thread stopped")) << out;
  EXPECT_NE(out.find("thermometer: the option is not installed"), std::string::npos) << out;
}

TEST_F(TWindowVerbs, ScriptOpensWindowsSetsAndPressesByCaption) {
  int status = -1;
  const std::string out = Host("--platform calvon --time-scale 50",
                               "install 1\nready 60\nwindow log\nwindow nowhere\nwindow main\nshow\n"
                               "set \"Units\" furlongs\nset \"Nothing\" 1\npress \"Nothing\"\n"
                               "answer No\nset \"Units\" Am2\nshow\nuninstall\nshow\n",
                               status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(Has(out, "window ORVX II Log")) << out;
  EXPECT_TRUE(Has(out, "window: no window nowhere")) << out;
  EXPECT_TRUE(Has(out, "combo \"Units\" = \"emu\" (enabled)")) << out;
  EXPECT_TRUE(Has(out, "button \"Measure AC\" = - (enabled)")) << out;
  EXPECT_TRUE(Has(out, "set: \"furlongs\" is not a choice of \"Units\"")) << out;
  EXPECT_TRUE(Has(out, "set: no control \"Nothing\"")) << out;
  EXPECT_TRUE(Has(out, "press: no button \"Nothing\"")) << out;
  // The change runs the window's own handler: the units change (and the default question is asked).
  EXPECT_TRUE(Has(out, "combo \"Units\" = \"Am2\" (enabled)")) << out;
  EXPECT_NE(out.find("MSG "), std::string::npos) << out;
  // The windows are gone with the option.
  EXPECT_TRUE(Has(out, "show: no window is open")) << out;
}

TEST_F(TWindowVerbs, EditOpensTheEditorWithoutWaitingAndItsButtonsEndIt) {
  int status = -1;
  const std::string out = Host("--platform calvon",
                               "install 1\nnew ORV2CM\nfilestring @1\nedit @1\nedit @1\nwindow main\n"
                               "press \"Cancel\"\nedit @1\npress \"OK\"\nshow\nfilestring @1\nuninstall\n",
                               status);
  ASSERT_EQ(status, 0) << out;
  // While it is open nothing else opens; Cancel answers 1, OK with the loaded fields answers 0 and the
  // command reads as before.
  EXPECT_NE(out.find("edit: an editor is open: press \"OK\" or \"Cancel\" first\nValue=1\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("window: an editor is open"), std::string::npos) << out;
  const size_t cancel = out.find("\nValue=1\n", out.find("window: an editor is open"));
  const size_t ok = out.find("\nValue=0\n", cancel);
  EXPECT_NE(cancel, std::string::npos) << out;
  EXPECT_NE(ok, std::string::npos) << out;
  EXPECT_TRUE(Has(out, "show: no window is open")) << out;
  const size_t first = out.find("ORV2CM");
  ASSERT_NE(first, std::string::npos) << out;
  const std::string line = out.substr(first, out.find('\n', first) - first);
  EXPECT_NE(out.find(line, ok), std::string::npos) << out;
}

TEST_F(TWindowVerbs, MeasureWindowsOpenByMenuTitleAndRefuseAStartWithTheirMessage) {
  int status = -1;
  const std::string out = Host("--platform calvon --time-scale 50",
                               "install 1\nready 60\nwindow AC Susceptibility\nset \"Repetitions\" 3\nshow\n"
                               "press \"Start\"\nwindow DC Magnetization\nshow\nuninstall\n",
                               status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(Has(out, "window ORVX II AC Susceptibility")) << out;
  EXPECT_TRUE(Has(out, "edit \"Repetitions\" = \"3\" (enabled)")) << out;
  // Every check before it passes on the simulated system; the bench host answers the question No.
  EXPECT_NE(out.find("MSG Warning: No Datafile specified, continue anyway? -> No"), std::string::npos) << out;
  EXPECT_TRUE(Has(out, "window ORVX II DC Magnetization")) << out;
  EXPECT_TRUE(Has(out, "label \"Max. Accel.\" = \"126.331\" (disabled)")) << out;
}

// The sample wizard through the bench host: the install procedure on the simulated platform from
// opening the chamber to "Sample Installation complete.", manual locate, and a coil serial that names
// no file.
TEST_F(TWindowVerbs, TheSampleWizardRunsItsProceduresOnTheSimulatedSystem) {
  int status = -1;
  const std::string out =
      Host("--platform calvon --time-scale 50",
           "install 1\nready 60\nwindow install wizard\npress \"Open Chamber\"\nsleep 30\npress \"Next\"\n"
           "set \"Title\" bench\npress \"Next\"\nset \"Sample Offset\" 30\npress \"Next\"\n"
           "press \"Close Chamber\"\nsleep 5\nshow\npress \"Finish\"\n"
           "window manual locate wizard\nset \"Sample Offset\" 30\npress \"OK\"\n"
           "window configure wizard\nset \"Coil Serial Number\" nope\npress \"Next\"\nuninstall\n",
           status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(Has(out, "window ORVX II Install/Remove Sample Wizard")) << out;
  const size_t touchdown = out.find("Touchdown position obtained.");
  EXPECT_NE(touchdown, std::string::npos) << out;
  EXPECT_NE(out.find("Purging sample chamber. . .", touchdown), std::string::npos) << out;
  EXPECT_NE(out.find("Sample Installation complete.", touchdown), std::string::npos) << out;
  EXPECT_TRUE(Has(out, "window Specify Sample Location")) << out;
  EXPECT_EQ(out.find("The touchdown operation failed."), std::string::npos) << out;
  EXPECT_NE(out.find("MSG Warning: Unable to find coilset calibration file:"), std::string::npos) << out;
  EXPECT_EQ(out.find("is disabled"), std::string::npos) << out;
}

}  // namespace
