/*
 * Simulates the platform's magnet, temperature and sample chamber as timelines over an injected
 * clock. A request is validated, and then the quantity's plan is replaced by a fresh list of
 * segments that starts from the value read at that moment. A Rest value and status take over once
 * the plan runs out. Reads go through TPlannedValue::At, which discards finished segments, so
 * reading changes the plan. One mutex, Lock_, covers the plans, the temperature request and
 * limits, and the sequence running, hold and stop state. The duration helpers build the same plans
 * at time zero without touching any state.
 */
#include "platform_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform_constants.h"

using namespace platform;

namespace {

// Differences at or below these count as no change, so a request for the present value builds no
// ramp.
constexpr double kFieldEpsilon = 1e-6;
constexpr double kTempEpsilon = 1e-6;

// Each segment starts where the last one ended, because t moves to the end of every pushed
// segment.
void Push(std::vector<TPlanSegment>& plan, double& t, double seconds, double from, double to, int32_t status,
          bool swing = false) {
  plan.push_back({t, t + seconds, from, to, status, swing});
  t += seconds;
}

// The segments of one field change starting at `now` from `from`.
std::vector<TPlanSegment> BuildFieldPlan(double now, double from, bool warm, double to, double rate,
                                         int32_t approach, int32_t mode) {
  std::vector<TPlanSegment> plan;
  double t = now;
  // Example: 0 to 1000 Oe at 100 Oe/s with a cold switch, linear approach and persistent mode
  // gives warm 10 s, charge 10 s and cool 10 s; the plan ends at now + 30.
  if (std::fabs(to - from) > kFieldEpsilon) {
    // A cold switch must warm first, while the field stays at `from`.
    if (!warm) Push(plan, t, kSwitchWarmSeconds, from, from, kFieldSwitchWarming);
    double at = from;
    // Only a true sign change passes through zero; a start or target of exactly zero goes
    // straight.
    if (from != 0 && (from < 0) != (to < 0) && to != 0) {
      // Through zero: the magnet discharges first, then charges with the other sign.
      Push(plan, t, std::fabs(at) / rate, at, 0, kFieldDischarging);
      at = 0;
    }
    Push(plan, t, std::fabs(to - at) / rate, at, to,
         std::fabs(to) > std::fabs(at) ? kFieldCharging : kFieldDischarging);
    if (approach == kApproachNoOvershoot) Push(plan, t, kNoOvershootSettleSeconds, to, to, kFieldIterating);
    if (approach == kApproachOscillate)
      Push(plan, t, kOscillateSettleSeconds, kOscillateSwing * std::fabs(to - from), to, kFieldOscillating,
           true);
    if (mode == kModePersistent) Push(plan, t, kSwitchCoolSeconds, to, to, kFieldSwitchCooling);
  } else if (mode == kModePersistent && warm) {
    Push(plan, t, kSwitchCoolSeconds, to, to, kFieldSwitchCooling);
  } else if (mode == kModeDriven && !warm) {
    Push(plan, t, kSwitchWarmSeconds, to, to, kFieldSwitchWarming);
  }
  return plan;
}

std::vector<TPlanSegment> BuildTempPlan(double now, double from, double to, double rate, int32_t approach) {
  std::vector<TPlanSegment> plan;
  double t = now;
  const double step = to - from;
  if (std::fabs(step) <= kTempEpsilon) return plan;
  // The rate is in K per minute, hence the factor of 60: 300 K to 10 K at 10 K/min tracks for 1740
  // s.
  Push(plan, t, std::fabs(step) / rate * 60.0, from, to, kTempTracking);
  // off is 1% of the step, capped at 0.5 K, with the step's sign: a 290 K fall gives -0.5 and a 20
  // K rise gives 0.2.
  const double off = std::copysign(std::min(0.5, 0.01 * std::fabs(step)), step);
  if (approach == kTempApproachFastSettle)
    Push(plan, t, kTempChaseSeconds, off, to, kTempChasing, true);
  else
    Push(plan, t, kTempNearSeconds, to - off, to, kTempNear);
  return plan;
}

double PlanSeconds(const std::vector<TPlanSegment>& plan, double now) {
  // Time from now to the last segment's end; 0 for an empty plan.
  return plan.empty() ? 0.0 : plan.back().End - now;
}

// NaN and the infinities are refused.
bool BadNumber(double v) {
  return !std::isfinite(v);
}

}  // namespace

