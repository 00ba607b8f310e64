// The install/remove procedure: opening the chamber, the pages, closing it, and Cancel at each state.
#include <chrono>
#include <thread>

#include "files/datafile.h"
#include "platform/registry.h"
#include "ui/editors/editor_support.h"
#include "wizard_fixture.h"

namespace {

using TInstall = TWizardFixture;

// Follows one whole install. Open Chamber sets 305 K. Chamber ticks wait until the temperature
// reaches 290: at 289 the state stays 3, and at 290 the tick sends "$SONG 4" and chamber command
// 4. The transport moves only once the chamber status is 9; it then moves to the load position and
// enables Next.
TEST_F(TInstall, RunsFromOpeningTheChamberToInstallationComplete) {
  Rig.Temperature = 200;
  StartInstall();
  EXPECT_EQ(W->Caption, "ORVX II Install/Remove Sample Wizard");
  // Without an oven type the wizard has four pages.
  EXPECT_EQ(W->WizardPageList.size(), 4u);  // no oven type: no oven pages
  EXPECT_EQ(W->NextButton.Text, "  Skip >>");
  EXPECT_FALSE(W->BackButton.Enabled);
  EXPECT_EQ(W->SystemStatus.Text, "200.00 K, Stable, Vented and sealed");
  EXPECT_NE(W->Instructions.Text.find("  - Move the transport to load position"), std::string::npos);
  Press("Open Chamber");
  EXPECT_EQ(Rig.TemperatureSets, std::vector<double>{305});
  EXPECT_EQ(W->Instructions.Text, "Setting temperature to 305 K, please wait. . .");
  // Not yet at room temperature: the chamber stays shut.
  Rig.Temperature = 289;
  W->ChamberTick();
  EXPECT_TRUE(Rig.ChamberCommands.empty());
  EXPECT_EQ(W->SampleChamberStat, 3);
  Rig.Temperature = 290;
  W->ChamberTick();
  EXPECT_EQ(Rig.PlatformCommands, std::vector<std::string>{"$SONG 4"});
  EXPECT_EQ(Rig.ChamberCommands, std::vector<int32_t>{4});
  EXPECT_EQ(W->Instructions.Text, "Venting chamber, please wait. . .");
  W->ChamberTick();  // still venting: nothing moves
  EXPECT_TRUE(Rig.MoveTargets.empty());
  Rig.ChamberStatus = 9;
  W->ChamberTick();
  // The load position is the motor calibration's maximum position.
  EXPECT_EQ(Rig.MoveTargets, std::vector<double>{MotorCal.MaxPosition});
  EXPECT_TRUE(StatusShown("Transport at Load Position"));
  EXPECT_EQ(W->NextButton.Text, "  Next >>");
  EXPECT_TRUE(W->NextButton.Enabled);

  Press("Next");
  EXPECT_EQ(W->PageName(), "SampleInformation");
  EXPECT_EQ(W->DataFileNotice.Text, "CLICK \"BROWSE\" TO SELECT A DATA FILE");
  Set("Title", "Run 7");
  Set("Material", "NiO");
  Set("Mass", "12.5");
  Press("Next");
  // Without a data file the description goes to the main window's sample.
  EXPECT_EQ(DataFileTitle(), "Run 7");
  // The material and mass entered on the page are copied to the main window's sample.
  EXPECT_EQ(CurrentSample().sMaterial, "NiO");
  EXPECT_DOUBLE_EQ(CurrentSample().Mass, 12.5);

  EXPECT_EQ(W->PageName(), "Location");
  Set("Sample Offset", "30");
  Press("Next");
  EXPECT_EQ(W->SampleHolderConfiguration, 2);
  // The offset of 30 is stored in SampleOffset, in the coil calibration and under the user
  // preferences key. The holder configuration becomes 2 and the close page opens with Finish
  // disabled.
  EXPECT_DOUBLE_EQ(SampleOffset.load(), 30);
  EXPECT_DOUBLE_EQ(CoilCal.SampleOffset, 30);  // what the touchdown works from
  EXPECT_EQ(reg::ReadString(reg::THive::User, PreferencesKey(), "SampleOffset"), "30");
  EXPECT_EQ(W->PageName(), "CloseChamber");
  EXPECT_EQ(W->NextButton.Text, "Finish");
  EXPECT_FALSE(W->NextButton.Enabled);
  EXPECT_EQ(W->SampleChamberStat, 12);
  EXPECT_EQ(W->Instructions.Text.rfind("You have entered a sample offset position of 30.00 mm", 0), 0u);

  Rig.ChamberStatus = 2;  // vented and sealed by the operator's platform: needs a purge
  Press("Close Chamber");
  // Close Chamber runs exactly one touchdown and records the centre 31.5 as a valid installed
  // position, in state 14.
  EXPECT_EQ(Rig.Touchdowns, 1);
  EXPECT_DOUBLE_EQ(CenterPosition.load(), 31.5);
  EXPECT_TRUE(W->TouchdownPositionInstalledValid);
  EXPECT_EQ(W->SampleChamberStat, 14);
  W->ChamberTick();
  // The next tick sends command 1 after the earlier 4 and moves to state 7; the tick after that
  // writes the purge notice and the completion text and enables Finish.
  EXPECT_EQ(Rig.ChamberCommands, (std::vector<int32_t>{4, 1}));
  EXPECT_EQ(W->SampleChamberStat, 7);
  W->ChamberTick();
  const std::string done = "Sample Installation complete.\r\n\r\nPress \"Finish\".";
  // This guard makes a short text fail the test instead of letting substr throw.
  ASSERT_GE(W->Instructions.Text.size(), done.size());
  EXPECT_EQ(W->Instructions.Text.substr(W->Instructions.Text.size() - done.size()), done);
  EXPECT_NE(W->Instructions.Text.find("\r\nPurging sample chamber. . ."), std::string::npos);
  EXPECT_TRUE(W->NextButton.Enabled);
  Press("Finish");
  EXPECT_FALSE(W->Visible);
}

TEST_F(TInstall, TheChamberTimerDrivesTheSequenceWhileThePageIsShown) {
  StartInstall();
  Press("Open Chamber");
  Rig.ChamberStatus = 9;
  // The timer ticks once a second of option time; at 1000 times real time that is a millisecond.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Only the window's timer advances the state here. The loop waits up to 60 real seconds, pumping
  // messages every millisecond until state 9 is reached.
  while (W->SampleChamberStat != 9 && std::chrono::steady_clock::now() < until) {
    ui::ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(W->SampleChamberStat, 9);
  EXPECT_EQ(Rig.ChamberCommands, std::vector<int32_t>{4});
  // Hidden, the timer stops.
  W->Hide();
  const size_t moves = Rig.MoveTargets.size();
  // Fifty message pumps after Hide add no move, which shows the hidden window's timer no longer
  // drives the sequence.
  for (int i = 0; i < 50; ++i) ui::ProcessMessages();
  EXPECT_EQ(Rig.MoveTargets.size(), moves);
}

TEST_F(TInstall, BackFromTheDataFilePageReturnsToTheChamberPage) {
  ASSERT_NO_FATAL_FAILURE(OpenChamber());
  Press("Next");
  ASSERT_EQ(W->PageName(), "SampleInformation");
  Press("Back");
  EXPECT_EQ(W->PageName(), "OpenChamber");
  // Back resets the state to 8 and the chamber button reads "Open Chamber" again, so the chamber
  // can be reopened.
  EXPECT_EQ(W->SampleChamberStat, 8);
  EXPECT_EQ(W->ChamberButton.Text, "Open Chamber");
}

TEST_F(TInstall, ShuttingTheTransportDownNeedsTheRodOut) {
  struct TCase {
    double DownStop;
    int32_t State;
    bool MotorOff;
    bool Refused;
  };
  // The transport stops at the bottom stop while the rod is in; without it, it runs past.
  const TCase cases[] = {{-0.9, 4, false, true}, {-1.0, 4, false, true}, {-1.2, 10, true, false}};
  for (const auto& c : cases) {
    Boxes.clear();
    Rig.MotorOff = false;
    ASSERT_NO_FATAL_FAILURE(OpenChamber());
    Rig.DownStop = c.DownStop;
    Press("Shutdown Transport");
    EXPECT_EQ(W->SampleChamberStat, c.State) << c.DownStop;
    EXPECT_EQ(Rig.MotorOff, c.MotorOff) << c.DownStop;
    EXPECT_EQ(Boxes, c.Refused
                         ? std::vector<std::string>{"You must remove the sample rod before shutting the "
                                                    "transport down"}
                         : std::vector<std::string>{});
  }
  // Shut down: the next tick offers to open the chamber again.
  W->ChamberTick();
  EXPECT_EQ(W->SampleChamberStat, 8);
  EXPECT_EQ(W->Instructions.Text.rfind("The transport is now shutdown.", 0), 0u);
}

TEST_F(TInstall, ClosingWithoutTheOvenPurgesOnlyWhenNeeded) {
  struct TCase {
    int32_t Status;
    double Pressure;
    std::vector<int32_t> Commands;  // after the vent
  };
  // Status 2 always adds command 1. With status 3, a pressure of 15 or 20 adds nothing, while 21
  // and the missing reading 0 add 1. Statuses 1, 4, 6 and 7 add nothing even at 760. The expected
  // list always starts with 4 from opening, and every case ends in state 7.
  const TCase cases[] = {
      {2, 760, {1}}, {3, 15, {}},  {3, 20, {}},  {3, 21, {1}}, {3, 0, {1}},  // 0: no reading, counts as 760
      {1, 760, {}},  {4, 760, {}}, {6, 760, {}}, {7, 760, {}},
  };
  for (const auto& c : cases) {
    Rig.ChamberCommands.clear();
    ASSERT_NO_FATAL_FAILURE(OpenChamber());
    ASSERT_NO_FATAL_FAILURE(GoToClosePage());
    Rig.ChamberStatus = c.Status;
    Rig.Pressure = c.Pressure;
    Press("Close Chamber");
    W->ChamberTick();
    std::vector<int32_t> expected{4};
    expected.insert(expected.end(), c.Commands.begin(), c.Commands.end());
    EXPECT_EQ(Rig.ChamberCommands, expected) << c.Status << " " << c.Pressure;
    EXPECT_EQ(W->SampleChamberStat, 7);
  }
}

TEST_F(TInstall, APurgeThePlatformRefusesIsNotReportedAsComplete) {
  ASSERT_NO_FATAL_FAILURE(OpenChamber());
  ASSERT_NO_FATAL_FAILURE(GoToClosePage());
  Rig.ChamberStatus = 2;
  // A ChamberResult of 1 makes the purge fail. The state goes to 11, then 12, the chamber button
  // is enabled again, and no completion text is written.
  Rig.ChamberResult = 1;
  Press("Close Chamber");
  W->ChamberTick();
  EXPECT_EQ(W->SampleChamberStat, 11);  // back on the close step, ready to try again
  W->ChamberTick();
  EXPECT_EQ(W->SampleChamberStat, 12);
  EXPECT_TRUE(W->ChamberButton.Enabled);
  EXPECT_TRUE(StatusShown("Unable to purge the sample chamber."));
  EXPECT_EQ(W->Instructions.Text.find("Sample Installation complete."), std::string::npos);
}

TEST_F(TInstall, AFailedTouchdownReturnsToTheCloseStep) {
  struct TCase {
    int32_t Result;
    double Center;
  };
  // A centre at or below the bottom position less 0.05 mm is no centre.
  const TCase cases[] = {{3, 31.5}, {0, -0.05}, {0, -1}};
  for (const auto& c : cases) {
    Boxes.clear();
    ASSERT_NO_FATAL_FAILURE(OpenChamber());
    ASSERT_NO_FATAL_FAILURE(GoToClosePage());
    Rig.TouchdownResult = c.Result;
    Rig.TouchdownCenter = c.Center;
    const size_t commands = Rig.ChamberCommands.size();
    Press("Close Chamber");
    EXPECT_EQ(Boxes, std::vector<std::string>{"The touchdown operation failed."})
        << c.Result << " " << c.Center;
    W->ChamberTick();
    EXPECT_EQ(W->SampleChamberStat, 12);
    EXPECT_TRUE(W->BackButton.Enabled);
    EXPECT_EQ(Rig.ChamberCommands.size(), commands);  // nothing closed
    EXPECT_TRUE(IsUnset(CenterPosition.load()));
  }
}

TEST_F(TInstall, AFixedCentreMovesThereWithoutTouchdown) {
  ASSERT_NO_FATAL_FAILURE(OpenChamber());
  Press("Next");
  Press("Next");
  // With a fixed centre of 42.5 no touchdown runs. The state becomes 13, and Close Chamber moves
  // the transport straight to 42.5, in state 14.
  Press("Advanced Centering");
  Set("Center Position", "42.5");
  Press("Next");
  EXPECT_EQ(W->SampleChamberStat, 13);
  EXPECT_EQ(
      W->Instructions.Text,
      "You have entered a static motor position of 42.5 mm.  No touchdown operations will be performed.\r\n");
  Press("Close Chamber");
  EXPECT_EQ(Rig.Touchdowns, 0);
  EXPECT_EQ(Rig.MoveTargets.back(), 42.5);
  EXPECT_EQ(W->SampleChamberStat, 14);
}

TEST_F(TInstall, TheExtendedPurgeCyclesThenSealsAndItsCancelSealsAtOnce) {
  // With two cycles and zero vent and pump times, the purge after the opening 4 sends 2 and 3 for
  // each cycle and then a final 0. At most ten PurgeTick calls bound the loop if the purge never
  // ends.
  gSettings.PurgeCycles = 2;
  gSettings.PurgeVent = 0;
  gSettings.PurgePump = 0;
  ASSERT_NO_FATAL_FAILURE(OpenChamber());
  ASSERT_NO_FATAL_FAILURE(GoToClosePage());
  Set("Use Extended Purge", "1");
  Rig.ChamberStatus = 2;
  Press("Close Chamber");
  W->ChamberTick();
  EXPECT_TRUE(W->PurgeRunning);
  // ExtendedPurgeRunning reports false because the wizard under test is not the registered one.
  EXPECT_TRUE(ExtendedPurgeRunning() == false);  // not the registered wizard
  for (int i = 0; i < 10 && W->PurgeRunning; ++i) W->PurgeTick();
  EXPECT_FALSE(W->PurgeRunning);
  EXPECT_TRUE(W->ExtendedPurgeDone);
  EXPECT_EQ(Rig.ChamberCommands, (std::vector<int32_t>{4, 2, 3, 2, 3, 0}));
  EXPECT_TRUE(StatusShown("Extended purge operation completed."));

  // A second close after the purge sees it done.
  Rig.ChamberCommands.clear();
  W->CancelExtendedPurge();  // nothing runs: no effect
  EXPECT_TRUE(Rig.ChamberCommands.empty());

  // Started again with long waits, cancelled after the first vent: sealed at once.
  gSettings.PurgeVent = 15;
  ASSERT_NO_FATAL_FAILURE(OpenChamber());
  ASSERT_NO_FATAL_FAILURE(GoToClosePage());
  Set("Use Extended Purge", "1");
  Rig.ChamberStatus = 2;
  Rig.ChamberCommands.clear();
  Press("Close Chamber");
  W->ChamberTick();
  W->PurgeTick();  // the vent lasts 15 s: still venting
  EXPECT_EQ(Rig.ChamberCommands, std::vector<int32_t>{2});
  W->CancelExtendedPurge();
  EXPECT_EQ(Rig.ChamberCommands, (std::vector<int32_t>{2, 0}));
  EXPECT_FALSE(W->PurgeRunning);
  EXPECT_TRUE(StatusShown("Extended purge operation cancelled."));
}

TEST_F(TInstall, ARunningPurgeOutlivesTheWizardsWindowButNotTheWizard) {
  gSettings.PurgeVent = 15;
  ASSERT_NO_FATAL_FAILURE(OpenChamber());
  ASSERT_NO_FATAL_FAILURE(GoToClosePage());
  Set("Use Extended Purge", "1");
  Rig.ChamberStatus = 2;
  Press("Close Chamber");
  W->ChamberTick();  // the purge starts
  W->ChamberTick();  // installation complete
  // Finish hides the window, but the purge keeps running with its last command 2. Destroying the
  // wizard sends 0.
  Press("Finish");
  EXPECT_FALSE(W->Visible);
  EXPECT_TRUE(W->PurgeRunning);
  EXPECT_EQ(Rig.ChamberCommands.back(), 2);
  W.reset();  // the option going away
  EXPECT_EQ(Rig.ChamberCommands.back(), 0);
}

TEST_F(TInstall, NoExtendedPurgeWhenTheChamberSaysItIsNotNeeded) {
  // With chamber status 6 or 7, Close Chamber starts no purge and sends no chamber command, even
  // when the extended purge is selected; only the notice is written.
  for (int32_t status : {6, 7}) {
    ASSERT_NO_FATAL_FAILURE(OpenChamber());
    ASSERT_NO_FATAL_FAILURE(GoToClosePage());
    Set("Use Extended Purge", "1");
    Rig.ChamberStatus = status;
    Rig.ChamberCommands.clear();
    Press("Close Chamber");
    W->ChamberTick();
    EXPECT_FALSE(W->PurgeRunning) << status;
    EXPECT_TRUE(Rig.ChamberCommands.empty());
    EXPECT_NE(
        W->Instructions.Text.find("Chamber status indicates no need for an Extended Purge and Seal. . ."),
        std::string::npos);
  }
}

// Cancel at each state: the wizard closes, a motor operation under way is aborted first, and nothing
// is sent to the chamber afterwards.
TEST_F(TInstall, CancelAtEachStateClosesAndLeavesTheChamberAsItWas) {
  // Each case starts from a fresh fake rig, a cleared LocateAbort and a new install. In the motor
  // cases, Cancel is pressed from inside the rig's DuringMotor callback, so it arrives while the
  // motor operation runs, and only then is LocateAbort set. Three ticks afterwards must send
  // nothing and start no purge.
  struct TCase {
    const char* What;
    std::function<void()> Reach;  // ends just before the Cancel (or with it, inside a motor operation)
    bool MotorAborted;
  };
  const TCase cases[] = {
      {"before opening", [] {}, false},
      {"waiting for room temperature",
       [this] {
         // A temperature of 10 keeps the wizard waiting for room temperature after Open Chamber.
         Rig.Temperature = 10;
         Press("Open Chamber");
       },
       false},
      {"moving to load position",
       [this] {
         Press("Open Chamber");
         W->ChamberTick();
         Rig.ChamberStatus = 9;
         Rig.DuringMotor = [this] { Press("Cancel"); };
         W->ChamberTick();
       },
       true},
      {"touchdown",
       [this] {
         ASSERT_NO_FATAL_FAILURE(OpenChamber());
         ASSERT_NO_FATAL_FAILURE(GoToClosePage());
         Rig.DuringMotor = [this] { Press("Cancel"); };
         Press("Close Chamber");
       },
       true},
  };
  for (const auto& c : cases) {
    Rig = TFakeRig{};
    Rig.Install();
    LocateAbort = false;
    StartInstall();
    ASSERT_NO_FATAL_FAILURE(c.Reach());
    if (!c.MotorAborted) Press("Cancel");
    EXPECT_FALSE(W->Visible) << c.What;
    EXPECT_EQ(LocateAbort.load(), c.MotorAborted) << c.What;
    const std::vector<int32_t> sent = Rig.ChamberCommands;
    for (int i = 0; i < 3; ++i) W->ChamberTick();
    EXPECT_EQ(Rig.ChamberCommands, sent) << c.What;
    EXPECT_FALSE(W->PurgeRunning);
  }
}

TEST_F(TInstall, AMeasurementRunningAtShowClosesTheWizardAtItsFirstTick) {
  // The wizard is shown while MeasureState is 1, which raises a message and sets SelfClose. The
  // first tick closes the wizard even though MeasureState is back to 0 by then.
  MeasureState = 1;
  StartInstall();
  MeasureState = 0;
  EXPECT_EQ(Boxes,
            std::vector<std::string>{
                "Measuring is in process, you must stop measuring before running the Install/Remove Wizard"});
  EXPECT_TRUE(W->SelfClose);
  W->ChamberTick();
  EXPECT_FALSE(W->Visible);
}

}  // namespace

namespace {

TEST_F(TInstall, BrowseCreatesTheDataFileWithThePagesDescription) {
  gOption.AppHeaderLine = "BYAPP,ORVX II,1.0,1.2";
  const std::filesystem::path file = Dir.Path() / "sample.dat";
  // The chooser returns a path in the test's directory. It is removed again right after Browse so
  // later file dialogs do not reuse it.
  SetFileChooser([&](const TFileDialog&, std::string& chosen) {
    chosen = file.string();
    return true;
  });
  ASSERT_NO_FATAL_FAILURE(OpenChamber());
  Press("Next");
  Set("Title", "Wizard title");
  Set("Material", "Fe3O4");
  Press("Browse");
  SetFileChooser({});
  // Browse creates the file with the page's title in it and makes it the current data file. The
  // page shows only the file name and clears the notice.
  EXPECT_EQ(CurrentDataFileName(), file.string());
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_NE(ReadWholeFile(file).find("Wizard title"), std::string::npos);
  EXPECT_EQ(W->DataFileName.Text, "sample.dat");
  EXPECT_EQ(W->DataFileNotice.Text, "");
  EXPECT_EQ(W->Material.Text, "Fe3O4");
  // With a data file the page's description is the file's: Next leaves the main window's as it is.
  Set("Title", "changed");
  Press("Next");
  // After Browse, the title change on the page does not reach the data file; its title stays
  // "Wizard title".
  EXPECT_EQ(DataFileTitle(), "Wizard title");
  // Clearing the current data file name keeps later tests from writing to this file.
  SetCurrentDataFileName("");
}

}  // namespace
