/*
 * Tests installing and uninstalling the option against the fake host: which menus, sequence
 * classes and default objects each platform and product variant gets, how the simulation flags and
 * install folder set readiness, and how uninstall takes it all back. Each test names a platform
 * with UsePlatform before Install, because Install works through the host object registered under
 * that platform's identifier and fails without one. The fixture gives every test its own registry
 * and base folders and clears the option's global state.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "files/status.h"
#include "option/menus.h"
#include "option_fixture.h"
#include "platform/main_window_target.h"
#include "ui/error_count_window.h"
#include "ui/log_window.h"
#include "ui/main_window.h"
#include "ui/option_windows.h"

namespace {

// Keeps the order in which the fake host recorded the menus, so comparisons check order as well as
// content.
std::vector<std::string> Captions(const TFakeHostObject& h) {
  std::vector<std::string> c;
  for (const auto& m : h.Menus) c.push_back(m.Caption);
  return c;
}

using TInstall = TOptionFixture;

TEST_F(TInstall, OrvxOnCalvonAddsMenusRegistersClassesAndHandsDefaults) {
  UsePlatform("calvon");
  SetMachineSwitch("ORVXII", "EnableMhMtDialogs", 1);
  EXPECT_EQ(Install(1), 0);
  EXPECT_EQ(LastStatus, 0);
  EXPECT_EQ(gOption.PlatformKind.load(), kPlatformCalvon);
  EXPECT_EQ(gOption.OptionState.load(), 0);
  EXPECT_EQ(Captions(Host), (std::vector<std::string>{
                                "&Sample,ORVX Install/Remove...", "&Sample,ORVX Manual Locate...",
                                "&Measure,ORVX AC Susceptibility...", "&Measure,ORVX DC Magnetization...",
                                "&Measure,ORVX Center Sample...", "&Measure,ORVX Datafile Comment...",
                                "&View,ORVX Status Log", "&View,ORVX Error Count", "&Help,About &ORVX II"}));
  // Seven classes only because the EnableMhMtDialogs switch was set above; without it ORV2MH and
  // ORV2MT are not registered, as the sweeps test shows.
  ASSERT_EQ(Host.Classes.size(), 7u);
  const char* keywords[] = {"ORV2AC", "ORV2AD", "ORV2DF", "ORV2CM", "ORV2LS", "ORV2MH", "ORV2MT"};
  const int32_t kinds[] = {1, 3, 5, 7, 9, 11, 13};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(Host.Classes[i].Keyword, keywords[i]);
    EXPECT_EQ(Host.Classes[i].Group, "/ORVX");
    EXPECT_EQ(Host.Classes[i].Kind, kinds[i]);
  }
  // Every class got a default object, each with its own positive handle.
  ASSERT_EQ(Host.SeqCmdItems.size(), 7u);
  // A set of the handles: a size of seven proves every default object got a distinct handle.
  std::set<int32_t> handles;
  for (const auto& [m, h] : Host.SeqCmdItems) {
    EXPECT_GT(h, 0);
    handles.insert(h);
  }
  EXPECT_EQ(handles.size(), 7u);

  int32_t v = -1;
  EXPECT_EQ(Option.Uninstall(v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(Host.Menus.empty());
  EXPECT_TRUE(Host.Classes.empty());
  EXPECT_TRUE(Host.SeqCmdItems.empty());
  // Menus leave in their own order: Manual Locate first, About last.
  std::vector<std::string> deletes;
  // The 15 characters dropped are "DeleteMenuItem " with its trailing blank, leaving just the
  // caption.
  for (const auto& c : Host.Calls)
    if (c.rfind("DeleteMenuItem ", 0) == 0) deletes.push_back(c.substr(15));
  ASSERT_EQ(deletes.size(), 9u);
  EXPECT_EQ(deletes.front(), "&Sample,ORVX Manual Locate...");
  // Install/Remove was added first but is deleted fourth, so the removal order is neither the
  // install order nor its reverse.
  EXPECT_EQ(deletes[3], "&Sample,ORVX Install/Remove...");
  EXPECT_EQ(deletes.back(), "&Help,About &ORVX II");
  // A second uninstall finds nothing to do.
  v = -1;
  Option.Uninstall(v);
  EXPECT_EQ(v, 0);
}

// Install makes the option's windows the place status lines are shown and the main window the target
// of the workers' notices; uninstall takes both away again.
TEST_F(TInstall, InstallWiresTheWindowsInAndUninstallTakesThemOut) {
  UnregisterReportWindows();
  frmRzmLog().Clear();
  frmErrorCount().ResetCount();
  UsePlatform("calvon");
  ASSERT_EQ(Install(1), 0);
  EXPECT_EQ(frmRzmLog().Caption, "ORVX II Log");
  ASSERT_NE(MainWindow(), nullptr);
  EXPECT_EQ(MainWindowTarget(), MainWindow());
  // With the windows wired in, this status line reaches the log window and lifts the error count
  // from the 0 set above to 1.
  ShowStatus(102, "counted while installed");
  EXPECT_FALSE(frmRzmLog().Lines().empty());
  EXPECT_EQ(frmErrorCount().Count(), 1);

  int32_t v = 0;
  Option.Uninstall(v);
  EXPECT_EQ(MainWindowTarget(), nullptr);
  frmRzmLog().Clear();
  // After uninstall a status line still enters the history but reaches no window.
  ShowStatus(-99, "after removal");
  EXPECT_EQ(StatusHistory().back().Text, "after removal") << "the history still gets it";
  EXPECT_TRUE(frmRzmLog().Lines().empty()) << "no window is wired in any more";
}

TEST_F(TInstall, SweepsNeedTheMachineSwitch) {
  UsePlatform("calvon");
  Install(1);
  std::vector<std::string> kws;
  for (const auto& c : Host.Classes) kws.push_back(c.Keyword);
  EXPECT_EQ(kws, (std::vector<std::string>{"ORV2AC", "ORV2AD", "ORV2DF", "ORV2CM", "ORV2LS"}));
}

TEST_F(TInstall, NimbVariantHasNoMotorCommandsAndKeepsSweepGroup) {
  UsePlatform("glacio");
  SetMachineSwitch("NIMB", "EnableMhMtDialogs", 1);
  // Bit 16 of the simulate argument (65536) selects the NIMB variant, the same bit that picks the
  // NIMB folder in the flags test.
  EXPECT_EQ(Install(65536), 0);
  EXPECT_TRUE(gOption.IsNimb());
  EXPECT_EQ(gOption.ProductName, "NIMB");
  EXPECT_EQ(gOption.AppHeaderLine, "BYAPP,NIMB,1.0,1.0");
  EXPECT_EQ(gOption.SimulationMask.load(), kSimMotor);
  EXPECT_EQ(Captions(Host), (std::vector<std::string>{
                                "&Measure,NIMB Susceptibility...", "&Measure,NIMB Datafile Comment...",
                                "&View,NIMB Status Log", "&View,NIMB Error Count", "&Help,About &NIMB"}));
  std::vector<std::string> got;
  for (const auto& c : Host.Classes) got.push_back(c.Keyword + c.Group);
  // The two sweep classes keep the "/ORVX" group even in the NIMB variant, while every other class
  // moves to "/NIMB".
  EXPECT_EQ(got, (std::vector<std::string>{"ORV2AC/NIMB", "ORV2DF/NIMB", "ORV2CM/NIMB", "ORV2MH/ORVX",
                                           "ORV2MT/ORVX"}));
  // Glacio: the option becomes the host's temperature source.
  EXPECT_EQ(Host.CountCalls("SetOptionTempSource 1"), 1u);
}

TEST_F(TInstall, SimulationFlagsByPlatform) {
  struct TCase {
    const char* exe;
    int32_t bSimulate;
    int32_t mask;
    int32_t online;
  };
  // The mask depends on the platform as well as the flag: 2 gives 0x3E on zntalumi but 0x3F on
  // calvon, and adding bit 16 leaves calvon at 0x3F. Only zntalumi with flag 0 comes out online
  // state 1.
  const TCase cases[] = {
      {"zntalumi", 0, 0, 1},  {"zntalumi", 1, 0x3F, 2}, {"zntalumi", 2, 0x3E, 2},
      {"calvon", 2, 0x3F, 2}, {"glacio", 3, 0x3F, 2},   {"calvon", 65536 | 2, 0x3F, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.exe) + " " + std::to_string(c.bSimulate));
    // An existing install folder so that only the flags decide readiness.
    std::filesystem::create_directories(Dir.Path() / "base" /
                                        (std::string("Vx") + (c.exe[0] == 'z'   ? "Znta"
                                                              : c.exe[0] == 'c' ? "Calvon"
                                                                                : "Glacio")) /
                                        (c.bSimulate >> 16 ? "NIMB" : "ORVXII"));
    // The folder created above is "Vx" plus the platform picked by the exe's first letter, then
    // NIMB or ORVXII by bit 16; each pass ends with an uninstall so the next case installs from
    // scratch.
    UsePlatform(c.exe);
    Install(c.bSimulate);
    EXPECT_EQ(gOption.SimulationMask.load(), c.mask);
    EXPECT_EQ(gOption.OnlineState.load(), c.online);
    int32_t v = 0;
    Option.Uninstall(v);
  }
}

// No folder is created here, so even with simulation off the option comes out state 2.
TEST_F(TInstall, MissingInstallFolderMeansNotReady) {
  UsePlatform("calvon");
  Install(0);
  EXPECT_EQ(gOption.OnlineState.load(), 2);
}

TEST(PlatformDetection, ComparesLowerCasedNameWithoutExe) {
  // Only an exact match after lower-casing and dropping ".exe" counts: "calvonx" and a bare ".exe"
  // give 0.
  const std::pair<const char*, int32_t> cases[] = {{"zntalumi", 1}, {"ZNTALUMI.EXE", 1}, {"Calvon.exe", 2},
                                                   {"glacio", 3},   {"orvx-host", 0},    {"calvonx", 0},
                                                   {"", 0},         {".exe", 0}};
  for (const auto& [name, kind] : cases) EXPECT_EQ(DetectPlatformKind(name), kind) << name;
}

TEST_F(TInstall, CancelledStartDialogRegistersNothingAndUninstallReleasesNothing) {
  UsePlatform("calvon");
  SetMachineSwitch("ORVXII", "ShowInstallDialog", 1);
  // The StartDialog appears because ShowInstallDialog is set; answering 2 cancels it, yet Install
  // still returns 0 having made no host calls.
  DialogAnswer = 2;
  EXPECT_EQ(Install(1), 0);
  EXPECT_EQ(Dialogs, (std::vector<std::string>{"StartDialog"}));
  EXPECT_TRUE(Host.Calls.empty());
  int32_t v = -1;
  Option.Uninstall(v);
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(Host.Calls.empty());
}

TEST_F(TInstall, WithoutHostObjectInstallFailsWithoutRegistering) {
  // The name is set but no host object is registered, so Install reports a nonzero status and the
  // AC class gets no handle.
  gOption.HostNameOverride = "calvon";  // nobody registered the host object
  Install(1);
  EXPECT_NE(LastStatus, 0);
  EXPECT_EQ(gOption.MeasureHandles[kClassAC], 0);
  int32_t v = -1;
  Option.Uninstall(v);
  EXPECT_EQ(v, 1);
}

TEST_F(TInstall, UninstallAsksWhileASequenceRunsAndHonoursNo) {
  UsePlatform("calvon");
  Install(1);
  Host.MacroState = 1;
  // With MacroState 1 a running sequence is assumed, so uninstall asks first; No leaves
  // OptionState at 0 and answers 0.
  Answers = {ui::kResultNo};
  int32_t v = -1;
  Option.Uninstall(v);
  EXPECT_EQ(v, 0);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("A Sequence or Macro is running."), std::string::npos);
  EXPECT_EQ(gOption.OptionState.load(), 0);
  // Yes forces, with the instability warning.
  Answers = {ui::kResultYes};
  Option.Uninstall(v);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(Messages.back(),
            "Forcing deactivation will cause software instability. Is is recommended that you exit Lumivo "
            "immediately after deactivation");
}

TEST_F(TInstall, MenuDispatchIgnoresIdZeroAndNeedsADataFileForComments) {
  UsePlatform("calvon");
  Install(1);
  int32_t v = -1;
  // Command id 0 is ignored silently: it answers 0 and shows no message.
  Option.CommandMessage(0, 0, 0, v);
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(Messages.empty());
  Option.CommandMessage(gMenus.Ids[CmdDatafileComment], 0, 0, v);
  EXPECT_EQ(Messages, (std::vector<std::string>{"Please select a datafile before adding a comment."}));
}

}  // namespace