void TPlannedValue::At(double t, double& value, int32_t& status) {
  while (!Plan.empty() && Plan.front().End <= t) Plan.erase(Plan.begin());
  if (Plan.empty()) {
    value = Rest;
    status = RestStatus;
    return;
  }
  const TPlanSegment& s = Plan.front();
  const double span = s.End - s.Start;
  // A zero-length segment reads as finished; the clamp keeps t outside the segment inside its From
  // and To.
  const double frac = span > 0 ? std::clamp((t - s.Start) / span, 0.0, 1.0) : 1.0;
  if (s.Swing)
    value = s.To + s.From * (1.0 - frac) * std::cos(2.0 * std::numbers::pi * 3.0 * frac);
  else
    value = s.From + (s.To - s.From) * frac;
  status = s.Status;
}

double TPlannedValue::EndTime(double now) const {
  return Plan.empty() ? now : std::max(now, Plan.back().End);
}

// The platform starts at 0 Oe persistent-stable, 300 K stable, and with the chamber purged and
// sealed at purged pressure.
TPlatformModel::TPlatformModel(std::function<double()> clock, double maxField)
    : Clock_(std::move(clock)),
      MaxField_(maxField),
      TempRequest_{kTempAtStart, kTempRateDefault},
      TempLimits1_{kTempMin, kTempMax, kTempResolution},
      TempLimits2_{kTempRateMin, kTempRateMax, kTempRateResolution} {
  Field_.Rest = kFieldAtStart;
  Field_.RestStatus = kFieldPersistentStable;
  Temp_.Rest = kTempAtStart;
  Temp_.RestStatus = kTempStable;
  Chamber_.Rest = kPressurePurged;
  Chamber_.RestStatus = kChamberAtStart;
}

double TPlatformModel::Now() const {
  return Clock_();
}

// ---- Magnet ---------------------------------------------------------------------------------------

bool TPlatformModel::SwitchWarmLocked(double now) {
  // The caller holds Lock_. At runs first so that an empty plan means the last change is over.
  double v = 0;
  int32_t s = 0;
  Field_.At(now, v, s);
  // With no plan left, only a driven magnet has a warm switch.
  if (Field_.Plan.empty()) return Field_.RestStatus == kFieldDrivenStable;
  // A switch still warming or already cooling has to be warmed (again) before the magnet can move.
  return s != kFieldSwitchWarming && s != kFieldSwitchCooling;
}

int32_t TPlatformModel::SetField(double oe, double rate, int32_t approach, int32_t mode, std::string* why) {
  auto refuse = [&](const std::string& text) {
    if (why) *why = text;
    return 1;
  };
  // A rate at or below 0 is replaced before the range check, so 0 means 100 Oe/s.
  if (rate <= 0) rate = kFieldRateDefault;
  if (BadNumber(oe) || BadNumber(rate)) return refuse("not a number");
  // The limit applies to both signs.
  if (std::fabs(oe) > MaxField_)
    return refuse("field above the magnet limit of " + std::to_string(static_cast<long>(MaxField_)) + " Oe");
  if (rate < kFieldRateMin || rate > kFieldRateMax) return refuse("rate outside the magnet's rates");
  if (approach < kApproachLinear || approach > kApproachOscillate) return refuse("unknown approach");
  if (mode != kModePersistent && mode != kModeDriven) return refuse("unknown magnet mode");
  std::lock_guard lk(Lock_);
  const double now = Now();
  double from = 0;
  int32_t status = 0;
  // The new plan starts from the field as it is now, so a request made mid-ramp continues from
  // there and the old plan is dropped.
  Field_.At(now, from, status);
  const bool warm = SwitchWarmLocked(now);
  Field_.Plan = BuildFieldPlan(now, from, warm, oe, rate, approach, mode);
  Field_.Rest = oe;
  // Once the plan is done, reads give the requested field with the stable status of the chosen
  // mode.
  Field_.RestStatus = mode == kModePersistent ? kFieldPersistentStable : kFieldDrivenStable;
  return 0;
}

