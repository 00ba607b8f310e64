// The front end's Reprocess dialog offscreen, around the plug-in alone: an example data file with its
// coil file gives a new file and the counts; a refusal shows its reason and writes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "plugin.h"
#include "reprocess_dialog.h"

namespace fs = std::filesystem;

namespace {

// Each test loads the plug-in library from the build folder and copies the example data file into
// a folder of its own, so the reprocessed file is written there; an assertion in SetUp ends the
// test when loading fails.
class TReprocessDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Plugin.Load((fs::path(ORVX_LIB_DIR) / "liborvx.so").string(), &error)) << error;
    Dir = fs::temp_directory_path() / ("orvx-reprocess-dialog-" + std::to_string(std::random_device{}()));
    fs::create_directories(Dir);
    fs::copy_file(fs::path(ORVX_SOURCE_DIR) / "examples" / "data" / "mh_loop.dat", Dir / "mh_loop.dat");
    Coil = (fs::path(ORVX_SOURCE_DIR) / "examples" / "calibration" / "ORVXCOIL-C1024.CFG").string();
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps cleanup from throwing when the folder cannot be removed.
    fs::remove_all(Dir, ec);
  }
  // Only file names are collected, so a before-and-after comparison shows whether a run added or
  // removed a file.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir)) names.insert(e.path().filename().string());
    return names;
  }
  TPlugin Plugin;
  fs::path Dir;
  std::string Coil;
};

TEST_F(TReprocessDialogTest, ReprocessesAnExampleDataFileAndShowsTheCounts) {
  TReprocessDialog d(Plugin);
  d.DataFile->setText(QString::fromStdString((Dir / "mh_loop.dat").string()));
  d.CoilFile->setText(QString::fromStdString(Coil));
  ASSERT_TRUE(d.Run()) << d.Result->text().toStdString();
  const std::string shown = d.Result->text().toStdString();
  // The new file gets the data file's stem with "_reprocessed_00001" and lies beside the data
  // file.
  const std::string written = (Dir / "mh_loop_reprocessed_00001.dat").string();
  EXPECT_NE(shown.find(" rows recomputed, "), std::string::npos) << shown;
  // The result text must end with the path that was written.
  EXPECT_EQ(shown.substr(shown.size() - written.size()), written);
  EXPECT_TRUE(fs::exists(written));
}

TEST_F(TReprocessDialogTest, ARefusalShowsItsReasonAndWritesNothing) {
  TReprocessDialog d(Plugin);
  const std::set<std::string> before = Files();
  // The first refusal comes from the plug-in; the second, with an empty coil field, comes from the
  // dialog before anything is run.
  d.DataFile->setText(QString::fromStdString(Coil));  // a coil file is no data file
  d.CoilFile->setText(QString::fromStdString(Coil));
  EXPECT_FALSE(d.Run());
  EXPECT_EQ(d.Result->text().toStdString(), "Datafile is not a valid ORVX II data file.");
  d.DataFile->setText(QString::fromStdString((Dir / "mh_loop.dat").string()));
  d.CoilFile->clear();
  EXPECT_FALSE(d.Run());
  EXPECT_EQ(d.Result->text().toStdString(), "Choose a data file and a coil file first.");
  EXPECT_EQ(Files(), before);
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is set only when the caller has chosen none, so the dialog can be built
  // without a display; the QApplication must exist before any test makes a widget.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
