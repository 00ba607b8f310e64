#pragma once
#include <atomic>
#include <cstdint>

#include "bus/module.h"

// The platform's temperature module (Glacio, node 3). The option borrows it: while the option is
// installed the module's host-communication time-out is lengthened (the option's traffic can pause it
// for longer than the platform's own), and its fault report is watched (TcmFault). It has no parameter
// table: every transfer is raw.
class TTCM : public TModule {
 public:
  TTCM();

  // 0 when the node answered (its time-out change may still have failed, which only warns); 1 when it
  // is simulated, the bus is not open or the node is absent.
  int32_t Initialize(int32_t CanId);
  // Gives the module its own time-out back and removes the node. Decided by what Initialize really
  // did, not by the simulation mask at the time: a start that later fell back to simulation still
  // releases a module that it changed.
  int32_t Finalize(bool IsReset);

  bool TimeoutChanged() const { return TimeoutChanged_.load(); }
  uint32_t SavedTimeout() const { return SavedTimeout_.load(); }

 private:
  std::atomic<bool> NodeAdded_{false};
  std::atomic<bool> TimeoutChanged_{false};
  std::atomic<uint32_t> SavedTimeout_{0};
};

// The module's communication time-out object and the value the option sets (the module's unit).
inline constexpr int32_t kTcmTimeoutIndex = 0x6055;
inline constexpr int32_t kTcmTimeoutSub = 1;
inline constexpr uint32_t kTcmOptionTimeout = 10000;

// The temperature module of the bus (null when the bus object or the module does not exist).
TTCM* TemperatureModule();