void TPlatformModel::GetField(double& oe, int32_t& status) {
  std::lock_guard lk(Lock_);
  Field_.At(Now(), oe, status);
}

bool TPlatformModel::MagnetPersistent() {
  std::lock_guard lk(Lock_);
  // True whenever the switch is not warm, including while it is still warming or already cooling.
  return !SwitchWarmLocked(Now());
}

void TPlatformModel::GetMagnetLimits(double& maxField, double& rateMin, double& rateMax) const {
  maxField = MaxField_;
  rateMin = kFieldRateMin;
  rateMax = kFieldRateMax;
}

double TPlatformModel::DefaultFieldRate() const {
  return kFieldRateDefault;
}

double TPlatformModel::FieldChangeSeconds(double from, bool fromPersistent, double to, double rate,
                                          int32_t approach, int32_t mode) const {
  if (rate <= 0) rate = kFieldRateDefault;
  // A persistent start means a cold switch. The plan is built at time 0, so its end is its length:
  // 30 s for the 0-to-1000 Oe example above.
  return PlanSeconds(BuildFieldPlan(0, from, !fromPersistent, to, rate, approach, mode), 0);
}

// ---- Temperature ----------------------------------------------------------------------------------

int32_t TPlatformModel::SetTemperature(double kelvin, double rate, int32_t approach, std::string* why) {
  // Records the request and ramps the simulated temperature.
  return TemperatureRequest(kelvin, rate, approach, true, why);
}

int32_t TPlatformModel::RecordTemperatureRequest(double kelvin, double rate, int32_t approach,
                                                 std::string* why) {
  // Only records the request for GetTemperatureRequest; the simulated temperature does not move.
  return TemperatureRequest(kelvin, rate, approach, false, why);
}

int32_t TPlatformModel::TemperatureRequest(double kelvin, double rate, int32_t approach, bool act,
                                           std::string* why) {
  auto refuse = [&](const std::string& text) {
    if (why) *why = text;
    return 1;
  };
  // A rate at or below 0 becomes 10 K/min before the check.
  if (rate <= 0) rate = kTempRateDefault;
  if (BadNumber(kelvin) || BadNumber(rate)) return refuse("not a number");
  if (approach != kTempApproachFastSettle && approach != kTempApproachNoOvershoot)
    return refuse("unknown approach");
  std::lock_guard lk(Lock_);
  // The limits are checked under the lock because SetTempLimitSet may change them at the same
  // time.
  if (kelvin < TempLimits1_[0] || kelvin > TempLimits1_[1]) return refuse("temperature outside the limits");
  if (rate < TempLimits2_[0] || rate > TempLimits2_[1]) return refuse("rate outside the limits");
  // Stored before the act test, so both entry points record the request.
  TempRequest_[0] = kelvin;
  TempRequest_[1] = rate;
  TempRequestApproach_ = approach;
  if (!act) return 0;
  const double now = Now();
  double from = 0;
  int32_t status = 0;
  Temp_.At(now, from, status);
  Temp_.Plan = BuildTempPlan(now, from, kelvin, rate, approach);
  Temp_.Rest = kelvin;
  Temp_.RestStatus = kTempStable;
  return 0;
}

void TPlatformModel::GetTemperatureRequest(double& kelvin, double& rate, int32_t& approach) const {
  std::lock_guard lk(Lock_);
  kelvin = TempRequest_[0];
  rate = TempRequest_[1];
  approach = TempRequestApproach_;
}

