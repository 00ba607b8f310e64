// The oven branches of the install procedure (fake oven hooks) and the configure procedure.
#include "files/status.h"
#include "support/temp_dir.h"
#include "ui/measure_window_checks.h"
#include "ui/window_actions.h"
#include "ui/window_script.h"
#include "wizard_fixture.h"

namespace {

// An oven that answers as the test sets it, recording what the wizard asked of it.
struct TFakeOven {
  // Active is also changed by the fake itself: ShutDown clears it and StartUp sets it from its
  // result.
  bool Active = false, Diag = false, Selected = false;
  int32_t InitResult = 0, StickResult = 0, StartResult = 0;
  // Counters let tests check how often the wizard shut down, initialised or started the oven.
  int32_t Inits = 0, Starts = 0, ShutDowns = 0;
  // The hooks capture this, so the fake must stay alive while they are installed; the fixture's
  // TearDown empties gOvenAccess.
  void Install() {
    gOvenAccess.IsActive = [this] { return Active; };
    gOvenAccess.InDiagMode = [this] { return Diag; };
    gOvenAccess.ShutDown = [this] {
      ++ShutDowns;
      Active = false;
      return 0;
    };
    gOvenAccess.Initialize = [this](int32_t) {
      ++Inits;
      return InitResult;
    };
    gOvenAccess.CheckHeaterStick = [this] { return StickResult; };
    gOvenAccess.StartUp = [this](bool) {
      ++Starts;
      // Only a zero start result leaves the oven active; a failed start leaves it inactive.
      Active = StartResult == 0;
      return StartResult;
    };
    gOvenAccess.SelectOven = [this](bool s) { Selected = s; };
    // A fixed 25 to 35 range, which is the range quoted in the out-of-range offset message.
    gOvenAccess.HeaterRange = [](double& b, double& t) { b = 25, t = 35; };
  }
};

using TWizardFixtureCase = TWizardFixture;

class TOvenWizard : public TWizardFixture {
 protected:
  TFakeOven Oven;
  void SetUp() override {
    TWizardFixture::SetUp();
    // Set after the base SetUp, which resets gSettings and would otherwise undo it.
    gSettings.OvenType = 1;
    Oven.Install();
  }
  // Stops with Oven chosen but Next not pressed, so each test decides when selection runs and what
  // the fake answers by then.
  void ChooseOven() {
    ASSERT_NO_FATAL_FAILURE(OpenChamber());
    Press("Next");
    ASSERT_EQ(W->PageName(), "OvenSelection");
    Set("Sample Holder", "Oven");
  }
};

TEST_F(TOvenWizard, TheOvenPagesAppearAndAnAnsweringStickSkipsTheHardwarePage) {
  StartInstall();
  std::vector<std::string> names;
  // ChangeHardware is in the page list even when the stick answers; the skip happens only while
  // moving between pages.
  for (const auto& p : W->WizardPageList) names.push_back(p.first);
  EXPECT_EQ(names, (std::vector<std::string>{"OpenChamber", "OvenSelection", "ChangeHardware",
                                             "SampleInformation", "Location", "CloseChamber"}));
  ASSERT_NO_FATAL_FAILURE(ChooseOven());
  Press("Next");
  EXPECT_EQ(W->PageName(), "SampleInformation");
  EXPECT_TRUE(Oven.Selected);
  EXPECT_TRUE(W->OvenSelected);
  // The oven gives a 10 to 60 mm offset axis, compared with 10 to 45 mm for the standard holder.
  EXPECT_EQ(W->OffsetAxis.Text, "10 to 60 mm");
  EXPECT_TRUE(StatusShown("ORVX II Oven Selected."));
  // Back skips the hardware page too.
  Press("Back");
  EXPECT_EQ(W->PageName(), "OvenSelection");
}

TEST_F(TOvenWizard, AStickThatDoesNotAnswerShowsTheHardwarePage) {
  Oven.StickResult = 1;
  ASSERT_NO_FATAL_FAILURE(ChooseOven());
  Press("Next");
  EXPECT_EQ(W->PageName(), "ChangeHardware");
  EXPECT_EQ(W->SampleChamberStat, 5);
  EXPECT_FALSE(W->ChamberButton.Visible);
  // rfind at position 0 checks that the instructions start with this sentence.
  EXPECT_EQ(W->Instructions.Text.rfind("The software has detected that the Oven is not installed.", 0), 0u);
}

TEST_F(TOvenWizard, OvenSelectionRefusals) {
  struct TCase {
    bool Diag;
    int32_t Init;
    std::string Status;
    std::string Box;
  };
  const TCase cases[] = {
      {true, 0, "Warning!  Oven is in diag mode.  Please shut down diag mode before proceeding.",
       "Oven is currently in Heater test mode.  You must end the heater test before proceeding."},
      {false, 3, "Error initializing Oven.",
       "Unable to properly initialize the Oven.  Please check connections."},
  };
  for (const auto& c : cases) {
    Boxes.clear();
    // Both histories are cleared so each case sees only its own box and status line.
    ClearStatusHistory();
    Oven.Diag = c.Diag;
    Oven.InitResult = c.Init;
    ASSERT_NO_FATAL_FAILURE(ChooseOven());
    Press("Next");
    // Either refusal keeps the selection page and leaves the oven unselected in both the fake and
    // the wizard.
    EXPECT_EQ(W->PageName(), "OvenSelection");
    EXPECT_EQ(Boxes, std::vector<std::string>{c.Box});
    EXPECT_TRUE(StatusShown(c.Status));
    EXPECT_FALSE(Oven.Selected);
    EXPECT_FALSE(W->OvenSelected);
  }
}

TEST_F(TOvenWizard, StandardShutsAnActiveOvenDown) {
  Oven.Active = true;
  ASSERT_NO_FATAL_FAILURE(OpenChamber());
  Press("Next");
  Set("Sample Holder", "Standard");
  Press("Next");
  // Choosing Standard with an active oven shuts it down exactly once before the cap-change
  // instructions.
  EXPECT_EQ(Oven.ShutDowns, 1);
  EXPECT_EQ(W->PageName(), "ChangeHardware");
  EXPECT_EQ(W->Instructions.Text,
            "Replace the oven access port on top of the motor head with the standard cap.");
  EXPECT_TRUE(StatusShown("Standard ORVX II configuration selected."));
  EXPECT_EQ(W->OffsetAxis.Text, "10 to 45 mm");
}

TEST_F(TOvenWizard, ClosingWithTheOvenTestsTheStickAndStartsTheOven) {
  struct TCase {
    int32_t Stick, Start;
    int32_t State;
    std::vector<std::string> Boxes;
    int32_t ShutDowns;
  };
  const TCase cases[] = {
      {0, 0, 7, {}, 0},
      {1, 0, 12, {"The heater stick may be unplugged.  Please check connections."}, 0},
      {2, 0, 12, {"An error has occurred, or the stick may be unplugged."}, 0},
      {0, 4, 12, {"There was a problem starting the oven.  The unit has been shut down."}, 1},
  };
  for (const auto& c : cases) {
    // Replacing the fake clears the previous case's counters and results; the hooks are installed
    // again for the new object.
    Oven = TFakeOven{};
    Oven.Install();
    ASSERT_NO_FATAL_FAILURE(ChooseOven());
    Press("Next");  // the stick answers during selection
    // Set only after selection, where the default stick result 0 let the hardware page be skipped;
    // the close step then sees this case's result.
    Oven.StickResult = c.Stick;
    Oven.StartResult = c.Start;
    Press("Next");  // data page
    Set("Sample Offset", "30");
    Press("Next");
    ASSERT_EQ(W->PageName(), "CloseChamber");
    Boxes.clear();
    Rig.ChamberStatus = 1;  // purged and sealed: high vacuum next
    Rig.ChamberCommands.clear();
    Press("Close Chamber");
    // The heater line depends only on the stick result, so the failed-start case, with stick 0,
    // still reports Success.
    const std::string heater = c.Stick == 0   ? "Heater test: Success"
                               : c.Stick == 1 ? "Heater test: Heater stick unplugged"
                                              : "Heater test: Failure - Oven error";
    EXPECT_NE(W->Instructions.Text.find(heater), std::string::npos) << W->Instructions.Text;
    EXPECT_EQ(Boxes, c.Boxes);
    EXPECT_EQ(Oven.ShutDowns, c.ShutDowns);
    // A failure goes back to the close step, which offers the close again.
    W->ChamberTick();
    // Only success reaches state 7 and sends chamber command 5; every failure gives 12 with no
    // command.
    EXPECT_EQ(W->SampleChamberStat, c.State) << c.Stick << " " << c.Start;
    EXPECT_EQ(Rig.ChamberCommands, c.State == 7 ? std::vector<int32_t>{5} : std::vector<int32_t>{});
  }
}

TEST_F(TOvenWizard, AnOffsetOutsideTheHeaterRangeAsksFirst) {
  ASSERT_NO_FATAL_FAILURE(ChooseOven());
  Press("Next");
  Press("Next");
  Set("Sample Offset", "38");
  // Answering Cancel to the range question keeps the Location page; the second Next, answered OK,
  // accepts 38.
  Answer = ui::kResultCancel;
  Press("Next");
  EXPECT_EQ(W->PageName(), "Location");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(
      Boxes[0].rfind("The entered sample offset (38) is outside the oven\r\nheater range: (25 to 35 )", 0),
      0u);
  Answer = ui::kResultOK;
  Press("Next");
  EXPECT_EQ(W->PageName(), "CloseChamber");
  EXPECT_DOUBLE_EQ(W->EnteredSampleOffset, 38);
}

class TConfigure : public TWizardFixture {
 protected:
  void StartConfigure() {
    W->WizardSetup_ConfigureRZMSystem();
    W->Show();
  }
};

TEST_F(TConfigure, ANewSerialLoadsItsCalibrationAndTestsTheSystem) {
  // Written in lower case; the lookup still finds it, and the load records this file name as found
  // on disk.
  WriteWholeFile(gPaths.CalibrationFolder / "orvxcoil-77.cfg", "");  // found whatever its letter case
  StartConfigure();
  EXPECT_EQ(W->Caption, "Configure ORVX II System");
  EXPECT_EQ(W->CoilSerial.Text, "11");
  // Blanks around the serial are dropped before it is used, so the settings hold "77".
  Set("Coil Serial Number", " 77 ");
  Press("Next");
  EXPECT_EQ(Rig.LoadedCoils, std::vector<std::string>{"orvxcoil-77.cfg"});
  EXPECT_EQ(gSettings.CoilSerial, "77");
  // The settings file gets the new serial followed by a "; modified" note.
  EXPECT_NE(ReadWholeFile(gPaths.SettingsFileName).find("77 ; modified "), std::string::npos);
  EXPECT_EQ(W->PageName(), "Test");
  EXPECT_EQ(W->TestResults.Text,
            "Testing...\r\nCoilset OK\r\nTesting Motor\r\nMotor Limits Found OK\r\nTesting completed");
  EXPECT_TRUE(W->SystemTestOK);
  EXPECT_TRUE(W->TestAgainButton.Enabled);

  // Both parts fail on the second run, giving the two failure lines and a false SystemTestOK.
  Rig.CalibrateResult = 1;
  Rig.CoilResponds = false;
  Press("Test Again");
  EXPECT_EQ(W->TestResults.Text,
            "Testing...\r\nCoilset Test Failed\r\nTesting Motor\r\nMotor Test Failed\r\nTesting completed");
  EXPECT_FALSE(W->SystemTestOK);
  Press("Finish");
  EXPECT_FALSE(W->Visible);
}

TEST_F(TConfigure, ASerialNamingNoFileIsRefused) {
  StartConfigure();
  Set("Coil Serial Number", "404");
  Press("Next");
  // The refusal quotes the path built from the serial in upper case, since no file exists to take
  // a name from.
  const std::string file = (gPaths.CalibrationFolder / "ORVXCOIL-404.CFG").string();
  EXPECT_EQ(Boxes, std::vector<std::string>{"Unable to find coilset calibration file:\r\n" + file});
  EXPECT_TRUE(StatusShown("Unable to find coilset calibration file: " + file));
  EXPECT_EQ(W->PageName(), "Coilset");
  EXPECT_TRUE(Rig.LoadedCoils.empty());
  EXPECT_EQ(gSettings.CoilSerial, "11");
  // The settings file is left byte for byte as the fixture wrote it.
  EXPECT_EQ(ReadWholeFile(gPaths.SettingsFileName), "COIL SERIAL = 11\r\n");
}

TEST_F(TConfigure, AFailedLoadRestoresThePreviousCoil) {
  WriteWholeFile(gPaths.CalibrationFolder / "ORVXCOIL-77.CFG", "");
  Rig.LoadResult = 1;
  StartConfigure();
  Set("Coil Serial Number", "77");
  Press("Next");
  EXPECT_EQ(Boxes, std::vector<std::string>{
                       "Could not load new coilset calibration, reloading previous calibration."});
  // A failed load is followed by loading the previous serial's file, and the field and settings
  // keep 11.
  EXPECT_EQ(Rig.LoadedCoils, (std::vector<std::string>{"ORVXCOIL-77.CFG", "ORVXCOIL-11.CFG"}));
  EXPECT_EQ(W->CoilSerial.Text, "11");
  EXPECT_EQ(gSettings.CoilSerial, "11");
  EXPECT_EQ(W->PageName(), "Coilset");
  EXPECT_FALSE(W->TestAgainButton.Enabled);
}

TEST_F(TConfigure, ANewCoilWhoseThermometerFailsStillLoadsWithAWarning) {
  WriteWholeFile(gPaths.CalibrationFolder / "ORVXCOIL-77.CFG", "");
  // A thermometer failure only warns: the new serial is still saved and the wizard moves on to
  // testing.
  Rig.ThermometerResult = -1;
  StartConfigure();
  Set("Coil Serial Number", "77");
  Press("Next");
  EXPECT_EQ(Boxes,
            std::vector<std::string>{"Unable to initialize ORVX thermometer.\n\rUsing system thermometer."});
  EXPECT_EQ(gSettings.CoilSerial, "77");
  EXPECT_EQ(W->PageName(), "Test");
}

TEST(TCoilAmplitude, DriveLimitFromTheCoil) {
  // The three cases fit the magnitude of the first argument times the second, cut down to one
  // decimal: 0.112 × 40 = 4.48 gives 4.4, and -0.0867 × 200 = -17.34 gives 17.3.
  EXPECT_DOUBLE_EQ(CoilMaxAmplitude(0.085, 200), 17.0);
  EXPECT_NEAR(CoilMaxAmplitude(-0.0867, 200), 17.3, 1e-12);
  EXPECT_NEAR(CoilMaxAmplitude(0.112, 40), 4.4, 1e-12);
}

// The wizard by name, as the main window's buttons, the menus and a script open it; the measure
// windows refuse to start while it is shown.
TEST_F(TConfigure, OpenedByNameAndBlocksMeasuring) {
  // The fixture's own wizard is dropped, so the one opened by name is the only one shown.
  W.reset();
  RegisterInstallWizardWindows();
  std::string text;
  ASSERT_TRUE(OpenScriptWindow("configure wizard", text)) << text;
  ASSERT_NE(InstallWizard(), nullptr);
  EXPECT_EQ(InstallWizard()->Caption, "Configure ORVX II System");
  // Opening by another name reuses InstallWizard() and changes its caption to the locate
  // procedure.
  ASSERT_TRUE(ShowOptionWindow("manual locate wizard"));
  EXPECT_EQ(InstallWizard()->Caption, "Specify Sample Location");
  // With a centre defined, the refusal below comes only from the wizard being shown, as allowing
  // the start after Hide confirms.
  CenterPosition = 30;
  Boxes.clear();
  EXPECT_FALSE(StartAllowed());
  EXPECT_EQ(Boxes, std::vector<std::string>{
                       "You must close the Install/Remove Sample dialog before starting measurements"});
  InstallWizard()->Hide();
  EXPECT_TRUE(StartAllowed());
  // Registrations and the named wizard are global, so they are cleared before the next test.
  ClearScriptWindows();
  ClearWindowActions();
  DestroyInstallWizard();
}

}  // namespace

