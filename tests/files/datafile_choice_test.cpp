/*
 * Drives ChooseDataFile, the main window's choice of a data file, through scripted dialogs. Each
 * test checks the outcome code, the current file name, title and sample, the message boxes shown,
 * and the window's caption and label. SetUp points the base folder and the registry variable into
 * the fixture's temp folder and creates the main window. It also replaces the fixture's message
 * responder with one that records each box and answers from Answers. Tests set Pick, Answers,
 * DetailsOk or the wizard fields of Dialogs before each call; an empty Pick makes the file dialog
 * return nothing, which counts as cancelling.
 */
#include <cstdlib>

#include "config/install_folders.h"
#include "files/datafile_fixture.h"
#include "measure/run_requests.h"
#include "platform/registry.h"
#include "ui/main_window.h"
#include "ui/main_window_datafile.h"

namespace fs = std::filesystem;

namespace {

// The main window's "Browse..." with scripted dialogs: the file dialog answers `Pick`, the details
// dialogs fill in `NewTitle` / `NewSample` (or cancel), and message boxes answer from `Answers`.
class TDataFileChoiceTest : public TDataFileFixture {
 protected:
  // One recorded message box: its text and the kind code the responder received.
  struct TBox {
    std::string Text;
    int32_t Kind;
  };
  std::vector<TBox> Shown;
  std::vector<int32_t> Answers;  // used front first; OK / Yes when empty
  std::string Pick;
  // Folder the file dialog was opened in. It stays empty while the dialog never opens, which the
  // running-measurement test relies on.
  std::string PickedFolder;
  // Value the details dialog returns; false acts as cancelling it.
  bool DetailsOk = true;
  TDataFileChoiceDialogs Dialogs;

  void SetUp() override {
    TDataFileFixture::SetUp();
    ::setenv("ORVX_REGISTRY_DIR", (Dir.Path() / "registry").c_str(), 1);
    // The base folder lies in the temp folder, so the first file dialog opens in its "Data"
    // subfolder.
    gPaths.BaseFolder = Dir.Path();
    ResetRunRequests();
    CreateMainWindow();
    // Replaces the fixture's responder, so Boxes stays empty in these tests. With no queued
    // answer, a Yes/No box gets Yes and any other box gets OK, so a test queues answers only for
    // the boxes it wants refused or cancelled.
    ui::SetMessageResponder([this](const std::string& text, int32_t kind, int32_t buttons) -> int32_t {
      Shown.push_back({text, kind});
      if (!Answers.empty()) {
        const int32_t a = Answers.front();
        Answers.erase(Answers.begin());
        return a;
      }
      return buttons == ui::kButtonsYesNo ? ui::kResultYes : ui::kResultOK;
    });
    Dialogs.PickFile = [this](const std::string& caption, const std::string& filter,
                              const std::string& folder) {
      EXPECT_EQ(caption, "ORVX II Select Data File");
      EXPECT_EQ(filter, "Datafiles (*.dat)|*.dat");
      PickedFolder = folder;
      return Pick;
    };
    // Mass is entered as the text "0.25", which the new-file test expects to reach
    // CurrentSample().Mass as 0.25.
    Dialogs.EnterNewFileDetails = [this](std::string& title, TSampleDescription& s) {
      title = "Typed title";
      s.sMaterial = "Typed material";
      s.sMass = "0.25";
      return DetailsOk;
    };
  }
  void TearDown() override {
    // The window is destroyed and run requests reset before the fixture restores its own globals.
    DestroyMainWindow();
    ResetRunRequests();
    ::unsetenv("ORVX_REGISTRY_DIR");
    TDataFileFixture::TearDown();
  }
};

TEST_F(TDataFileChoiceTest, ExistingFileOfOursBecomesCurrentWithItsTitleAndSample) {
  TSampleDescription s;
  s.sMaterial = "Ni";
  ASSERT_EQ(CreateDataFile(P("data/old.dat"), "Old", s), 0);
  Pick = P("data/old.dat");
  EXPECT_EQ(ChooseDataFile(Dialogs), kChoiceMade);
  // The first dialog opens in the base folder's "Data"; once a file is current, the next one opens
  // in that file's folder "data".
  EXPECT_EQ(PickedFolder, P("Data"));
  EXPECT_EQ(CurrentDataFileName(), Pick);
  EXPECT_EQ(DataFileTitle(), "Old");
  EXPECT_EQ(CurrentSample().sMaterial, "Ni");
  EXPECT_TRUE(Shown.empty());
  EXPECT_EQ(MainWindow()->DataFileName.Text, "old.dat");
  EXPECT_NE(MainWindow()->Caption.find("[old.dat]"), std::string::npos);
  // The next dialog starts where this file is.
  Pick.clear();
  EXPECT_EQ(ChooseDataFile(Dialogs), kChoiceCancelled);
  EXPECT_EQ(PickedFolder, P("data"));
  EXPECT_EQ(CurrentDataFileName(), P("data/old.dat"));
}

// A file with another app's byApp line and a folder named like a data file each give one warning
// box and kChoiceFailed, and each drops the current file, leaving "[No Datafile]" in the caption.
TEST_F(TDataFileChoiceTest, RefusedExistingFilesLeaveNoCurrentFile) {
  WriteWholeFile(Dir / "foreign.dat", "[Header]\r\nBYAPP,ELSE,1\r\n[Data]\r\n");
  fs::create_directories(Dir / "folder.dat");
  const struct {
    std::string pick, box;
  } cases[] = {{P("foreign.dat"), "Datafile: " + P("foreign.dat") + " has incorrect format"},
               {P("folder.dat"), "Unable to read datafile, I/O error 5"}};
  for (const auto& c : cases) {
    // A current name is set before each case so that its clearing is shown to come from the failed
    // choice.
    SetCurrentDataFileName(P("earlier.dat"));
    Shown.clear();
    Pick = c.pick;
    EXPECT_EQ(ChooseDataFile(Dialogs), kChoiceFailed);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Text, c.box);
    EXPECT_EQ(Shown[0].Kind, 0);  // Warning
    EXPECT_EQ(CurrentDataFileName(), "");
  }
  EXPECT_NE(MainWindow()->Caption.find("[No Datafile]"), std::string::npos);
}