void TPlatformModel::GetTemperature(double& kelvin, int32_t& status) {
  std::lock_guard lk(Lock_);
  Temp_.At(Now(), kelvin, status);
}

double TPlatformModel::TempChangeSeconds(double from, double to, double rate, int32_t approach) const {
  if (rate <= 0) rate = kTempRateDefault;
  return PlanSeconds(BuildTempPlan(0, from, to, rate, approach), 0);
}

void TPlatformModel::GetTempLimitSet(int32_t which, double out[3]) const {
  std::lock_guard lk(Lock_);
  // which 2 selects the rate limits; any other value selects the temperature limits.
  const double* src = which == 2 ? TempLimits2_ : TempLimits1_;
  std::copy(src, src + 3, out);
}

int32_t TPlatformModel::SetTempLimitSet(int32_t which, const double in[3]) {
  // Only sets 1 and 2 exist.
  if (which != 1 && which != 2) return 1;
  for (int i = 0; i < 3; ++i)
    if (BadNumber(in[i])) return 1;
  // The lowest value must not exceed the highest or be negative; the third value (the resolution)
  // is only checked to be finite.
  if (in[0] > in[1] || in[0] < 0) return 1;
  std::lock_guard lk(Lock_);
  std::copy(in, in + 3, which == 2 ? TempLimits2_ : TempLimits1_);
  return 0;
}

void TPlatformModel::GetTempLimits(double& l1, double& l2, double& l3, double& l4) const {
  std::lock_guard lk(Lock_);
  l1 = TempLimits1_[0];
  l2 = TempLimits1_[1];
  l3 = TempLimits2_[0];
  l4 = TempLimits2_[1];
}

// ---- Chamber --------------------------------------------------------------------------------------

double TPlatformModel::ChamberCommandSeconds(int32_t command) const {
  // Seal, continuous pumping and unknown commands take no time.
  switch (command) {
    case kChamberPurgeSeal:
      return kPurgeSeconds;
    case kChamberExtendedPurgeSeal:
      return kExtendedPurgeSeconds;
    case kChamberVent:
    case kChamberVentContinuous:
      return kVentSeconds;
    case kChamberHighVacuum:
      return kPreHiVacSeconds;
    default:
      return 0;
  }
}

int32_t TPlatformModel::SetChamber(int32_t command, std::string* why) {
  std::lock_guard lk(Lock_);
  const double now = Now();
  double p = 0;
  int32_t state = 0;
  // Read first, so any ramp starts from the present pressure.
  Chamber_.At(now, p, state);
  std::vector<TPlanSegment> plan;
  double t = now;
  const double seconds = ChamberCommandSeconds(command);
  switch (command) {
    case kChamberSeal:
      // Sealing keeps the present pressure, and the empty plan stops any ramp in progress.
      Chamber_.Rest = p;
      Chamber_.RestStatus = kChamberSealed;
      break;
    case kChamberPurgeSeal:
    case kChamberExtendedPurgeSeal:
      Push(plan, t, seconds, p, kPressurePurged, kChamberPurging);
      Chamber_.Rest = kPressurePurged;
      Chamber_.RestStatus = kChamberPurgedSealed;
      break;
    case kChamberVent:
      Push(plan, t, seconds, p, kPressureVented, kChamberVenting);
      Chamber_.Rest = kPressureVented;
      Chamber_.RestStatus = kChamberVentedSealed;
      break;
    case kChamberPumpContinuous:
      // Continuous pumping jumps to the pumping pressure with no ramp.
      Chamber_.Rest = kPressurePumping;
      Chamber_.RestStatus = kChamberPumping;
      break;
    case kChamberVentContinuous:
      Push(plan, t, seconds, p, kPressureVented, kChamberFlooding);
      Chamber_.Rest = kPressureVented;
      Chamber_.RestStatus = kChamberFlooding;
      break;
    case kChamberHighVacuum:
      Push(plan, t, seconds, p, kPressurePreHiVac, kChamberPreHiVac);
      // The ramp ends at the Pre-HiVac pressure, and then Rest drops to the high-vacuum pressure.
      Chamber_.Rest = kPressureHiVac;
      Chamber_.RestStatus = kChamberHiVac;
      break;
    default:
      // An unknown command returns before the plan or Rest is touched.
      if (why) *why = "unknown chamber command " + std::to_string(command);
      return 1;
  }
  // Replaces the old plan, so a purge or vent still in progress is abandoned.
  Chamber_.Plan = std::move(plan);
  return 0;
}

