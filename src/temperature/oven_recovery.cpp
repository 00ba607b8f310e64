#include "bus/bus_state.h"
#include "common/wait.h"
#include "files/status.h"
#include "measure/offline_reset.h"
#include "option/option_globals.h"
#include "temperature/oven_hw_base.h"
#include "temperature/oven_table.h"

namespace {
constexpr int32_t kMaxAttempts = 100;
constexpr double kSettleMs = 2000;

bool Leaving() {
  return gOption.OptionState.load() == -1;
}
}  // namespace

bool TOvenHWBase::WaitForModule(int32_t reads, double pauseMs, bool reinitOnFailure) {
  for (int32_t i = 0; i < reads; ++i) {
    if (i > 0) WaitMs(pauseMs);
    if (Leaving()) return false;
    int32_t boot = -1;
    const int32_t st = ReadSDO(kOvenBootState, boot);
    if (st == 0 && boot == 0) return true;
    if (st != 0 && reinitOnFailure) {
      // Only the oven's own node is set up again: the bus is shared with the measurement and locate
      // threads and stays as it is.
      return Initialize(gBus.OvenNode.load()) == 0;
    }
  }
  return false;
}

int32_t TOvenHWBase::RecoveryAttempt() {
  ShowStatus(1, "Oven error occurred.  Attempting Recovery...");
  bool found = IsZnta() ? WaitForModule(101, 100, true) : WaitForModule(11, 1000, false);
  if (Leaving()) return 0;
  if (!found) {
    OvenAlive = false;
    if (IsZnta()) SendSDO(kOvenResetCommand, static_cast<double>(kModuleResetKey));
    found = WaitForModule(151, 100, true);
    if (Leaving()) return 0;
    if (!found) return 2;
  }
  WaitMs(kSettleMs);
  if (Leaving()) return 0;
  OvenAlive = true;
  ShowStatus(1, "Shutting down oven before restart.");
  ShutDown();
  int32_t init = 0;
  std::vector<std::pair<std::string, std::function<int32_t()>>> steps = {
      {"Error recovery failed (init oven)",
       [this, &init] { return init = Initialize(gBus.OvenNode.load()); }},
      {"Error recovery failed (start oven)", [this] { return StartUp(false); }},
  };
  bool ok = true;
  bool announced = false;
  const auto run = [&](const std::string& failure, const std::function<int32_t()>& step) {
    if (ok && step() != 0) ok = false;
    if (!ok && !failure.empty()) ShowStatus(1, failure);
  };
  for (const auto& [failure, step] : steps) run(failure, step);
  for (const auto& [failure, step] : LastSetPointSteps()) {
    if (ok && !announced) {
      ShowStatus(0, " Oven recovered from error, setting last temp.");
      announced = true;
    }
    run(failure, step);
  }
  if (ok) return 0;
  return init == kOvenError ? 3 : 1;
}

int32_t TOvenHWBase::TryToRecoverFromError() {
  if (IsSimulated() || (gOption.SimulationMask.load() & kSimSystem) != 0) return 0;
  if (Recovering_) return 1;
  Recovering_ = true;
  SetOvenTimer(0, false);
  int32_t result = 1;
  for (int32_t attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const int32_t r = RecoveryAttempt();
    if (r == 0) {
      result = 0;
      break;
    }
    // A module that does not answer at all, or answers that it is in its error state (over-temperature,
    // an open sensor: only the operator can clear that), is not brought back by asking again. Each
    // attempt holds the UI thread for seconds, so the oven is shut down instead of keeping the host
    // frozen through every attempt.
    if (r == 2 || r == 3) break;
  }
  Recovering_ = false;
  return result;
}