// A new file first shows a notice box, then takes the details dialog's title and sample and sets
// the QMap titles flag. With FromWizard set, the wizard's title and sample are used and no box
// appears.
TEST_F(TDataFileChoiceTest, NewFileTakesTheTypedDetailsOrTheWizardsOnes) {
  Pick = P("new.dat");
  EXPECT_EQ(ChooseDataFile(Dialogs), kChoiceMade);
  ASSERT_FALSE(Shown.empty());
  EXPECT_EQ(Shown[0].Text, "New Datafile requires entry of sample properties");
  EXPECT_EQ(CurrentDataFileName(), Pick);
  EXPECT_TRUE(QMapTitlesPending());
  EXPECT_DOUBLE_EQ(CurrentSample().Mass, 0.25);
  std::string title;
  ASSERT_EQ(ReadDataFileHeader(Pick, true, title), 0);
  EXPECT_EQ(title, "Typed title");
  EXPECT_EQ(CurrentSample().sMaterial, "Typed material");

  Shown.clear();
  Dialogs.FromWizard = true;
  Dialogs.WizardTitle = "Wizard title";
  Dialogs.WizardSample.sShape = "cube";
  Pick = P("wiz.dat");
  EXPECT_EQ(ChooseDataFile(Dialogs), kChoiceMade);
  EXPECT_TRUE(Shown.empty());
  ASSERT_EQ(ReadDataFileHeader(Pick, true, title), 0);
  EXPECT_EQ(title, "Wizard title");
  EXPECT_EQ(CurrentSample().sShape, "cube");
}

TEST_F(TDataFileChoiceTest, CancellingOrFailingANewFileCreatesNothing) {
  SetCurrentDataFileName(P("earlier.dat"));
  Pick = P("n1.dat");
  // First call: the notice box is answered Cancel. Second call: the box gets OK, but the details
  // dialog returns false. Neither call creates the file or changes the current name.
  Answers = {ui::kResultCancel};
  EXPECT_EQ(ChooseDataFile(Dialogs), kChoiceCancelled);
  DetailsOk = false;
  EXPECT_EQ(ChooseDataFile(Dialogs), kChoiceCancelled);
  EXPECT_FALSE(fs::exists(Pick));
  EXPECT_EQ(CurrentDataFileName(), P("earlier.dat"));

  // "plain" is a regular file, so "plain/n2.dat" cannot be created. Shown then holds the notice
  // and the error box, and the current name is cleared.
  WriteWholeFile(Dir / "plain", "x");
  DetailsOk = true;
  Shown.clear();
  Pick = P("plain/n2.dat");
  EXPECT_EQ(ChooseDataFile(Dialogs), kChoiceFailed);
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_EQ(Shown[1].Text, "Unable to create datafile, I/O error 3");
  EXPECT_EQ(Shown[1].Kind, 1);  // Error
  EXPECT_EQ(CurrentDataFileName(), "");
}

TEST_F(TDataFileChoiceTest, RunningMeasurementAsksFirst) {
  MeasurementThreadBusy = true;
  ASSERT_EQ(CreateDataFile(P("m.dat"), "t", {}), 0);
  Pick = P("m.dat");
  // Answering No to the running-measurement question cancels before the file dialog opens; the
  // second call gets the default Yes and goes on.
  Answers = {ui::kResultNo};
  EXPECT_EQ(ChooseDataFile(Dialogs), kChoiceCancelled);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(
      Shown[0].Text,
      "A measurement is running. Measurement data will be written to the new file. Do you want to change "
      "data file?");
  EXPECT_TRUE(PickedFolder.empty()) << "the file dialog must not open";
  EXPECT_EQ(ChooseDataFile(Dialogs), kChoiceMade);
  EXPECT_EQ(CurrentDataFileName(), P("m.dat"));
}

TEST_F(TDataFileChoiceTest, ReprocessingAcceptsOnlyOurFiles) {
  ASSERT_EQ(CreateDataFile(P("ok.dat"), "t", {}), 0);
  // Its byApp line differs from the fixture's AppHeaderLine, so AcceptReprocessFile refuses it
  // with one box.
  WriteWholeFile(Dir / "no.dat", "[Header]\r\nBYAPP,ELSE\r\n[Data]\r\n");
  EXPECT_TRUE(AcceptReprocessFile(P("ok.dat")));
  EXPECT_TRUE(Shown.empty());
  EXPECT_FALSE(AcceptReprocessFile(P("no.dat")));
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, "Datafile is not a valid ORVX II data file.");
}

}  // namespace
