// A cancel ends the work it was raised for, wherever that work stands: before a queued request
// starts, between the routines of one request, during a scan's set-up or its sweep, half-way through
// a travel check. Cancelled work writes no scan file and leaves the motor calibration as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "bus/motor_table.h"
#include "locate/center_scan.h"
#include "locate/locate_fixture.h"
#include "locate/locate_thread.h"
#include "locate/motor_positioning.h"
#include "lockin/lockin_globals.h"

namespace {

class TLocateCancel : public TLocateFixture {
 protected:
  void SetUp() override {
    TLocateFixture::SetUp();
    // The simulated sample sits 20 mm above the bottom stop.
    CoilCal.SampleOffset = CoilCal.CoilCenter - 20.0;
  }
  void TearDown() override {
    SetTimeScale(1.0);
    StopLocateThread();
    TLocateFixture::TearDown();
  }

  // Raises the cancel from the UI loop once `when` holds, checked at every pump of the work's waits.
  static void CancelWhen(std::function<bool()> when) {
    ui::Post([when] {
      if (when())
        LocateAbort = true;
      else
        CancelWhen(when);
    });
  }

  static bool ScanFileWritten() {
    std::error_code ec;
    return std::filesystem::exists(gPaths.LogFilesFolder / "ScanDataAC.dat", ec) ||
           std::filesystem::exists(gPaths.LogFilesFolder / "ScanDataDC.dat", ec);
  }

  static double Position() {
    double p = 0;
    Motor()->ReadSDO(motor_param::kActualPosition, p);
    return p;
  }
};

TEST_F(TLocateCancel, ACancelledCentringScanReturnsTheCancelAndWritesNoScanFile) {
  struct TCase {
    const char* Moment;
    int32_t Type;
    std::function<void()> Arm;
  };
  int pumps = 0;
  const TCase cases[] = {
      // Raised after the scan was accepted, before it began.
      {"before the scan, AC", 2, [] { LocateAbort = true; }},
      {"before the scan, DC", 3, [] { LocateAbort = true; }},
      // Raised at the first wait of the set-up: the AC scan homes the motor next, which must not
      // forget the cancel.
      {"during the set-up, AC", 2, [&pumps] { CancelWhen([&pumps] { return ++pumps >= 1; }); }},
      {"during the set-up, DC", 3, [&pumps] { CancelWhen([&pumps] { return ++pumps >= 1; }); }},
      // Raised while the module's readings are being taken along the sweep.
      {"during the sweep, AC", 2, [] { CancelWhen([] { return ScanInProgress.load(); }); }},
      {"during the sweep, DC", 3, [] { CancelWhen([] { return ScanInProgress.load(); }); }},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    std::filesystem::remove_all(gPaths.LogFilesFolder, ec);
    LocateAbort = false;
    pumps = 0;
    CenterPosition = 11;
    ModCal.ScanAmplitude = 5;
    ModCal.ScanFrequency = 1000;
    c.Arm();
    double center = 11, offset = -1;
    TScanOutcome outcome;
    EXPECT_EQ(CenterScan(center, offset, TScanRequest{c.Type, true, 0, 0}, outcome), kScanCancelled)
        << c.Moment;
    EXPECT_EQ(outcome.Result, kScanCancelled) << c.Moment;
    EXPECT_TRUE(outcome.ScanFileName.empty()) << c.Moment;
    EXPECT_FALSE(ScanFileWritten()) << c.Moment;
    EXPECT_EQ(center, 11) << c.Moment;
    EXPECT_EQ(offset, -1) << c.Moment;
    ui::DropPending();
  }
  // The same scan, not cancelled, finds the sample and writes its file: the cases above were cut
  // short by the cancel, not by something else.
  LocateAbort = false;
  double center = 11, offset = 0;
  TScanOutcome outcome;
  EXPECT_EQ(CenterScan(center, offset, TScanRequest{3, true, 0, 0}, outcome), kScanOk);
  EXPECT_TRUE(ScanFileWritten());
}

TEST_F(TLocateCancel, ATravelCheckCancelledBeforeItStartsChangesNothing) {
  // Values the check itself would never find, so any change shows. (The simulated motor answers at
  // once; a cancel half-way through a check is tested on the module rig.)
  MotorCal.MinPosition = 3.25;
  MotorCal.MaxTravel = 61.5;
  const TMotorCalibration before = MotorCal;
  LocateAbort = true;
  EXPECT_EQ(CalibrateTravel(false), kTravelCancelled);
  EXPECT_EQ(MotorCal.MinPosition, before.MinPosition);
  EXPECT_EQ(MotorCal.MaxTravel, before.MaxTravel);
  // Not cancelled, the check does measure a travel of its own.
  LocateAbort = false;
  EXPECT_NE(CalibrateTravel(false), kTravelCancelled);
  EXPECT_NE(MotorCal.MaxTravel, before.MaxTravel);
}

TEST_F(TLocateCancel, AStopRaisedBeforeAQueuedRequestStartsEndsItWithoutAMove) {
  struct TCase {
    int32_t Type;
    int32_t Result;
  };
  const TCase cases[] = {
      {kLocateTouchdown, 1}, {kLocateHome, 1}, {kLocateMove, 1}, {kLocateDcScan, kScanCancelled}};
  for (const auto& c : cases) {
    ASSERT_EQ(MoveSample(30), 0);
    const double at = Position();
    CenterPosition = 11;
    // The request was accepted; the operator's stop comes before the locate thread gets to it.
    TLocateRequest req;
    req.Type = c.Type;
    req.Location = 50;
    LocateAbort = true;
    TLocateResult result;
    EXPECT_EQ(RunLocateRequest(req, result), c.Result) << c.Type;
    EXPECT_EQ(result.Result, c.Result) << c.Type;
    EXPECT_EQ(Position(), at) << c.Type;
    EXPECT_EQ(CenterPosition.load(), 11) << c.Type;
    LocateAbort = false;
  }
  // Through the locate thread: the stop follows the accepted request at once, before or after the
  // thread picks it up; either way the touchdown ends without a move and without a new centre.
  ASSERT_EQ(MoveSample(30), 0);
  const double at = Position();
  TLocateRequest touchdown;
  touchdown.Type = kLocateTouchdown;
  const uint64_t id = RequestLocate(touchdown);
  ASSERT_NE(id, 0u);
  LocateAbort = true;
  TLocateResult result;
  ASSERT_TRUE(WaitForLocate(id, 1e9, result));
  EXPECT_NE(result.Result, 0);
  EXPECT_EQ(Position(), at);
  EXPECT_EQ(CenterPosition.load(), 11);
}

}  // namespace
