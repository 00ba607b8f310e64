/*
 * Tests the option's main window and the helpers behind its buttons. The magnet-persistence timer
 * is tested on its own. The other tests install the option on Calvon, either simulated and Ready
 * through BringUpSimulated or just installed, then drive the window by sending messages, clicking
 * buttons, changing controls or ticking the poll timer. They check captions, status lines and the
 * operator messages the fixture records. TearDown restores the launcher, data file, units, units
 * listener and waveform limit that these tests change, so that later tests start from defaults.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "bus/bus_state.h"
#include "common/clock.h"
#include "config/install_folders.h"
#include "config/moment_units.h"
#include "config/settings.h"
#include "files/current_datafile.h"
#include "locate/sample_position.h"
#include "lockin/lockin_globals.h"
#include "measure/measure_globals.h"
#include "measure/run_requests.h"
#include "option_fixture.h"
#include "platform/main_window_target.h"
#include "platform/process_info.h"
#include "platform/window_messages.h"
#include "ui/ac_measure_window.h"
#include "ui/adv_locate_window.h"
#include "ui/dc_measure_window.h"
#include "ui/install_wizard.h"
#include "ui/magnet_persistence.h"
#include "ui/main_window.h"
#include "ui/main_window_buttons.h"

namespace {

// Reset sets the last time the magnet was seen not driven. Observe is due only for status 4 with a
// positive time-out, once the elapsed time exceeds timeoutMin × 60000 ms: 60000 ms after 1000 is
// not yet due, 60001 is, and half a minute is due at 30001.
TEST(MagnetPersistence, DrivenLongerThanTheHoldTimeoutComesDue) {
  struct TCase {
    int32_t status;
    double timeoutMin, atMs;
    bool due;
  };
  // The magnet was last seen not driven at 1000 ms.
  const TCase cases[] = {
      {4, 1, 1000 + 60000, false},   // exactly the time-out: not yet
      {4, 1, 1000 + 60001, true},    // past it
      {4, 0, 1e9, false},            // no time-out configured
      {4, -2, 1e9, false},           //
      {1, 1, 1e9, false},            // not driven: never, and the clock restarts
      {4, 0.5, 1000 + 30001, true},  // fractions of a minute count
  };
  for (const auto& c : cases) {
    TMagnetPersistence m;
    m.Reset(1000);
    EXPECT_EQ(m.Observe(c.status, c.timeoutMin, c.atMs), c.due) << c.status << " " << c.timeoutMin;
  }
  // Status 2 at 500000 ms restarts the clock, so 550000 (50 s) is not due and 560001 (60.001 s)
  // is.
  TMagnetPersistence m;
  m.Reset(0);
  EXPECT_FALSE(m.Observe(2, 1, 500000));  // leaves driven mode at 500 s
  EXPECT_EQ(m.LastNotDrivenMs(), 500000);
  EXPECT_FALSE(m.Observe(4, 1, 550000));
  EXPECT_TRUE(m.Observe(4, 1, 560001));
}

class TMainWindow : public TOptionFixture {
 protected:
  void TearDown() override {
    SetDocumentLauncher(nullptr);
    SetCurrentDataFileName("");
    MomentUnits.Set(0);
    SetMomentUnitsListener(nullptr);
    EnableWaveforms = 0;
    TOptionFixture::TearDown();
  }
  // A simulated option on Calvon, Ready.
  void BringUpSimulated(const std::string& settings = "") {
    const auto sys = Dir.Path() / "base" / "VxCalvon" / "ORVXII" / "System";
    std::filesystem::create_directories(sys);
    if (!settings.empty()) WriteWholeFile(sys / "orvxII.ini", settings);
    UsePlatform("calvon");
    Install(1);
    ASSERT_TRUE(PumpUntilSettled());
    ASSERT_EQ(gOption.OnlineState.load(), 0);
    ASSERT_NE(MainWindow(), nullptr);
  }
};

// The window exists straight after Install, before any pumping, so messages can be sent to it at
// once.
TEST_F(TMainWindow, NotificationsUpdateWhatTheWindowsShow) {
  UsePlatform("calvon");
  Install(1);
  TfrmRzmMain& w = *MainWindow();
  w.SendMessage(WM_OPT_STATUS, TMessageData{1, 0, "Locate operation complete", 0});
  EXPECT_EQ(CurrentStatusLine().Text, "Locate operation complete");

  // The centre travels as a 32-bit float and is shown with 3 decimals.
  CenterPosition = 12.34567;
  UpdateCenter();
  ui::ProcessMessages();
  ui::ProcessMessages();
  EXPECT_EQ(frmAdvLocate().Location.Text, "12.346");

  // The locate-deltas message moves Auto Touchdown to index 1, "Disable", whatever index it had,
  // and resets the delta time to 0.00.
  frmAdvLocate().AutoTouchdown.ItemIndex = 0;
  w.SendMessage(WM_OPT_LOCATE_DELTAS);
  EXPECT_EQ(frmAdvLocate().AutoTouchdown.Text, "Disable");
  EXPECT_EQ(frmAdvLocate().AutoTouchdown.ItemIndex, 1);
  EXPECT_EQ(frmAdvLocate().DeltaTime.Text, "0.00");

  // A data file shown: folder, name, and the caption keeps what stood before the bracket.
  const std::string before = w.Caption.substr(0, w.Caption.find(" ["));
  const auto file = Dir.Path() / "data" / "sample one.dat";
  SetCurrentDataFileName(file.string());
  w.SendMessage(WM_OPT_DATAFILE_CHANGED);
  EXPECT_EQ(w.DataFolder.Text, file.parent_path().string());
  EXPECT_EQ(w.DataFileName.Text, "sample one.dat");
  EXPECT_EQ(w.Caption, before + " [sample one.dat]");
  SetCurrentDataFileName("");
  w.SendMessage(WM_OPT_DATAFILE_CHANGED);
  EXPECT_EQ(w.Caption, before + " [No Datafile]");

  // A lower layer's caption notice (a run step on the UI thread) rebuilds the caption before it returns.
  SetCurrentDataFileName(file.string());
  // No message pumping comes between the notice and the check: the caption is rebuilt before the
  // call returns.
  NotifyMainWindowCaptionChanged();
  EXPECT_EQ(w.Caption, before + " [sample one.dat]");
  SetCurrentDataFileName("");
}

TEST_F(TMainWindow, NewWindowShowsTheFolderOfTheLastChosenDataFile) {
  UsePlatform("calvon");
  Install(1);
  // Without a stored choice the folder is the install base's Data folder. After reinstalling it is
  // the parent folder of the file saved under DatafileLocation.
  EXPECT_EQ(MainWindow()->DataFolder.Text, (gPaths.BaseFolder / "Data").string());
  int32_t v = 0;
  Option.Uninstall(v);
  reg::WriteString(reg::THive::User, PreferencesKey(), "DatafileLocation", "/srv/runs/sample 7.dat");
  Install(1);
  EXPECT_EQ(MainWindow()->DataFolder.Text, "/srv/runs");
}

// OnlineState 1 gives the initialising message and 2 the not-operational message. Each refused
// click records exactly one message, so three clicks give three.
TEST_F(TMainWindow, ButtonsRefuseUntilReadyWithTheReadinessMessage) {
  UsePlatform("calvon");
  Install(1);
  gOption.OnlineState = 1;  // initialising
  EXPECT_EQ(InstallRemoveSampleClick(), kButtonRefused);
  EXPECT_EQ(ConfigureSystemClick(), kButtonRefused);
  EXPECT_EQ(MotorFrictionScanClick(), kButtonRefused);
  ASSERT_EQ(Messages.size(), 3u);
  for (const auto& m : Messages) EXPECT_EQ(m, "Software is initializing, please wait");
  gOption.OnlineState = 2;
  Messages.clear();
  EXPECT_EQ(InstallRemoveSampleClick(), kButtonRefused);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], "ORVX II is not operational. Please correct the problem and re-start the Option");
}

// While measuring, each button refuses with its own message. Buttons for windows missing from this
// build return kButtonFailed and put their notice on the status line.
TEST_F(TMainWindow, ReadyButtonsRefuseWhileMeasuringAndNameWhatIsMissing) {
  BringUpSimulated();
  MeasureState = 1;
  EXPECT_EQ(ConfigureSystemClick(), kButtonRefused);
  EXPECT_EQ(MotorFrictionScanClick(), kButtonRefused);
  MeasureState = 0;
  EXPECT_EQ(Messages,
            (std::vector<std::string>{
                "Measuring is in process, you must stop measuring before running the Configure Wizard",
                "Cannot start a motor friction scan while measuring."}));
  // Windows this build does not have are never reported as opened.
  struct TCase {
    int32_t (*click)();
    const char* status;
  };
  const TCase cases[] = {
      {MotorFrictionScanClick, "Motor Friction Scan is not available in this version"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.click(), kButtonFailed) << c.status;
    EXPECT_EQ(CurrentStatusLine().Text, c.status);
  }
  // The wizard opens on the procedure of its button.
  ASSERT_NE(InstallWizard(), nullptr);
  EXPECT_EQ(InstallRemoveSampleClick(), kButtonDone);
  EXPECT_TRUE(InstallWizard()->Visible);
  EXPECT_EQ(InstallWizard()->InstallType, kInstallSample);
  EXPECT_EQ(ConfigureSystemClick(), kButtonDone);
  EXPECT_EQ(InstallWizard()->InstallType, kConfigureSystem);
  InstallWizard()->Hide();
  // The AC measure and advanced locate windows exist.
  ASSERT_NE(ACMeasureWindow(), nullptr);
  EXPECT_EQ(MeasureACClick(), kButtonDone);
  EXPECT_TRUE(ACMeasureWindow()->Visible);
  ASSERT_NE(DCMeasureWindow(), nullptr);
  EXPECT_EQ(MeasureDCClick(), kButtonDone);
  EXPECT_TRUE(DCMeasureWindow()->Visible);
  // The window is hidden first, so the visibility check proves the click is what showed it.
  frmAdvLocate().Hide();
  EXPECT_EQ(AdvLocateClick(), kButtonDone);
  EXPECT_TRUE(frmAdvLocate().Visible);
}

TEST_F(TMainWindow, ViewHandsTheFileNameToTheOpenerAsOneArgument) {
  UsePlatform("calvon");
  Install(1);
  std::vector<std::vector<std::string>> opened;
  // The launcher stands in for starting the opener and records each argument vector; a nonzero
  // return means the opener could not start.
  SetDocumentLauncher([&](const std::vector<std::string>& argv) {
    opened.push_back(argv);
    return 0;
  });
  // A name that a shell would read as commands.
  const std::string evil = (Dir.Path() / "x; touch pwned $(id) `id` & 'q'.dat").string();
  SetCurrentDataFileName(evil);
  EXPECT_EQ(ViewDataFileClick(), kButtonDone);
  // The file name arrives whole as one argument, and no "pwned" file appears, showing that no
  // shell read the name.
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_EQ(opened[0].size(), 2u);
  EXPECT_EQ(opened[0][1], evil);
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "pwned"));

  // Without a current file the default data file is opened; without either the operator is told.
  SetCurrentDataFileName("");
  EXPECT_EQ(ViewDataFileClick(), kButtonDone);
  EXPECT_EQ(opened.back().back(), gPaths.DefaultDataFileName.string());
  const auto saved = gPaths.DefaultDataFileName;
  // With neither a current nor a default data file the click is refused and the launcher is not
  // called, so the count stays at 2.
  gPaths.DefaultDataFileName.clear();
  EXPECT_EQ(ViewDataFileClick(), kButtonRefused);
  // The default is restored at once so that later steps and tests see it.
  gPaths.DefaultDataFileName = saved;
  EXPECT_EQ(Messages.back(), "A data file has not been selected.");
  EXPECT_EQ(opened.size(), 2u);

  // An opener that cannot be started is a failure, not a success.
  SetCurrentDataFileName(evil);
  SetDocumentLauncher([](const std::vector<std::string>&) { return 2; });
  EXPECT_EQ(ViewDataFileClick(), kButtonFailed);
  EXPECT_EQ(CurrentStatusLine().Text, "Unable to open " + evil);
}

TEST_F(TMainWindow, WaveformControlsSetTheRecordingLimit) {
  UsePlatform("calvon");
  Install(1);
  struct TCase {
    bool record;
    const char* points;
    int32_t enable;
  };
  // Points are read as a number truncated toward zero ("12.7" gives 12). Empty, zero, negative,
  // non-numeric or out-of-range text gives −1. Unchecked recording gives 0 whatever the text.
  const TCase cases[] = {{true, "200", 200}, {true, "", -1},     {true, "0", -1},   {true, "abc", -1},
                         {true, "1e99", -1}, {true, "12.7", 12}, {false, "200", 0}, {true, "-5", -1}};
  for (const auto& c : cases) {
    WaveformControlsChange(c.record, c.points);
    EXPECT_EQ(EnableWaveforms.load(), c.enable) << c.points;
    EXPECT_EQ(MainWindow()->WaveformRecording.Checked, c.record);
  }
}

TEST_F(TMainWindow, UnitsChoiceAsksBeforeMakingTheUnitsTheDefault) {
  UsePlatform("calvon");
  Install(1);
  int32_t relabels = 0;
  // The listener counts relabel calls; choosing Am2 must relabel once.
  SetMomentUnitsListener([&] { ++relabels; });
  // Answering No is queued before the choice so the default-units question gets an answer.
  Answers.push_back(ui::kResultNo);
  UnitsChoiceChange(1);
  EXPECT_EQ(MomentUnits.index(), 1);
  EXPECT_EQ(MainWindow()->UnitsChoice.ItemIndex, 1);
  EXPECT_EQ(relabels, 1);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], "Make Am2 the default units of measure?");
  // Any index other than 1 selects emu, index 0.
  UnitsChoiceChange(7);  // anything else is emu
  EXPECT_EQ(MomentUnits.index(), 0);
  EXPECT_EQ(MainWindow()->UnitsChoice.ItemIndex, 0);
}

TEST_F(TMainWindow, PollShowsTheChamberAndReadsTheModulesHousekeeping) {
  BringUpSimulated("ADVANCED LOCATE DIALOG = 1\r\n");
  TfrmRzmMain& w = *MainWindow();
  EXPECT_TRUE(w.AdvLocateButton.Visible);
  EXPECT_TRUE(w.KeepAliveTimer.Enabled());
  EXPECT_TRUE(w.PollTimer.Enabled());
  struct TCase {
    double temperature;
    int32_t tempStatus, chamber;
    const char* text;
  };
  // Temperatures of 300 and 4.2 are shown with two decimals, but 1.7654 is shown with three
  // (1.765K). Status codes 3 and 13 show as invalid.
  const TCase cases[] = {
      {300, 1, 6, "300.00K, Stable, Pre-HiVac"},
      {1.7654, 10, 1, "1.765K, Standby, Purged and sealed"},
      {4.2, 3, 13, "4.20K, Status code invalid, Status code invalid"},
  };
  for (const auto& c : cases) {
    Host.Temperature = c.temperature;
    Host.TemperatureStatus = c.tempStatus;
    Host.Chamber = c.chamber;
    w.PollTick();
    EXPECT_EQ(w.ChamberSummary.Text, c.text);
  }
  // The simulated motor's heat sink reads 35 C.
  EXPECT_EQ(MotorHeatsinkTemp.load(), 35.0);

  // The operator's analog output reaches the module, and the module's choice comes back every 6th tick.
  EXPECT_EQ(AnalogOutputChange(1), kButtonDone);
  EXPECT_EQ(AnalogOutputChoice.load(), 1);
  w.AnalogOutput.ItemIndex = 0;
  for (int i = 0; i < 6; ++i) w.PollTick();
  EXPECT_EQ(w.AnalogOutput.ItemIndex, 1);
  EXPECT_EQ(AnalogOutputChange(5), kButtonFailed);
  EXPECT_EQ(AnalogOutputChoice.load(), 1);

  // The keep-alive does nothing while the option is being removed.
  const int32_t counter = gBus.KeepAliveCounter.load();
  gOption.OptionState = -1;
  w.KeepAliveTimer.OnTimer(w.KeepAliveTimer);
  EXPECT_EQ(gBus.KeepAliveCounter.load(), counter);
  gOption.OptionState = 0;
  w.KeepAliveTimer.OnTimer(w.KeepAliveTimer);
  EXPECT_EQ(gBus.KeepAliveCounter.load(), counter >= 127 ? 0 : counter + 1);
}

}  // namespace
