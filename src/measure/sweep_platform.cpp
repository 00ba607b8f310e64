/*
 * Sends the FIELD and TEMP commands of a sweep and waits for the platform to react. The channel's
 * Wait_ callback both sleeps and reports cancellation, and Post_ reports failures. A field move
 * first holds the magnet at the present field, waits for holding, then sends the target. The last
 * mode sent is kept process-wide, so a move shorter than one step at the same mode sends nothing.
 * A command is sent at most twice, with a one-second pause between tries outside simulation.
 */
#include "measure/sweep_platform.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "common/number_format.h"
#include "common/unset.h"
#include "files/trace.h"
#include "option/option_globals.h"
#include "option/platform_access.h"
#include "option/platform_channel.h"
#include "seqcmd/platform_limits.h"
#include "temperature/oven_host_state.h"

namespace {

constexpr double kPollMs = 100;
// 50 polls of 100 ms give a fixed 5 s wait after the hold command.
constexpr int32_t kHoldWaitSteps = 50;
constexpr int32_t kFieldPollBudget = 100;  // the hold wait and both polls together
// A fixed 2 s wait after a TEMP command before polling.
constexpr int32_t kTempWaitSteps = 20;
constexpr int32_t kTempPollBudget = 50;
constexpr double kResendDelayMs = 1000;
constexpr int32_t kFieldHolding = 4;
constexpr int32_t kHoldMode = 1;

// -1 matches no mode, so the first SetField always sends.
std::atomic<int32_t> gLastFieldMode{-1};

void TraceSweep(const std::string& text) {
  Trace(kTraceHysteresis, text);
}

bool PlatformSimulated() {
  return (gOption.SimulationMask.load() & kSimSystem) != 0;
}

// A field the magnet can be told to hold: read without error and a real number.
bool ReadField(double& field, int32_t& status) {
  field = UnsetValue;
  status = 0;
  return GetPlatformField(field, status) == 0 && !IsUnset(field) && std::isfinite(field);
}

std::string FieldCommand(double field, double rate, double approach, int32_t mode) {
  return ForcePrefix() + "FIELD " + FormatG(field) + " " + FormatG(rate) + " " + FormatG(approach) + " " +
         std::to_string(mode);
}

// Caps the rate at 99% of the maximum; an invalid or non-positive rate gets the cap. With a
// maximum of 200, a rate of 500 gives 198.
double LimitFieldRate(double rate) {
  const double max = 0.99 * FieldRateMax.load();
  if (!std::isfinite(rate) || rate <= 0) return max;
  return std::min(rate, max);
}

}  // namespace

double SweepDefaultFieldRate() {
  return 0.99 * FieldRateMax.load();
}

int32_t LastFieldMode() {
  return gLastFieldMode.load();
}

void ResetLastFieldMode() {
  gLastFieldMode = -1;
}

TSweepPlatformChannel::TSweepPlatformChannel(TWait wait, TPost post)
    : Wait_(std::move(wait)), Post_(std::move(post)) {}

// A false result from SendPlatformCommand is taken as sent. Otherwise one resend follows, and its
// result decides.
bool TSweepPlatformChannel::SendWithRetry(const std::string& command, const std::string& sendTrace,
                                          const std::string& resendTrace) {
  std::string reply;
  TraceSweep(sendTrace + command);
  if (!SendPlatformCommand(command, reply, true)) return true;
  if (!PlatformSimulated()) Wait_(kResendDelayMs);
  TraceSweep(resendTrace + command);
  return !SendPlatformCommand(command, reply, true);
}

