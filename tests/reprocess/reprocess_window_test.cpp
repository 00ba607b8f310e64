// The main window's reprocess group, driven by caption as the operator (or the bench host) would.
#include <cstdlib>

#include "config/install_folders.h"
#include "measure/run_requests.h"
#include "platform/responder.h"
#include "reprocess_fixture.h"
#include "ui/editors/editor_support.h"
#include "ui/main_window.h"

namespace {

// SetUp points ORVX_REGISTRY_DIR and gPaths.BaseFolder inside the test directory and records every
// message box in Shown. It answers file dialogs from Choices and records each dialog title in
// Titles. TearDown undoes these steps in reverse order.
class ReprocessWindowTest : public TReprocessFixture {
 protected:
  void SetUp() override {
    TReprocessFixture::SetUp();
    ::setenv("ORVX_REGISTRY_DIR", (Dir.Path() / "registry").c_str(), 1);
    gPaths.BaseFolder = Dir.Path();
    ResetRunRequests();
    // Every message box is recorded and answered OK, so no test waits on a dialog.
    ui::SetMessageResponder([this](const std::string& text, int32_t, int32_t) -> int32_t {
      Shown.push_back(text);
      return ui::kResultOK;
    });
    // Choices is consumed front to back, one entry per dialog. When the queue is empty the chooser
    // returns false, which acts as a cancelled dialog.
    SetFileChooser([this](const TFileDialog& d, std::string& chosen) {
      Titles.push_back(d.Title);
      if (Choices.empty()) return false;
      chosen = Choices.front();
      Choices.erase(Choices.begin());
      return true;
    });
    // The setting is made before CreateMainWindow, so the window starts with the reprocess group
    // shown.
    gSettings.ShowReprocessDialog = 1;
    CreateMainWindow();
  }
  void TearDown() override {
    DestroyMainWindow();
    SetFileChooser({});
    ui::SetMessageResponder({});
    ResetRunRequests();
    ::unsetenv("ORVX_REGISTRY_DIR");
    TReprocessFixture::TearDown();
  }
  bool Press(const std::string& caption) { return MainWindow()->PressButton(caption); }

  std::vector<std::string> Shown, Titles, Choices;
};

TEST_F(ReprocessWindowTest, TheGroupIsShownOnlyWhenTheSettingsAskForIt) {
  // After RefreshButtons with the setting off, the Reprocess button cannot be pressed and the data
  // file field is hidden.
  gSettings.ShowReprocessDialog = 0;
  MainWindow()->RefreshButtons();
  EXPECT_FALSE(Press("Reprocess"));
  EXPECT_FALSE(MainWindow()->Reprocess.DataFile.Visible);
  gSettings.ShowReprocessDialog = 1;
  MainWindow()->RefreshButtons();
  EXPECT_TRUE(MainWindow()->Reprocess.RunButton.Visible);
  EXPECT_TRUE(MainWindow()->Reprocess.Result.Visible);
}

TEST_F(ReprocessWindowTest, ChooseBothFilesRunAndSeeTheCounts) {
  // The choices are queued in the order the two dialogs open: data file first, then coil file.
  Choices = {DataFile, CoilFile};
  ASSERT_TRUE(Press("Reprocess Datafile..."));
  ASSERT_TRUE(Press("Coil File..."));
  EXPECT_EQ(Titles,
            (std::vector<std::string>{"ORVX II Select Data File To Reprocess", "ORVX II Select Coil File"}));
  EXPECT_EQ(MainWindow()->Reprocess.DataFile.Text, DataFile);
  EXPECT_EQ(MainWindow()->Reprocess.CoilFile.Text, CoilFile);
  ASSERT_TRUE(Press("Reprocess"));
  const std::string written = (Dir / "run_reprocessed_00001.dat").string();
  // The result line gives the recomputed and copied row counts (6 and 3 for the fixture) followed
  // by the default output path.
  EXPECT_EQ(MainWindow()->Reprocess.Result.Text, "6 rows recomputed, 3 rows copied: " + written);
  EXPECT_EQ(DataFileRows(written).size(), Rows.size());
  // A successful run opens no message box.
  EXPECT_TRUE(Shown.empty());
}

TEST_F(ReprocessWindowTest, ARefusedFileIsShownAndWritesNothing) {
  struct TCase {
    std::string Data, Coil, Message;
  };
  // The last case leaves the coil field empty, so the refusal comes from the window's own check.
  const TCase cases[] = {
      {WriteFile("notes.dat", "[Header]\r\nTITLE,x\r\n[Data]\r\nComment\r\n"), CoilFile,
       "Datafile is not a valid ORVX II data file."},
      {DataFile, (Dir / "none.cfg").string(),
       "The coil configuration file " + (Dir / "none.cfg").string() + " does not exist or cannot be read."},
      {DataFile, "", "Choose a data file and a coil file first."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    Shown.clear();
    const std::set<std::string> before = Files();
    ASSERT_TRUE(MainWindow()->SetControlByCaption("Reprocess datafile", c.Data));
    if (c.Coil.empty())
      MainWindow()->Reprocess.CoilFile.Text.clear();
    else
      ASSERT_TRUE(MainWindow()->SetControlByCaption("Coil file", c.Coil));
    ASSERT_TRUE(Press("Reprocess"));
    EXPECT_EQ(MainWindow()->Reprocess.Result.Text, c.Message);
    // A refusal appears both in the Result field and as exactly one message box with the same
    // text.
    EXPECT_EQ(Shown, std::vector<std::string>{c.Message});
    EXPECT_EQ(Files(), before);
  }
}

}  // namespace
