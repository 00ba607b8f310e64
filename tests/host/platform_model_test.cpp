// The bench host's platform model with a clock the test moves.
#include "platform_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform_constants.h"

using namespace platform;

namespace {

// Each test gets a fresh model that reads the member Clock as its time, so a test moves time by
// assigning to Clock before each query. No reading depends on real time passing.
class TPlatformModelTest : public ::testing::Test {
 protected:
  double Clock = 0;
  // The refusal test below puts this model's limit at 30000 Oe: 30000.5 is refused and -30000 is
  // accepted.
  TPlatformModel Model{[this] { return Clock; }, 30000.0};

  // Moves the clock to t, reads the field and returns its status. The field value is written out
  // only when a pointer is given.
  int32_t FieldStatusAt(double t, double* field = nullptr) {
    Clock = t;
    double f = 0;
    int32_t s = 0;
    Model.GetField(f, s);
    if (field) *field = f;
    return s;
  }
  int32_t TempStatusAt(double t, double* kelvin = nullptr) {
    Clock = t;
    double k = 0;
    int32_t s = 0;
    Model.GetTemperature(k, s);
    if (kelvin) *kelvin = k;
    return s;
  }
};

struct TFieldCase {
  const char* Name;
  int32_t Approach;
  int32_t Mode;
  // (time, status) samples after "set 1000 Oe at 10 Oe/s" from a persistent magnet at 0 at time 0:
  // the switch warms for 10 s, the ramp takes 100 s.
  std::vector<std::pair<double, int32_t>> Samples;
};

TEST_F(TPlatformModelTest, FieldChangeGoesThroughItsStatusesToTheSetPoint) {
  const TFieldCase cases[] = {
      {"linear driven",
       kApproachLinear,
       kModeDriven,
       {{5, kFieldSwitchWarming}, {60, kFieldCharging}, {111, kFieldDrivenStable}}},
      {"linear persistent",
       kApproachLinear,
       kModePersistent,
       {{5, kFieldSwitchWarming},
        {60, kFieldCharging},
        {115, kFieldSwitchCooling},
        {121, kFieldPersistentStable}}},
      {"no overshoot",
       kApproachNoOvershoot,
       kModeDriven,
       {{60, kFieldCharging}, {112, kFieldIterating}, {116, kFieldDrivenStable}}},
      {"oscillate",
       kApproachOscillate,
       kModeDriven,
       {{60, kFieldCharging}, {115, kFieldOscillating}, {121, kFieldDrivenStable}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A model per case, with Clock reset to 0, so every case starts from the same persistent
    // magnet at 0 Oe rather than from where the last case left it.
    TPlatformModel model([this] { return Clock; }, 30000.0);
    Clock = 0;
    ASSERT_EQ(model.SetField(1000, 10, c.Approach, c.Mode), 0);
    for (const auto& [t, status] : c.Samples) {
      Clock = t;
      double f = 0;
      int32_t s = 0;
      model.GetField(f, s);
      EXPECT_EQ(s, status) << "at " << t << " s";
    }
    double f = 0;
    int32_t s = 0;
    // By 1000 s every approach has long finished its extra stages, so all four must land exactly
    // on the 1000 Oe set point.
    Clock = 1000;
    model.GetField(f, s);
    EXPECT_DOUBLE_EQ(f, 1000);
  }
}

TEST_F(TPlatformModelTest, FieldRampsLinearlyAndThroughZero) {
  ASSERT_EQ(Model.SetField(1000, 100, kApproachLinear, kModeDriven), 0);
  double f = 0;
  EXPECT_EQ(FieldStatusAt(15, &f), kFieldCharging);  // 10 s warming, then 5 s at 100 Oe/s
  EXPECT_NEAR(f, 500, 1e-6);
  EXPECT_EQ(FieldStatusAt(100, &f), kFieldDrivenStable);

  // A driven magnet moves at once; through zero it discharges first, then charges the other way.
  ASSERT_EQ(Model.SetField(-1000, 100, kApproachLinear, kModeDriven), 0);
  // From 1000 Oe at time 100 with no warm-up, 5 s at 100 Oe/s takes it to 500 Oe, still
  // discharging. It crosses zero at 110, and 5 s later it has charged to -500 Oe. It reaches -1000
  // at 120, so it is stable by 121.
  EXPECT_EQ(FieldStatusAt(105, &f), kFieldDischarging);
  EXPECT_NEAR(f, 500, 1e-6);
  EXPECT_EQ(FieldStatusAt(115, &f), kFieldCharging);
  EXPECT_NEAR(f, -500, 1e-6);
  EXPECT_EQ(FieldStatusAt(121, &f), kFieldDrivenStable);
  EXPECT_DOUBLE_EQ(f, -1000);
}

TEST_F(TPlatformModelTest, FieldOutsideTheMagnetsLimitsIsRefusedAndChangesNothing) {
  struct TCase {
    double Field, Rate;
    int32_t Approach, Mode;
    const char* Why;
  } cases[] = {
      {30000.5, 10, 0, 1, "limit"}, {-31000, 10, 0, 1, "limit"}, {100, kFieldRateMax * 2, 0, 1, "rate"},
      {100, 0.5, 0, 1, "rate"},     {100, 10, 3, 1, "approach"}, {100, 10, 0, 2, "mode"},
      {NAN, 10, 0, 1, "number"},
  };
  // Every case must be refused and name its reason in why.
  for (const auto& c : cases) {
    std::string why;
    EXPECT_NE(Model.SetField(c.Field, c.Rate, c.Approach, c.Mode, &why), 0) << c.Field;
    EXPECT_NE(why.find(c.Why), std::string::npos) << why;
  }
  // A read at 500 s still shows a persistent magnet at 0 Oe, so none of the refused calls changed
  // any state.
  double f = 1;
  EXPECT_EQ(FieldStatusAt(500, &f), kFieldPersistentStable);
  EXPECT_EQ(f, 0);
  // The limit itself is accepted, and a rate of 0 asks for the default rate.
  EXPECT_EQ(Model.SetField(-30000, 0, kApproachLinear, kModeDriven), 0);
  // The expected time is warm-up plus 30000 Oe at kFieldRateDefault. This shows a rate of 0
  // resolves to the default rate rather than to an endless ramp.
  EXPECT_DOUBLE_EQ(Model.FieldChangeSeconds(0, true, -30000, 0, kApproachLinear, kModeDriven),
                   kSwitchWarmSeconds + 30000 / kFieldRateDefault);
}

TEST_F(TPlatformModelTest, TemperatureTracksThenSettlesByItsApproach) {
  struct TCase {
    int32_t Approach;
    int32_t Settling;
  } cases[] = {{kTempApproachFastSettle, kTempChasing}, {kTempApproachNoOvershoot, kTempNear}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Approach);
    Clock = 0;
    TPlatformModel model([this] { return Clock; }, 30000.0);
    ASSERT_EQ(model.SetTemperature(290, 10, c.Approach), 0);  // 10 K at 10 K/min: 60 s
    double k = 0;
    int32_t s = 0;
    Clock = 30;
    model.GetTemperature(k, s);
    EXPECT_EQ(s, kTempTracking);
    // At 10 K/min, 30 s covers 5 K, so reaching 295 K on the way to 290 K means the model starts
    // at 300 K.
    EXPECT_NEAR(k, 295, 1e-6);
    Clock = 61;
    model.GetTemperature(k, s);
    // Just after the 60 s ramp, the approach picks the settling status: fast settle reports
    // chasing and no overshoot reports near. Both are stable by 200 s.
    EXPECT_EQ(s, c.Settling);
    Clock = 200;
    model.GetTemperature(k, s);
    EXPECT_EQ(s, kTempStable);
    EXPECT_DOUBLE_EQ(k, 290);
  }
}

TEST_F(TPlatformModelTest, TemperatureLimitsAreTheControllersAndCanBeChanged) {
  EXPECT_NE(Model.SetTemperature(kTempMax + 1, 10, 0), 0);
  EXPECT_NE(Model.SetTemperature(kTempMin - 0.1, 10, 0), 0);
  EXPECT_NE(Model.SetTemperature(300, kTempRateMax + 1, 0), 0);
  const double wider[3] = {1.7, 402, 1};
  // Limit set 1 widens the range to 1.7–402 K, so 401 K, refused before at kTempMax + 1, is now
  // accepted. The rate limits read back unchanged.
  ASSERT_EQ(Model.SetTempLimitSet(1, wider), 0);
  EXPECT_EQ(Model.SetTemperature(401, 10, 0), 0);
  double l1 = 0, l2 = 0, l3 = 0, l4 = 0;
  Model.GetTempLimits(l1, l2, l3, l4);
  EXPECT_EQ(l1, 1.7);
  EXPECT_EQ(l2, 402);
  EXPECT_EQ(l3, kTempRateMin);
  EXPECT_EQ(l4, kTempRateMax);
  const double upsideDown[3] = {10, 5, 1};
  // A set whose lower bound exceeds its upper bound is refused, and set index 3 is refused even
  // with valid bounds.
  EXPECT_NE(Model.SetTempLimitSet(2, upsideDown), 0);
  EXPECT_NE(Model.SetTempLimitSet(3, wider), 0);
}

TEST_F(TPlatformModelTest, ChamberCommandsPassThroughTheirTransitionToTheirState) {
  struct TCase {
    int32_t Command;
    int32_t During;  // state while the command runs (the final state for instant commands)
    int32_t After;
  } cases[] = {
      {kChamberHighVacuum, kChamberPreHiVac, kChamberHiVac},
      {kChamberVent, kChamberVenting, kChamberVentedSealed},
      {kChamberPurgeSeal, kChamberPurging, kChamberPurgedSealed},
      {kChamberExtendedPurgeSeal, kChamberPurging, kChamberPurgedSealed},
      {kChamberPumpContinuous, kChamberPumping, kChamberPumping},
      {kChamberVentContinuous, kChamberFlooding, kChamberFlooding},
      {kChamberSeal, kChamberSealed, kChamberSealed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Command);
    // Each case starts 1000 s after the last, so the earlier command has finished. The state 1 s
    // in shows the transition, and 500 s later shows the end state. Instant commands report the
    // same state both times.
    Clock += 1000;
    ASSERT_EQ(Model.SetChamber(c.Command), 0);
    Clock += 1;
    EXPECT_EQ(Model.GetChamber(), c.During);
    Clock += 500;
    EXPECT_EQ(Model.GetChamber(), c.After);
  }
  Clock += 1000;
  ASSERT_EQ(Model.SetChamber(kChamberHighVacuum), 0);
  Clock += 1000;
  EXPECT_LT(Model.Pressure(), 0.001);
  std::string why;
  // The unknown command 42 is refused, named in why, and leaves the chamber at high vacuum.
  EXPECT_NE(Model.SetChamber(42, &why), 0);
  EXPECT_NE(why.find("42"), std::string::npos);
  EXPECT_EQ(Model.GetChamber(), kChamberHiVac);
}

TEST_F(TPlatformModelTest, HoldoffAndStopBelongToTheRunningSequence) {
  // A stop asked for while no sequence runs is dropped, not kept for the next sequence.
  Model.RequestStop();
  EXPECT_FALSE(Model.StopRequested()) << "no sequence runs";
  Model.SetSequenceRunning(true);
  // A one-minute hold ends 60 s after it is set: it is still on at 59 s and off at 61 s.
  Model.SetHold(true, 1);  // one minute at most
  Clock = 59;
  EXPECT_TRUE(Model.Holding());
  Clock = 61;
  EXPECT_FALSE(Model.Holding());
  Model.SetHold(true);  // until released
  Clock = 1e6;
  EXPECT_TRUE(Model.Holding());
  Model.SetHold(false);
  EXPECT_FALSE(Model.Holding());
  Model.SetHold(true);
  Model.RequestStop();
  EXPECT_TRUE(Model.StopRequested());
  // Ending the sequence clears both the open-ended hold and the pending stop.
  Model.SetSequenceRunning(false);
  EXPECT_FALSE(Model.Holding());
  EXPECT_FALSE(Model.StopRequested());
}

}  // namespace
