/*
 * Plugs the motor into the bus bring-up. RegisterMotorClass fills only empty factory, step and
 * fault-hook slots; the bring-up then calls InitializeMotorModule, CheckMotorTravelAndHome and, at
 * the end, FinalizeMotorModule, which stops the locate thread before the motor is lowered and
 * switched off.
 */
#include "locate/motor_bring_up.h"

#include <memory>

#include "bus/bring_up.h"
#include "bus/bus_state.h"
#include "bus/motion_owner.h"
#include "bus/motor.h"
#include "config/module_config.h"
#include "files/status.h"
#include "locate/locate_thread.h"
#include "locate/motor_positioning.h"
#include "measure/run_requests.h"

void RegisterMotorClass() {
  if (!gBus.Factories.Motor) gBus.Factories.Motor = [] { return std::make_unique<TMotor>(); };
  if (!gBringUpSteps.InitializeMotor) gBringUpSteps.InitializeMotor = InitializeMotorModule;
  if (!gBringUpSteps.CheckTravelAndHome) gBringUpSteps.CheckTravelAndHome = CheckMotorTravelAndHome;
  if (!gBringUpSteps.FinalizeMotor) gBringUpSteps.FinalizeMotor = FinalizeMotorModule;
  if (!gBus.FaultHooks.AbortRunningOperations)
    gBus.FaultHooks.AbortRunningOperations = [] {
      // A bus fault raises both flags, so motor routines and the locate thread stop at their next
      // LocateAborted check.
      MotorAbort = true;
      LocateAbort = true;
    };
  if (!gBus.FaultHooks.ShutdownMotor) gBus.FaultHooks.ShutdownMotor = [] { ShutdownMotor(); };
}

int32_t InitializeMotorModule(TModuleInfo& info) {
  TMotor* m = Motor();
  if (m == nullptr) return 1;
  const int32_t r = m->Initialize(gBus.MotorNode.load());
  info.Name = m->DeviceName;
  info.HwVersion = m->HardwareVersion;
  info.SwVersion = m->SoftwareVersion;
  info.Serial = gInUse.InUseMOTOR;
  return r;
}

int32_t CheckMotorTravelAndHome() {
  // The lease holds the motion for the whole check and home; when it is refused, the status is
  // shown and 0 returned, so the bring-up goes on.
  const TMotionLease lease(TMotionTask::kBringUp);
  if (!lease.Held()) {
    ShowStatus(1, MotionRefusal(TMotionTask::kBringUp));
    return 0;
  }
  // Clears an older cancel so that only one raised during this check ends it.
  LocateAbort = false;
  const int32_t travel = CalibrateTravel(false);
  // A removal that cancelled the check does not home either.
  if (travel == kTravelCancelled) return 0;
  double position = 0;
  HomeMotor(position);
  return travel;
}

bool FinalizeMotorModule(bool isReset) {
  // Nothing may drive the motor while it is lowered and switched off.
  const bool ended = isReset || StopLocateThread();
  ShutdownMotor();
  if (TMotor* m = Motor()) m->Finalize(isReset);
  return ended;
}