bool TSweepPlatformChannel::SetField(int32_t mode, double rate, double target, double approach,
                                     double& targetStep) {
  rate = LimitFieldRate(rate);
  TraceSweep("Hysteresis Set Field = " + FormatG(target) + " rate " + FormatG(rate) + " approach " +
             FormatG(approach) + " mode " + std::to_string(mode));
  double present = 0;
  int32_t status = 0;
  // Without the present field there is nothing safe to hold at, and the direction of the move is
  // unknown: the magnet is left as it is.
  if (!ReadField(present, status) || !std::isfinite(target)) {
    Post_(2, "Unable to Set Field for Hysteresis Measurement");
    return false;
  }
  // The signed distance from the present field to the target.
  targetStep = target - present;
  const double stepSize = FieldStepSize.load();
  // Skipped only for a move under one step at the last mode sent. With a 10 Oe step and a target 3
  // Oe away, targetStep is 0 and nothing is sent.
  if (std::fabs(targetStep) >= stepSize || mode != gLastFieldMode.load()) {
    if (!SendWithRetry(FieldCommand(present, rate, approach, kHoldMode),
                       "Hysteresis Sending Holding Field = ", "Hysteresis Resending Holding Field = ")) {
      Post_(2, "Unable to Set Field for Hysteresis Measurement");
      return false;
    }
    int32_t used = 0;
    bool cancelled = false;
    // The fixed wait counts against the shared budget; Wait_ returning true means cancellation.
    for (int32_t i = 0; i < kHoldWaitSteps && !cancelled; ++i, ++used) cancelled = Wait_(kPollMs);
    // Then polls until the magnet reports holding (4).
    while (!cancelled && used <= kFieldPollBudget) {
      double f = 0;
      int32_t s = 0;
      GetPlatformField(f, s);
      ++used;
      if (s == kFieldHolding) break;
      cancelled = Wait_(kPollMs);
    }
    if (cancelled) {
      // The run is ending: the magnet stays held where it is instead of starting on a move nobody
      // will measure.
      TraceSweep("Hysteresis Set Field cancelled, holding at " + FormatG(present));
      return true;
    }
    if (!SendWithRetry(FieldCommand(target, rate, approach, mode),
                       "Hysteresis Sending Field = ", "Hysteresis Resending Field = ")) {
      Post_(2, "Unable to Set Field for Hysteresis Measurement");
      return false;
    }
    // The mode is recorded only after the target command is accepted.
    gLastFieldMode = mode;
    // Polls until the status leaves 1 and 4, so the next point does not read the old settled
    // status as the target being reached.
    if (gOption.PlatformKind.load() == kPlatformZnta) {
      // The controller takes a moment to leave its settled states after a new target.
      while (!cancelled && used <= kFieldPollBudget) {
        double f = 0;
        int32_t s = 0;
        GetPlatformField(f, s);
        ++used;
        if (s != 1 && s != kFieldHolding) break;
        cancelled = Wait_(kPollMs);
      }
    }
  } else {
    targetStep = 0;
  }
  TraceSweep("HysteresisScanFieldX = " + FormatG(targetStep));
  TraceSweep("SystemStepSize = " + FormatG(stepSize));
  return true;
}

bool TSweepPlatformChannel::SetTemperature(double rate, double target, double approach, double& targetStep) {
  TraceSweep("Hysteresis Set Tempr = " + FormatG(target) + " rate " + FormatG(rate) + " approach " +
             FormatG(approach));
  Post_(0, "Setting Temperature to " + FormatG(target) + "K for Temperature measurement");
  double present = UnsetValue;
  // The oven host's last temperature is used when it is active; a failed platform read leaves the
  // value unset.
  if (gOvenHost.Active.load()) {
    present = gOvenHost.LastTemperature.load();
  } else {
    int32_t status = 0;
    if (GetPlatformTemperature(present, status) != 0) present = UnsetValue;
  }
  // An unknown or non-positive present temperature gives a step of 0, so scan mode then writes
  // every moving point.
  targetStep = std::isfinite(present) && present > 0 ? target - present : 0;
  const std::string command =
      ForcePrefix() + "TEMP " + FormatG(target) + " " + FormatG(rate) + " " + FormatG(approach);
  if (!std::isfinite(target) ||
      !SendWithRetry(command, "Hysteresis Sending Tempr = ", "Hysteresis Resending Tempr = ")) {
    Post_(2, "Unable to Set Temperature for Measurement");
    return false;
  }
  int32_t used = 0;
  bool cancelled = false;
  for (int32_t i = 0; i < kTempWaitSteps && !cancelled; ++i, ++used) cancelled = Wait_(kPollMs);
  // After the fixed wait, polls while the status is still 1, up to 50 steps in total.
  while (!cancelled && used < kTempPollBudget) {
    double t = 0;
    int32_t s = 0;
    GetPlatformTemperature(t, s);
    ++used;
    if (s != 1) break;
    cancelled = Wait_(kPollMs);
  }
  TraceSweep("HysteresisScanFieldX = " + FormatG(targetStep));
  TraceSweep("SystemStepTSize = " + FormatG(kTempStepSize));
  return true;
}

// Holds at the present field with a single try and no retry; a failed send posts the error.
void TSweepPlatformChannel::HoldField(double rate, double approach) {
  double present = 0;
  int32_t status = 0;
  if (!ReadField(present, status)) {
    TraceSweep("Hysteresis field unknown, not holding");
    return;
  }
  std::string reply;
  const std::string command = FieldCommand(present, LimitFieldRate(rate), approach, kHoldMode);
  TraceSweep("Hysteresis Holding Field = " + command);
  if (SendPlatformCommand(command, reply, true)) Post_(2, "Unable to Set Field for Hysteresis Measurement");
}