namespace {

// Calvon: the oven is started only once the chamber reports high vacuum.
TEST_F(TOvenWizard, OnCalvonTheOvenStartsAtHighVacuum) {
  gOption.PlatformKind = kPlatformCalvon;
  ASSERT_NO_FATAL_FAILURE(ChooseOven());
  Press("Next");
  Press("Next");
  Set("Sample Offset", "30");
  Press("Next");
  // Status 2 at close: the wizard first purges, with command 1, and stays in state 15 while the
  // status does not change.
  Rig.ChamberStatus = 2;
  Rig.ChamberCommands.clear();
  Press("Close Chamber");
  EXPECT_EQ(Oven.Starts, 0);  // not before high vacuum on this platform
  W->ChamberTick();
  EXPECT_EQ(Rig.ChamberCommands, std::vector<int32_t>{1});  // purge first
  EXPECT_EQ(W->SampleChamberStat, 15);
  W->ChamberTick();
  EXPECT_EQ(W->SampleChamberStat, 15);  // still purging
  Rig.ChamberStatus = 6;
  W->ChamberTick();
  EXPECT_EQ(W->SampleChamberStat, 16);
  W->ChamberTick();
  // Status 6 moves to state 16 but does not start the oven; only status 7 starts it and gives
  // state 7.
  EXPECT_EQ(Oven.Starts, 0);  // pre-high-vacuum is not enough
  Rig.ChamberStatus = 7;
  W->ChamberTick();
  EXPECT_EQ(Oven.Starts, 1);
  EXPECT_EQ(W->SampleChamberStat, 7);
}

TEST_F(TWizardFixtureCase, ASimulatedControllersVentRoutineCountsAsFlooding) {
  gOption.PlatformKind = kPlatformZnta;
  gOption.SimulationMask = kSimSystem;
  StartInstall();
  Press("Open Chamber");
  W->ChamberTick();
  // In simulation, status 5 counts as flooding and reaches state 9.
  Rig.ChamberStatus = 5;
  W->ChamberTick();
  EXPECT_EQ(W->SampleChamberStat, 9);
  // On the real controller the same status is only the vent routine: keep waiting.
  gOption.SimulationMask = 0;
  // The rig still reports status 5 here, yet on the real controller the state stays at 4.
  StartInstall();
  Press("Open Chamber");
  W->ChamberTick();
  W->ChamberTick();
  EXPECT_EQ(W->SampleChamberStat, 4);
}

TEST_F(TWizardFixtureCase, NimbWarnsThatOpeningAColdSystemWarmsTheRefrigerator) {
  // Below room temperature, the cold warning replaces the transport instructions; at 290 K no
  // warning is shown.
  gOption.NimbVariant = 1;
  Rig.Temperature = 4;
  StartInstall();
  EXPECT_NE(W->Instructions.Text.find("Warning! The system is cold"), std::string::npos);
  EXPECT_EQ(W->Instructions.Text.find("Move the transport"), std::string::npos);
  Rig.Temperature = 290;
  StartInstall();
  EXPECT_EQ(W->Instructions.Text.find("Warning!"), std::string::npos);
}

}  // namespace

namespace {

// Cancel pressed while the wizard waits for the oven to shut down: the room temperature is not asked for.
TEST_F(TOvenWizard, CancelDuringTheOvenShutdownWaitStopsTheSequence) {
  Oven.Active = true;
  // 200 K is below room temperature, so without Cancel the sequence would go on to ask for a
  // temperature.
  Rig.Temperature = 200;
  StartInstall();
  // Cancel is queued before Open Chamber rather than pressed, so it is pending while the press
  // waits for the oven to shut down.
  ui::Post([this] { Press("Cancel"); });
  Press("Open Chamber");
  EXPECT_EQ(Oven.ShutDowns, 1);
  EXPECT_FALSE(W->Visible);
  EXPECT_TRUE(Rig.TemperatureSets.empty());
  // After the single shutdown, no temperature set and no chamber command follow.
  EXPECT_TRUE(Rig.ChamberCommands.empty());
}

}  // namespace
