/*
 * Records the last not-driven time; only a driven status can come due.
 */
#include "ui/magnet_persistence.h"

bool TMagnetPersistence::Observe(int32_t fieldStatus, double timeoutMinutes, double nowMs) {
  if (fieldStatus != kFieldDriven) {
    LastNotDrivenMs_ = nowMs;
    return false;
  }
  return timeoutMinutes > 0 && nowMs - LastNotDrivenMs_ > timeoutMinutes * 60000.0;
}