int32_t TPlatformModel::GetChamber() {
  std::lock_guard lk(Lock_);
  double p = 0;
  int32_t state = 0;
  Chamber_.At(Now(), p, state);
  return state;
}

double TPlatformModel::Pressure() {
  std::lock_guard lk(Lock_);
  double p = 0;
  int32_t state = 0;
  Chamber_.At(Now(), p, state);
  return p;
}

// ---- Sequence state -------------------------------------------------------------------------------

void TPlatformModel::SetSequenceRunning(bool running) {
  std::lock_guard lk(Lock_);
  SequenceRunning_ = running;
  // Any change of the running state clears a pending stop, and stopping also drops the hold.
  StopRequested_ = false;
  if (!running) Hold_ = false;
}

bool TPlatformModel::SequenceRunning() const {
  std::lock_guard lk(Lock_);
  return SequenceRunning_;
}

void TPlatformModel::SetHold(bool hold, double minutes) {
  std::lock_guard lk(Lock_);
  Hold_ = hold;
  // minutes at or below 0 holds with no end (-1); 2 minutes holds until now + 120 s.
  HoldUntil_ = hold && minutes > 0 ? Now() + minutes * 60.0 : -1;
}

bool TPlatformModel::Holding() const {
  std::lock_guard lk(Lock_);
  // A timed hold ends by the clock alone, while Hold_ stays set.
  return Hold_ && (HoldUntil_ < 0 || Now() < HoldUntil_);
}

void TPlatformModel::RequestStop() {
  std::lock_guard lk(Lock_);
  // A stop request with no sequence running is ignored.
  if (SequenceRunning_) StopRequested_ = true;
}

bool TPlatformModel::StopRequested() const {
  std::lock_guard lk(Lock_);
  return StopRequested_;
}

// ---- Names ----------------------------------------------------------------------------------------

const char* FieldStatusName(int32_t status) {
  // Only the codes listed here get a name; 0 and codes above 9 read "Unknown".
  switch (status) {
    case kFieldPersistentStable:
      return "Persistent, stable";
    case kFieldSwitchWarming:
      return "Switch warming";
    case kFieldSwitchCooling:
      return "Switch cooling";
    case kFieldDrivenStable:
      return "Driven, holding";
    case kFieldIterating:
      return "Iterating";
    case kFieldCharging:
      return "Charging";
    case kFieldDischarging:
      return "Discharging";
    case kFieldOscillating:
      return "Oscillating";
    case kFieldQuench:
      return "Quench";
    default:
      return "Unknown";
  }
}

const char* TempStatusName(int32_t status) {
  switch (status) {
    case kTempStable:
      return "Stable";
    case kTempTracking:
      return "Tracking";
    case kTempNear:
      return "Near";
    case kTempChasing:
      return "Chasing";
    default:
      return "Unknown";
  }
}

const char* ChamberStateName(int32_t state) {
  switch (state) {
    case kChamberPurgedSealed:
      return "Purged and sealed";
    case kChamberVentedSealed:
      return "Vented and sealed";
    case kChamberSealed:
      return "Sealed";
    case kChamberPurging:
      return "Performing purge/seal routine";
    case kChamberVenting:
      return "Performing vent/seal routine";
    case kChamberPreHiVac:
      return "Pre-HiVac";
    case kChamberHiVac:
      return "High Vacuum";
    case kChamberPumping:
      return "Pumping continuously";
    case kChamberFlooding:
      return "Venting continuously";
    default:
      return "Status Unknown";
  }
}
