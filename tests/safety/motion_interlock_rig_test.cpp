// On the module rig: while a touchdown or the sample wizard's centring scan has the sample, a DC step
// is refused at once with who has the motion, its hold is let go once, and no DC run starts beside the
// work that has the motor.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "bus/motion_owner.h"
#include "config/coil_config.h"
#include "config/motor_config.h"
#include "locate/locate_thread.h"
#include "locate/motor_positioning.h"
#include "measure/run_requests.h"
#include "option/rig_option_fixture.h"
#include "platform/ui_loop.h"
#include "ui/install_wizard.h"
#include "ui/install_wizard_hardware.h"

namespace {

constexpr const char* kDCStep = "0 1 0 2 40 1 2 1 1 \"A/C,0,0,0,0\"";

class TMotionInterlockOnRig : public TOptionOnRig {
 protected:
  bool BringUp() { return InstallOnRig("virtual:interlock-rig") && IsReady() && CentreSample(); }

  // Runs the DC step as the host does inside a running sequence; returns how often the step let go
  // of the sequence.
  size_t RunDCStep() {
    const size_t released = Host.CountCalls("SetHoldoffState 0");
    int32_t v = 1;
    Option.RunSequenceMeasurement(Host.HMeasureOf("ORV2AD"), kDCStep, v);
    return Host.CountCalls("SetHoldoffState 0") - released;
  }
};

TEST_F(TMotionInterlockOnRig, ADCStepDuringATouchdownIsRefusedAndTheTouchdownEndsUndisturbed) {
  ASSERT_TRUE(BringUp());
  Host.MacroState = 1;
  Host.Chamber = 1;
  CoilCal.SampleOffset = 10.0;
  TLocateRequest touchdown;
  touchdown.Type = kLocateTouchdown;
  const uint64_t id = RequestLocate(touchdown);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(MotionHolder(), TMotionTask::kTouchdown);

  EXPECT_EQ(RunDCStep(), 1u) << Statuses();
  EXPECT_TRUE(StatusShown("Cannot start the DC measurement while a touchdown is running")) << Statuses();
  EXPECT_FALSE(DCStartRequest.load());

  // No DC run beside the touchdown, and the touchdown finds the bottom as if nothing had been asked.
  bool runSeen = false;
  TLocateResult result;
  ASSERT_TRUE(PumpUntil([&] {
    runSeen = runSeen || MeasureState.load() != 0 || IsMeasurementRunning();
    return WaitForLocate(id, 1, result);
  }));
  EXPECT_FALSE(runSeen);
  EXPECT_EQ(result.Result, 0) << Statuses();
  EXPECT_NEAR(result.Touchdown, MotorCal.MinPosition, 0.05);
  EXPECT_EQ(MotionHolder(), TMotionTask::kNone);
}

TEST_F(TMotionInterlockOnRig, ADCStepDuringTheWizardsScanIsRefused) {
  ASSERT_TRUE(BringUp());
  Host.MacroState = 1;
  Host.Chamber = 1;
  ResetWizardHardware();
  auto wizard = std::make_unique<TfrmInstallwizard>();
  wizard->ScanKind.Text = "DC sample scan";
  // The step arrives while the scan pumps the UI loop; what it found is kept for after the scan.
  size_t released = 0;
  bool holderWasScan = false, runRequested = false;
  int tries = 0;
  std::function<void()> stepDuringScan = [&] {
    // The low-field question pumps the loop before the scan begins: the step waits for the scan.
    if (MotionHolder() != TMotionTask::kWizardScan && ++tries < 100000) {
      ui::Post(stepDuringScan);
      return;
    }
    holderWasScan = MotionHolder() == TMotionTask::kWizardScan;
    released = RunDCStep();
    runRequested = DCStartRequest.load() || MeasureState.load() != 0;
  };
  ui::Post(stepDuringScan);
  // The rig's field is 0 Oe: the low-field question is answered OK, the offer of the result Cancel.
  Answers = {ui::kResultOK, ui::kResultCancel};
  wizard->ScanClick(false);
  EXPECT_TRUE(holderWasScan);
  EXPECT_EQ(released, 1u);
  EXPECT_FALSE(runRequested);
  EXPECT_TRUE(
      StatusShown("Cannot start the DC measurement while the sample wizard's centering scan is running"))
      << Statuses();
  EXPECT_EQ(MeasureState.load(), 0);
  EXPECT_EQ(MotionHolder(), TMotionTask::kNone);
  wizard.reset();
}

// A travel check cancelled once it has found the bottom stop and started back up leaves the motor
// calibration as it was, as does one cancelled on its way down.
TEST_F(TMotionInterlockOnRig, ATravelCheckCancelledHalfWayLeavesTheCalibrationAsItWas) {
  ASSERT_TRUE(BringUp());
  const TMotorCalibration found = MotorCal;
  // Values the check would never find, so any change shows.
  MotorCal.MinPosition = 3.25;
  MotorCal.MaxTravel = 61.5;
  const TMotorCalibration before = MotorCal;
  int pumps = 0;
  const std::function<bool()> moments[] = {
      [&pumps] { return ++pumps >= 3; },                                 // on the way down
      [&before] { return MotorCal.MinPosition != before.MinPosition; },  // the bottom is found
  };
  for (const auto& when : moments) {
    MotorCal = before;
    LocateAbort = false;
    pumps = 0;
    bool raised = false;
    std::function<void()> cancelWhen = [&] {
      if (when()) {
        raised = true;
        LocateAbort = true;
      } else {
        ui::Post(cancelWhen);
      }
    };
    ui::Post(cancelWhen);
    EXPECT_EQ(CalibrateTravel(false), kTravelCancelled) << pumps;
    EXPECT_TRUE(raised);
    EXPECT_EQ(MotorCal.MinPosition, before.MinPosition) << pumps;
    EXPECT_EQ(MotorCal.MaxTravel, before.MaxTravel) << pumps;
    ui::DropPending();
  }
  LocateAbort = false;
  MotorCal = found;
}

}  // namespace
