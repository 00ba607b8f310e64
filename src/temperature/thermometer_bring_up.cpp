/*
 * Installs the coil thermometer's start and stop functions into empty bring-up slots, leaving any
 * that are already set alone.
 */
#include "temperature/thermometer_bring_up.h"

#include "bus/bring_up.h"
#include "temperature/coil_thermometry.h"

void RegisterCoilThermometer() {
  if (!gBringUpSteps.StartCoilThermometer) gBringUpSteps.StartCoilThermometer = StartCoilThermometry;
  if (!gBringUpSteps.StopCoilThermometer) gBringUpSteps.StopCoilThermometer = StopCoilThermometry;
}
