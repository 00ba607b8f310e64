/*
 * Wires the measurement module into bus bring-up. Registration fills the empty factory and step
 * slots; the bring-up then calls the init and finalise steps on whatever module the bus holds.
 */
#include "lockin/orvx_bring_up.h"

#include <memory>

#include "bus/bring_up.h"
#include "bus/bus_state.h"
#include "config/coil_config.h"
#include "config/module_config.h"
#include "files/status.h"
#include "lockin/coil_model.h"
#include "lockin/orvx_module.h"
#include "option/option_globals.h"

void RegisterOrvxModuleClass() {
  if (!gBus.Factories.Orvx) gBus.Factories.Orvx = [] { return std::make_unique<TORVXModule>(); };
  if (!gBringUpSteps.InitializeOrvx) gBringUpSteps.InitializeOrvx = InitializeOrvxModule;
  if (!gBringUpSteps.FinalizeOrvx) gBringUpSteps.FinalizeOrvx = FinalizeOrvxModule;
  // Unlike the slots above, the scan table builder is set again on every call.
  SetScanTableBuilder(LoadIdealWaveforms);
}

int32_t InitializeOrvxModule(TModuleInfo& info) {
  TORVXModule* m = OrvxModule();
  if (m == nullptr) {
    ShowStatus(2, "The " + gOption.ProductName + " measurement module is not available in this version");
    // Without a module, 1 is answered and `info` is left unchanged.
    return 1;
  }
  const int32_t r = m->Initialize();
  info.Name = m->DeviceName;
  info.HwVersion = m->HardwareVersion;
  info.SwVersion = m->SoftwareVersion;
  // The serial comes from the in-use record, not from the module.
  info.Serial = gInUse.InUseORVX;
  return r;
}

bool FinalizeOrvxModule(bool isReset) {
  TORVXModule* m = OrvxModule();
  // With no module there is no recorder thread to stop, so finalisation counts as done.
  return m == nullptr || m->Finalize(isReset);
}
