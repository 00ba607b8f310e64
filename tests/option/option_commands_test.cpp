#include <gtest/gtest.h>

#include "files/current_datafile.h"
#include "locate/sample_position.h"
#include "option/holdoff.h"
#include "option/menus.h"
#include "option_fixture.h"
#include "temperature/oven_redirect.h"
#include "ui/ac_measure_window.h"
#include "ui/dc_measure_window.h"
#include "ui/debug_log_window.h"
#include "ui/error_count_window.h"
#include "ui/install_wizard.h"
#include "ui/log_window.h"

namespace {

class TCommands : public TOptionFixture {
 protected:
  void SetUp() override {
    TOptionFixture::SetUp();
    UsePlatform("calvon");
    SetMachineSwitch("ORVXII", "EnableMhMtDialogs", 1);
    Install(1);
    AC = Host.HMeasureOf("ORV2AC");
    CM = Host.HMeasureOf("ORV2CM");
    ASSERT_NE(AC, 0);
  }
  int32_t NewObject(int32_t hMeasure, int32_t source = 0) {
    int32_t h = 0;
    EXPECT_EQ(Option.GetClassItem(hMeasure, 0, source, h), 0);
    return h;
  }
  int32_t AC = 0, CM = 0;
};

TEST_F(TCommands, HandlesAreUniqueAndNeverReused) {
  const int32_t a = NewObject(AC);
  const int32_t b = NewObject(AC);
  EXPECT_NE(a, b);
  int32_t v = 0;
  Option.DestroySeqCmd(AC, a, v);
  EXPECT_EQ(v, 1);
  EXPECT_NE(NewObject(AC), a);
  std::string s;
  Option.GetFileString(AC, a, s);
  EXPECT_EQ(s, "**ERROR**");
}

TEST_F(TCommands, ObjectOfAnotherClassIsNotFound) {
  const int32_t comment = NewObject(CM);
  std::string s;
  Option.GetEditorString(AC, comment, s);
  EXPECT_EQ(s, "**ERROR**");
  int32_t v = 0;
  Option.ParseCommandString(AC, comment, "ORV2AC 1 0", v);
  EXPECT_EQ(v, 1);
  // A copy source of another class gives defaults, not a confused copy.
  const int32_t fresh = NewObject(AC);
  const int32_t fromComment = NewObject(AC, comment);
  std::string a, b;
  Option.GetFileString(AC, fresh, a);
  Option.GetFileString(AC, fromComment, b);
  EXPECT_EQ(a, b);
}

TEST_F(TCommands, ParseNeedsKeywordAndBlank) {
  const int32_t h = NewObject(CM);
  const std::pair<const char*, int32_t> cases[] = {
      {"ORV2CM", 1}, {" ORV2CM \"x\"", 1}, {"XYZ2CM \"x\"", 1}, {"", 1}, {"ORV2CM \"hello\"", 0}};
  for (const auto& [line, expected] : cases) {
    int32_t v = -5;
    EXPECT_EQ(Option.ParseCommandString(CM, h, line, v), 0) << line;
    EXPECT_EQ(v, expected) << line;
  }
  int32_t v = -5;
  Option.ParseCommandString(CM, 999999, "ORV2CM \"x\"", v);
  EXPECT_EQ(v, 1);
}

TEST_F(TCommands, UnknownClassAnswers) {
  std::string s;
  Option.GetToolbarString(0, 0, s);
  EXPECT_EQ(s, "**ERROR**");
  Option.GetToolbarString(AC, 0, s);
  EXPECT_EQ(s, "AC Susceptibility");
  int32_t v = -1;
  EXPECT_NE(Option.GetClassItem(12345, 0, 0, v), 0);
  EXPECT_EQ(v, -1);
  Option.AbortMeasurement(12345, 0, v);
  EXPECT_EQ(v, 0);
}

TEST_F(TCommands, RunWithUnregisteredClassReleasesHoldoff) {
  Host.MacroState = 1;
  int32_t v = 0;
  Option.RunSequenceMeasurement(0, "x", v);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(Host.Holdoff, 0);
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 1"), 1u);
  EXPECT_EQ(Host.CountCalls("SetHoldoffState 0"), 1u);
  EXPECT_EQ(CurrentHoldoffStep(), 0u);
}

TEST_F(TCommands, RunRefusedWhileNotReadyReportsAndReleases) {
  Host.MacroState = 1;
  gOption.OnlineState = 2;
  gOption.OnlineStateMessages[2] =
      "ORVX II is not operational. Please correct the problem and re-start the Option";
  int32_t v = 0;
  Option.RunSequenceMeasurement(CM, "\"text\"", v);
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(gOption.ValidationFailed);
  EXPECT_TRUE(StatusShown(gOption.OnlineStateMessages[2]));
  EXPECT_EQ(Host.Holdoff, 0);
}

TEST_F(TCommands, SeqValidateFieldStatus) {
  // The message boxes below pump the UI loop, where the first poll tick would start the bring-up
  // half-way through the cases: let it finish first.
  ASSERT_TRUE(PumpUntilSettled());
  gOption.OnlineState = 0;
  CenterPosition = 10.0;
  const std::pair<int32_t, bool> cases[] = {{1, true},  {8, true},   {12, true},
                                            {9, false}, {13, false}, {0, false}};
  for (const auto& [status, good] : cases) {
    ClearStatusHistory();
    Host.FieldStatus = status;
    Answers = {ui::kResultOK};  // use the default data file; the field box then gets Cancel
    int32_t v = -1;
    Option.SubmitDatafile("x.dat", 0, v);  // interactive: a box for a bad field, answered Cancel
    EXPECT_EQ(v, good ? 0 : 1) << status;
  }
  ResetSamplePosition();
}

TEST_F(TCommands, UncentredSampleRefusesSequenceSteps) {
  gOption.OnlineState = 0;
  ResetSamplePosition();
  int32_t v = 0;
  Option.RunSequenceMeasurement(CM, "\"text\"", v);
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(StatusShown(
      "Unable to start sequence or macro. The sample must be centered before ORVX commands can be run."));
}

TEST_F(TCommands, TemperatureRequestIsPendingOnlyWhileSomethingCarriesItOut) {
  double t = 0;
  int32_t status = -1, v = -1;
  Option.GetTemperature(t, status, v);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(status, 0);

  // Nothing handles the redirect: the host hears the request was not taken, and nothing stays pending.
  v = -1;
  Option.SetTemperature(320, 5, 1, v);
  EXPECT_EQ(v, 1);
  EXPECT_FALSE(gOption.SetTempPending.load());
  EXPECT_TRUE(StatusShown("Oven temperature control is not available in this version"));
  Option.GetTemperature(t, status, v);
  EXPECT_EQ(status, 0);

  // With a handler the request is delivered (wParam 1, lParam 0) and reported as being carried out.
  std::vector<std::pair<int32_t, int32_t>> delivered;
  SetOvenRedirectHandler([&](int32_t w, int32_t l) { delivered.emplace_back(w, l); });
  Option.SetTemperature(320, 5, 1, v);
  SetOvenRedirectHandler(nullptr);
  EXPECT_EQ(v, 0);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0], std::make_pair(1, 0));
  Option.GetTemperature(t, status, v);
  EXPECT_EQ(status, 6);
}

