/*
 * Loads the example coil, module, motor and data map files kept under the source tree's
 * examples/calibration folder, as an installation would. It checks that no status warning or
 * message box results, and that the values those files hold reach the calibration records. The
 * fixture points the calibration folder at that tree and sets the coil and motor serials that the
 * example file names carry. The module and motor memories come from the shared fixture helpers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "calibration_fixture.h"
#include "config/table_2d.h"

namespace {

using ::testing::IsEmpty;

// The shipped example files load as a real installation would, without a single complaint.
class TCalibrationExamplesTest : public TCalibrationFixture {
 protected:
  void SetUp() override {
    TCalibrationFixture::SetUp();
    // This must follow the base SetUp, which points the folder at an empty per-test directory; the
    // example files are then read in place from the source tree.
    gPaths.CalibrationFolder = std::filesystem::path(ORVX_SOURCE_DIR) / "examples/calibration/";
    gSettings.CoilSerial = "C1024";
    gSettings.MotorSerial = "MT0815";
  }
};

TEST_F(TCalibrationExamplesTest, LoadWithoutWarnings) {
  EXPECT_FALSE(LoadOrvxCalibration(OrvxMemory()));
  EXPECT_EQ(LoadCoilConfiguration(CoilFileName(gSettings.CoilSerial)), 0);
  EXPECT_FALSE(LoadMotorConfiguration(MotorMemory()));
  {
    std::lock_guard<std::mutex> guard(DataMapLock());
    // Slots of DataMaps are shared, so they are set under DataMapLock. Mask 0xF enables channels 1
    // to 4, the same channels the node check at the end walks.
    DataMaps[0].FileName = (gPaths.CalibrationFolder / "demo.qmap").string();
    DataMaps[0].ChannelMask = 0xF;
  }
  EXPECT_EQ(LoadDataMapFile(0), 0);
  EXPECT_THAT(Warnings(), IsEmpty());
  EXPECT_THAT(BoxTexts(), IsEmpty());

  // What the files hold is what the rest of the option expects.
  EXPECT_EQ(CoilCal.SerialNumber, "C1024");
  EXPECT_EQ(CoilCal.CalCoilModeNormal, 0);
  EXPECT_NEAR(CoilCal.Tc1, 1.49765597228469e-6, 1e-18);
  EXPECT_NEAR(CoilCal.Tc2, -1.5031659164146e-6, 1e-18);
  EXPECT_EQ(CoilCal.Tc1Table.n, 4);
  EXPECT_EQ(CoilCal.AmplitudeCorrection.n, 4);
  EXPECT_EQ(CoilCal.trimBoverI, CoilCal.modBoverI);
  TTable2d mr;
  // MRCal holds table text that TTable2d parses; on failure LastError explains why.
  EXPECT_EQ(mr.LoadFromZNTACommand(CoilCal.MRCal), 0) << mr.LastError;
  EXPECT_EQ(mr.TCount(), 3);
  EXPECT_EQ(CoilCal.ThermCal.rfind("TABLE ", 0), 0u);
  EXPECT_EQ(MotorCal.MeasureAmplitude, 2);
  EXPECT_EQ(MotorCal.MaxAmplitude, 5);
  EXPECT_EQ(gCoilDefaults.MeasureFrequency, 40);
  EXPECT_EQ(gInUse.InUseMOTOR, "MT0815");
  std::lock_guard<std::mutex> guard(DataMapLock());
  for (int ch = 1; ch <= 4; ++ch) EXPECT_EQ(DataMaps[0].Channels[ch].Node, 22) << ch;
}

}  // namespace
