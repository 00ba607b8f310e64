#include "measure/measure_fault_hooks.h"

#include "bus/bus_state.h"
#include "measure/run_requests.h"

void RegisterMeasurementFaultHooks() {
  if (!gBus.FaultHooks.IsMeasurementRunning)
    gBus.FaultHooks.IsMeasurementRunning = [] { return IsMeasurementRunning(); };
  if (!gBus.FaultHooks.StopMeasurements)
    gBus.FaultHooks.StopMeasurements = [](int32_t /*reason*/) {
      // Both runs end at their next check; each releases the sequence step it holds as it ends.
      ACStopRequest = true;
      DCStopRequest = true;
      SignalRunWakeEvent();
    };
}
