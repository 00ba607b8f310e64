/*
 * Tests SubmitDatafile at a sequence start when the current data file, set in SetUp, names a file
 * that no longer exists. If the operator answers OK, the default data file is created and made
 * current, and the call reports 0. If they cancel, the missing name stays current, nothing is
 * created, and the call reports 1, which stops the sequence.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "config/install_folders.h"
#include "files/current_datafile.h"
#include "locate/sample_position.h"
#include "option_fixture.h"

namespace {

// A sequence starts while the data file the operator chose earlier has gone.
class TSequenceStartDatafile : public TOptionFixture {
 protected:
  void SetUp() override {
    TOptionFixture::SetUp();
    UsePlatform("calvon");
    Install(1);
    ASSERT_TRUE(PumpUntilSettled());
    gOption.OnlineState = 0;
    CenterPosition = 10.0;
    Host.FieldStatus = 1;
    Missing = (Dir.Path() / "gone.dat").string();
    SetCurrentDataFileName(Missing);
  }
  void TearDown() override {
    ResetSamplePosition();
    // Clears the current name so that no later test inherits the missing file.
    SetCurrentDataFileName("");
    TOptionFixture::TearDown();
  }
  std::string Missing;
};

TEST_F(TSequenceStartDatafile, AcceptingTheDefaultMakesTheDefaultFileCurrent) {
  Answers = {ui::kResultOK};
  int32_t v = -1;
  Option.SubmitDatafile("", 0, v);
  EXPECT_EQ(v, 0);
  const std::string now = CurrentDataFileName();
  EXPECT_EQ(std::filesystem::path(now), gPaths.DefaultDataFileName);
  EXPECT_TRUE(std::filesystem::exists(now));
}

TEST_F(TSequenceStartDatafile, CancellingKeepsTheChosenNameAndStopsTheSequence) {
  Answers = {ui::kResultCancel};
  int32_t v = -1;
  Option.SubmitDatafile("", 0, v);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(CurrentDataFileName(), Missing);
  EXPECT_FALSE(std::filesystem::exists(gPaths.DefaultDataFileName));
}

}  // namespace
