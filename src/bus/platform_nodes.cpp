/*
 * Registers the factories and bring-up steps for the two platform nodes and provides those steps.
 * Each step looks up its module and returns a status; the finalize step does nothing when there is
 * no module.
 */
#include "bus/platform_nodes.h"

#include <memory>

#include "bus/bring_up.h"
#include "bus/bus_state.h"
#include "bus/calvon.h"
#include "bus/can_link.h"
#include "bus/tcm.h"

// Each slot is filled only when empty, so repeated calls change nothing.
void RegisterPlatformNodeClasses() {
  if (!gBus.Factories.Calvon) gBus.Factories.Calvon = [] { return std::make_unique<TCalvon>(); };
  if (!gBus.Factories.Tcm) gBus.Factories.Tcm = [] { return std::make_unique<TTCM>(); };
  if (!gBringUpSteps.InitializeCalvon) gBringUpSteps.InitializeCalvon = InitializeCalvonController;
  if (!gBringUpSteps.InitializeTcm) gBringUpSteps.InitializeTcm = InitializeTemperatureModule;
  if (!gBringUpSteps.FinalizeTcm) gBringUpSteps.FinalizeTcm = FinalizeTemperatureModule;
}

int32_t InitializeCalvonController() {
  TCalvon* c = CalvonController();
  if (c == nullptr) {
    TCAN::ErrorStatus(2, "Unable to initialize Calvon Controller (NotInitialized)");
    // No controller object: reports the error and returns 6 without touching the bus.
    return 6;
  }
  return c->Initialize(gBus.CalvonNode.load());
}

int32_t InitializeTemperatureModule() {
  TTCM* t = TemperatureModule();
  // A missing module gives 1.
  return t != nullptr ? t->Initialize(TBusGlobals::TcmNode) : 1;
}

void FinalizeTemperatureModule(bool isReset) {
  if (TTCM* t = TemperatureModule()) t->Finalize(isReset);
}
