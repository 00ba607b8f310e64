#include <filesystem>
#include <fstream>

#include "locate/center_scan.h"
#include "locate/locate_thread.h"
#include "locate/motor_positioning.h"
#include "locate_fixture.h"

namespace {

// Option ms: at the fixture's time scale a scan's fit alone takes seconds of option time, more under
// a sanitizer; the bound only keeps a hang from holding the run.
constexpr double kBound = 1e9;

class TLocateTest : public TLocateFixture {
 protected:
  void TearDown() override {
    // The join's bound is option time: at real speed, so that a fit in progress can end first.
    SetTimeScale(1.0);
    StopLocateThread();
    TLocateFixture::TearDown();
  }
  // The sample of the simulated module sits at MinPosition - (offset - CoilCenter) = 20 mm.
  static void PlaceSampleAt20() { CoilCal.SampleOffset = CoilCal.CoilCenter - 20.0; }
  static TLocateRequest Req(int32_t type, double location = 0, bool fromSequence = false, uint64_t step = 0) {
    TLocateRequest r;
    r.Type = type;
    r.Location = location;
    r.FromSequence = fromSequence;
    r.HoldoffStep = step;
    return r;
  }
  static TLocateResult Run(const TLocateRequest& r) {
    const uint64_t id = RequestLocate(r);
    EXPECT_NE(id, 0u);
    TLocateResult result;
    EXPECT_TRUE(WaitForLocate(id, kBound, result));
    return result;
  }
};

TEST_F(TLocateTest, MoveTimeoutFollowsTheVectorAndIsCapped) {
  EXPECT_EQ(MoveTimeoutMs(60, 2), 30000.0);
  EXPECT_EQ(MoveTimeoutMs(10, 0), 5000.0);  // touchdown velocity 7.5 mm/s
  EXPECT_EQ(MoveTimeoutMs(-10, -1), 5000.0);
}

TEST_F(TLocateTest, MotorOffRefusesEveryMove) {
  Motor()->SendSDO(101, 0);
  EXPECT_EQ(MoveMotorTo(0.05, 0, 30), 1);
  EXPECT_EQ(MoveSample(30), 1);
}

TEST_F(TLocateTest, MoveSampleStopsAtTheLimits) {
  EXPECT_EQ(MoveSample(80), 0);
  double p = 0;
  Motor()->ReadSDO(113, p);
  EXPECT_EQ(p, 65.0);
  EXPECT_EQ(MoveSample(-7), 0);
  Motor()->ReadSDO(113, p);
  EXPECT_EQ(p, 0.0);
}

TEST_F(TLocateTest, TouchdownNeedsTheSampleOffsetAndGivesTheCentreFromTheStop) {
  double c = 3;
  EXPECT_EQ(Touchdown(c), 1);
  EXPECT_EQ(c, 3);
  EXPECT_TRUE(IsUnset(TouchdownPosition.load()));
  PlaceSampleAt20();
  ASSERT_EQ(Touchdown(c), 0);
  EXPECT_EQ(TouchdownPosition.load(), 0.0);
  EXPECT_NEAR(c, 20.0, 1e-9);
  EXPECT_FALSE(LocateRow().empty());
}

TEST_F(TLocateTest, HomeAndCalibrateFindTheTravel) {
  double pos = 0;
  EXPECT_EQ(HomeMotor(pos), 0);
  EXPECT_EQ(MotorCal.MaxTravel, 65.0);
  EXPECT_EQ(CalibrateTravel(false), 0);
  MotorCal.MaxPosition = 9;  // a motor that cannot travel far
  EXPECT_EQ(CalibrateTravel(false), 2);
}

// A sequence step's request releases that step's hold; a window's request releases nothing.
TEST_F(TLocateTest, SpecifyThroughTheThreadAndTheHoldOfItsOwnStepOnly) {
  const uint64_t step = SetHoldoff(2.6);
  TLocateResult r = Run(Req(kLocateSpecify, 12.5));
  EXPECT_EQ(r.Result, 0);
  EXPECT_EQ(CenterPosition.load(), 12.5);
  EXPECT_EQ(CurrentHoldoffStep(), step) << "a window's locate holds nothing";
  r = Run(Req(kLocateSpecify, 7.25, true, step));
  EXPECT_EQ(r.Center, 7.25);
  EXPECT_EQ(CurrentHoldoffStep(), 0u);
  ui::ProcessMessages();
  EXPECT_TRUE(StatusShown("Locate operation complete"));
}

TEST_F(TLocateTest, LocateDuringAMeasurementIsRefusedAndItsHoldReleased) {
  const uint64_t step = SetHoldoff(2.6);
  ACRunState = 1;
  EXPECT_EQ(RequestLocate(Req(kLocateHome, 0, true, step)), 0u);
  EXPECT_EQ(CurrentHoldoffStep(), 0u);
  ACRunState = 0;
}

TEST_F(TLocateTest, TouchdownMoveAndHomeThroughTheThread) {
  PlaceSampleAt20();
  TLocateResult r = Run(Req(kLocateTouchdown));
  EXPECT_EQ(r.Result, 0);
  EXPECT_NEAR(r.Center, 20.0, 1e-9);
  EXPECT_EQ(r.Touchdown, 0.0);
  r = Run(Req(kLocateMove, 33));
  EXPECT_EQ(r.Result, 0);
  double p = 0;
  Motor()->ReadSDO(113, p);
  EXPECT_EQ(p, 33.0);
  EXPECT_EQ(Run(Req(kLocateHome)).Result, 0);
}

// Simulated AC and DC scans over the coil model find a sample placed at 20 mm, and write the scan file.
TEST_F(TLocateTest, SimulatedScansFindThePlacedCentre) {
  PlaceSampleAt20();
  for (const int32_t type : {kLocateDcScan, kLocateAcScan}) {
    CenterPosition = UnsetValue;
    const TLocateResult r = Run(Req(type));
    EXPECT_EQ(r.Result, 0) << type;
    EXPECT_NEAR(r.Center, 20.0, 0.05) << type;
    EXPECT_GE(r.Quality, gSettings.GoodChiSquare);
    ASSERT_FALSE(r.ScanFile.empty());
    std::ifstream f(r.ScanFile);
    std::string line;
    int rows = 0;
    while (std::getline(f, line)) ++rows;
    EXPECT_GT(rows, 40) << r.ScanFile;
  }
}

// Without a drive the AC scan sees nothing: the fit fails and the centre stays where it was.
TEST_F(TLocateTest, ScanWithoutSignalFailsAndKeepsTheCentre) {
  PlaceSampleAt20();
  ModCal.ScanAmplitude = 0;
  CenterPosition = 11;
  double c = 11, off = 0;
  TScanOutcome out;
  EXPECT_EQ(CenterScan(c, off, TScanRequest{2, true, 0, 0}, out), kScanFailed);
  EXPECT_EQ(c, 11);
  EXPECT_LE(out.Passes, kMaxScanPasses);
  EXPECT_EQ(CenterPosition.load(), 11);
}

TEST_F(TLocateTest, CancelledScanReportsCancel) {
  PlaceSampleAt20();
  const uint64_t id = RequestLocate(Req(kLocateDcScan));
  ASSERT_NE(id, 0u);
  LocateAbort = true;
  TLocateResult r;
  ASSERT_TRUE(WaitForLocate(id, kBound, r));
  // The abort may land before the scan clears it at its start; either way nothing hangs and a
  // cancelled scan never reports a centre it did not find.
  if (r.Result != 0) {
    EXPECT_TRUE(r.Result == kScanCancelled || r.Result == kScanFailed) << r.Result;
  }
}

}  // namespace
