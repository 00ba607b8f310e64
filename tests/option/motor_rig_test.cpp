// The motor's bring-up and locate operations over the real CAN library with its module rig.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "bus/motor.h"
#include "bus/motor_table.h"
#include "config/coil_config.h"
#include "config/motor_config.h"
#include "locate/locate_thread.h"
#include "option/rig_option_fixture.h"

namespace {

class TMotorOnRig : public TOptionOnRig {
 protected:
  bool BringUp() { return InstallOnRig("virtual:bring-up-rig"); }

  // Runs a request through the locate thread as the advanced locate window does; bounded in real time.
  bool Locate(const TLocateRequest& request, TLocateResult& result) {
    const uint64_t id = RequestLocate(request);
    EXPECT_NE(id, 0u) << "request refused";
    if (id == 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (std::chrono::steady_clock::now() < end) {
      if (WaitForLocate(id, 1000, result)) return true;
    }
    return false;
  }
};

// The rig's motor rests on its bottom stop at power-on and its top stop is 72 mm higher: the bring-up
// takes the bottom as the origin, calibrates the whole travel and homes; a touchdown through the
// locate thread then finds the bottom stop and puts the centre at the sample's known height, and the
// sample moves and homes.
TEST_F(TMotorOnRig, BringUpCalibratesTheTravelAndTheLocateThreadTouchesDown) {
  ASSERT_TRUE(BringUp());
  EXPECT_TRUE(StatusShown("Checking motor limits and homing motor, please wait..."));
  for (const auto& r : StatusHistory()) {
    EXPECT_EQ(r.Text.find("Motor travel is less then"), std::string::npos) << r.Text;
    EXPECT_EQ(r.Text.find("Cannot initialize motor"), std::string::npos) << r.Text;
    EXPECT_EQ(r.Text.find("Unable to initialize Motor module"), std::string::npos) << r.Text;
  }
  EXPECT_TRUE(StatusShown("ORVX II Ready"));
  EXPECT_NEAR(MotorCal.MinPosition, 0.0, 0.05);
  EXPECT_NEAR(MotorCal.MaxTravel, 72.0, 0.1);

  CoilCal.SampleOffset = 10.0;
  TLocateRequest touchdown;
  touchdown.Type = kLocateTouchdown;
  TLocateResult result;
  ASSERT_TRUE(Locate(touchdown, result));
  EXPECT_EQ(result.Result, 0);
  EXPECT_NEAR(result.Touchdown, MotorCal.MinPosition, 0.05);
  EXPECT_NEAR(result.Center, result.Touchdown - (10.0 - CoilCal.CoilCenter), 1e-9);
  EXPECT_EQ(CenterPosition.load(), result.Center);

  TLocateRequest move;
  move.Type = kLocateMove;
  move.Location = 30;
  ASSERT_TRUE(Locate(move, result));
  EXPECT_EQ(result.Result, 0);
  ASSERT_NE(Motor(), nullptr);
  double z = 0;
  ASSERT_EQ(Motor()->ReadSDO(motor_param::kActualPosition, z), 0);
  EXPECT_NEAR(z, 30.0, 0.1);

  TLocateRequest home;
  home.Type = kLocateHome;
  ASSERT_TRUE(Locate(home, result));
  EXPECT_EQ(result.Result, 0);
  EXPECT_NEAR(MotorCal.MaxTravel, 72.0, 0.1);
}

// AC and DC centring scans over real frames find the sample the rig holds at a known height.
TEST_F(TMotorOnRig, CentringScansFindTheSampleWhereTheRigHoldsIt) {
  ASSERT_TRUE(BringUp());
  ASSERT_NEAR(MotorCal.MinPosition, 0.0, 0.05);
  for (const int32_t type : {kLocateAcScan, kLocateDcScan}) {
    SCOPED_TRACE(type == kLocateAcScan ? "AC" : "DC");
    TLocateRequest scan;
    scan.Type = type;
    TLocateResult result;
    ASSERT_TRUE(Locate(scan, result));
    EXPECT_EQ(result.Result, 0);
    EXPECT_NEAR(result.Center, MotorCal.MinPosition + kSampleAt, 0.05);
    EXPECT_GT(result.Quality, 0.99);
    EXPECT_FALSE(result.ScanFile.empty());
  }
}

}  // namespace
