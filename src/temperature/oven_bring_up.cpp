/*
 * Wires the oven into the bus bring-up and keeps the windows' hooks bound to the live oven object.
 * RegisterOvenClass installs three things, each only if not already set: the factory, which picks
 * the variant by platform kind, copies the bus's oven node and attaches the hooks; the search
 * step; and the shutdown step. gAccessOwner records which object the hooks capture, so a detach
 * from any other oven leaves them alone.
 */
#include "temperature/oven_bring_up.h"

#include <memory>

#include "bus/bring_up.h"
#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "config/module_config.h"
#include "config/oven_config.h"
#include "config/settings.h"
#include "files/status.h"
#include "option/option_globals.h"
#include "temperature/oven_access.h"
#include "temperature/oven_cn.h"
#include "temperature/oven_redirect.h"
#include "temperature/oven_znta.h"

namespace {

// The oven whose raw pointer the gOvenAccess lambdas hold; null once they are cleared.
const TOvenHWBase* gAccessOwner = nullptr;

// The identity is copied into info even when the search fails, so the caller still sees what was
// read; the serial and the Lumivo limits follow only a successful search.
int32_t CheckForOvenModule(TModuleInfo& info) {
  TOvenHWBase* oven = Oven();
  if (oven == nullptr) return 1;
  const int32_t r = oven->CheckForModule();
  info.Name = oven->DeviceName;
  info.HwVersion = oven->HardwareVersion;
  info.SwVersion = oven->SoftwareVersion;
  if (r != 0) return r;
  // A calibration the files cannot give only warns: the oven itself was found.
  LoadOvenConfiguration(OvenSromData ? *OvenSromData : std::vector<std::string>{});
  info.Serial = gInUse.InUseOVEN;
  if (oven->SetLumivoTempLimits(true) > 0) ShowStatus(1, "Warning, could not set Lumivo temperature limits.");
  return 0;
}

void ShutdownOvenModule() {
  TOvenHWBase* oven = Oven();
  if (oven == nullptr) return;
  if (oven->Active) oven->ShutDown();
  oven->Finalize(false);
  // Whatever Finalize skipped (simulated oven, closed bus), nothing outside may call the oven after
  // this: the controller's registration and the request handler go now.
  oven->UninitializeRedirection();
  SetOvenRedirectHandler(nullptr);
  if (gSettings.OvenType > 0) oven->SetLumivoTempLimits(false);
}

}  // namespace

void RegisterOvenClass() {
  if (!gBus.Factories.Oven)
    gBus.Factories.Oven = []() -> std::unique_ptr<TModule> {
      std::unique_ptr<TOvenHWBase> oven;
      const int32_t platform = gOption.PlatformKind.load();
      if (platform == kPlatformCalvon || platform == kPlatformGlacio)
        oven = std::make_unique<TCnOven>();
      else
        oven = std::make_unique<TZntaOven>();
      oven->nodeId = gBus.OvenNode.load();
      AttachOvenAccess(oven.get());
      return oven;
    };
  if (!gBringUpSteps.CheckForOven) gBringUpSteps.CheckForOven = CheckForOvenModule;
  if (!gBringUpSteps.ShutdownOven) gBringUpSteps.ShutdownOven = ShutdownOvenModule;
}

// dynamic_cast gives null when the bus's oven slot holds a module of another type.
TOvenHWBase* Oven() {
  if (!gBus.Can) return nullptr;
  return dynamic_cast<TOvenHWBase*>(gBus.Can->Oven.get());
}

void AttachOvenAccess(TOvenHWBase* oven) {
  gAccessOwner = oven;
  gOvenAccess.IsActive = [oven] { return oven->Active; };
  gOvenAccess.InDiagMode = [oven] { return oven->DiagMode; };
  gOvenAccess.IsSimulated = [oven] { return oven->IsSimulated(); };
  gOvenAccess.ShutDown = [oven] { return oven->ShutDown(); };
  gOvenAccess.Initialize = [oven](int32_t node) { return oven->Initialize(node); };
  gOvenAccess.CheckHeaterStick = [oven] { return oven->CheckHeaterStick(); };
  gOvenAccess.StartUp = [oven](bool set300) { return oven->StartUp(set300); };
  gOvenAccess.SelectOven = [oven](bool select) { oven->SelectOven(select); };
  gOvenAccess.HeaterRange = [oven](double& bottom, double& top) {
    bottom = oven->Stick.HeaterBottom;
    top = oven->Stick.HeaterTop;
  };
}

// Clears only for the object the hooks capture, so freeing a stale oven cannot wipe hooks bound to
// a newer one.
void DetachOvenAccess(const TOvenHWBase* oven) {
  if (gAccessOwner != oven) return;
  gAccessOwner = nullptr;
  gOvenAccess = TOvenAccess{};
}