// Every entry the option adds to the host's menus either shows its window or says on the status line
// that the window is not part of this build, and then answers 1 rather than "handled".
TEST_F(TCommands, EveryMenuEntryShowsItsWindowOrSaysItIsNotAvailable) {
  ASSERT_TRUE(AddDebugLogMenu());
  struct TCase {
    TMenuCommand Cmd;
    TWindow* Window;           // the window it shows, or
    const char* NotAvailable;  // the status line when this build has none
  };
  const TCase cases[] = {
      {CmdInstallSample, InstallWizard(), nullptr},
      {CmdManualLocate, InstallWizard(), nullptr},
      {CmdMeasureAC, ACMeasureWindow(), nullptr},
      {CmdMeasureDC, DCMeasureWindow(), nullptr},
      {CmdCenterSample, nullptr, "ORVX Center Sample is not available in this version"},
      {CmdStatusLog, &frmRzmLog(), nullptr},
      {CmdErrorCount, &frmErrorCount(), nullptr},
      {CmdAbout, nullptr, "About ORVX II is not available in this version"},
      {CmdDebugLog, &frmRzmDebugLog(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(MenuCaption(c.Cmd));
    const int32_t id = gMenus.Ids[c.Cmd];
    ASSERT_NE(id, 0);
    if (c.Window) {
      c.Window->Hide();
      c.Window->WindowState = TWindowState::Minimized;
    }
    ClearStatusHistory();
    int32_t v = -1;
    EXPECT_EQ(Option.CommandMessage(id, 0, 0, v), 0);
    if (c.Window) {
      EXPECT_EQ(v, 0);
      EXPECT_TRUE(c.Window->Visible);
      EXPECT_EQ(c.Window->WindowState, TWindowState::Normal);
    } else {
      EXPECT_EQ(v, 1);
      EXPECT_TRUE(StatusShown(c.NotAvailable));
    }
  }
  // The ORVX II variant has no utilities or wizard submenus.
  EXPECT_EQ(gMenus.Ids[CmdUtilitiesMenu], 0);
  EXPECT_EQ(gMenus.Ids[CmdWizardsMenu], 0);
}

// Without a data file the comment entry explains that instead (see the install tests).
TEST_F(TCommands, CommentEntryWithADataFileSaysTheCommentWindowIsNotAvailable) {
  const auto df = Dir.Path() / "sample.dat";
  WriteWholeFile(df, "x");
  SetCurrentDataFileName(df.string());
  int32_t v = -1;
  Option.CommandMessage(gMenus.Ids[CmdDatafileComment], 0, 0, v);
  SetCurrentDataFileName("");
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(StatusShown("ORVX Datafile Comment is not available in this version"));
}

}  // namespace
