#pragma once
#include <cstdint>
#include <functional>

// What the windows (install wizard, main window) ask of the sample oven. The oven object fills these
// in when it is created and clears them when it is freed; an unset hook means "no oven": not active,
// not in diagnostic mode, nothing to shut down, and every request that needs the oven fails.
struct TOvenAccess {
  std::function<bool()> IsActive;    // the oven is started
  std::function<bool()> InDiagMode;  // heater test / diagnostic mode running
  std::function<bool()> IsSimulated;
  std::function<int32_t()> ShutDown;                   // 0 = success
  std::function<int32_t(int32_t canNode)> Initialize;  // 0 = success; node from "OVEN CAN"
  std::function<int32_t()> CheckHeaterStick;           // 0 working stick, 1 unplugged, 2 other failure
  std::function<int32_t(bool set300)> StartUp;         // 0 = success
  std::function<void(bool select)> SelectOven;         // main window's oven status label
  std::function<void(double& bottom, double& top)> HeaterRange;  // heater-stick span, mm
};
extern TOvenAccess gOvenAccess;

// The calls the windows make: each answers as "no oven" when its hook is unset.
bool OvenIsActive();
bool OvenInDiagMode();
int32_t OvenShutDown();
int32_t OvenInitialize(int32_t canNode);
int32_t OvenCheckHeaterStick();
int32_t OvenStartUp(bool set300);
void OvenSelect(bool select);
// False when there is no oven to give a range.
bool OvenHeaterRange(double& bottom, double& top);
