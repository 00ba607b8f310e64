/*
 * Forwards each window request to its gOvenAccess hook, or gives a fixed "no oven" answer when the
 * hook is empty: false, 0 for a shutdown, 1 for an initialise or start-up, 2 for the heater-stick
 * check.
 */
#include "temperature/oven_access.h"

TOvenAccess gOvenAccess;

bool OvenIsActive() {
  return gOvenAccess.IsActive && gOvenAccess.IsActive();
}
bool OvenInDiagMode() {
  return gOvenAccess.InDiagMode && gOvenAccess.InDiagMode();
}
int32_t OvenShutDown() {
  return gOvenAccess.ShutDown ? gOvenAccess.ShutDown() : 0;
}
int32_t OvenInitialize(int32_t canNode) {
  return gOvenAccess.Initialize ? gOvenAccess.Initialize(canNode) : 1;
}
int32_t OvenCheckHeaterStick() {
  return gOvenAccess.CheckHeaterStick ? gOvenAccess.CheckHeaterStick() : 2;
}
int32_t OvenStartUp(bool set300) {
  return gOvenAccess.StartUp ? gOvenAccess.StartUp(set300) : 1;
}
void OvenSelect(bool select) {
  if (gOvenAccess.SelectOven) gOvenAccess.SelectOven(select);
}
// With no hook, bottom and top are left exactly as the caller passed them.
bool OvenHeaterRange(double& bottom, double& top) {
  if (!gOvenAccess.HeaterRange) return false;
  gOvenAccess.HeaterRange(bottom, top);
  return true;
}
