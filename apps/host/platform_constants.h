#pragma once
#include <cstdint>

// Every number of the bench host's simulated platform lives here: limits, default rates, timings and
// the status codes the option reads. Times are seconds of option time (wall time x --time-scale).
namespace platform {

// ---- Magnet ---------------------------------------------------------------------------------------
// Largest field the magnet accepts (Oe), per host platform. SetField above it is refused.
constexpr double kMaxFieldZnta = 90000.0;
constexpr double kMaxFieldCalvon = 30000.0;
constexpr double kMaxFieldGlacio = 90000.0;
// Sweep rates the magnet accepts (Oe/s); a rate of 0 or below asks for the default rate.
constexpr double kFieldRateMin = 1.0;
constexpr double kFieldRateMax = 200.0;
constexpr double kFieldRateDefault = 100.0;
// The persistent switch: heating it before a persistent magnet can be ramped, cooling it after.
constexpr double kSwitchWarmSeconds = 10.0;
constexpr double kSwitchCoolSeconds = 10.0;
// After the ramp: settling with "no overshoot" and the decaying swing of "oscillate".
constexpr double kNoOvershootSettleSeconds = 5.0;
constexpr double kOscillateSettleSeconds = 10.0;
constexpr double kOscillateSwing = 0.05;  // first swing as a fraction of the step
constexpr double kFieldAtStart = 0.0;

// Field approach modes (SetField's approach) and magnet modes (SetField's mode).
enum : int32_t { kApproachLinear = 0, kApproachNoOvershoot = 1, kApproachOscillate = 2 };
enum : int32_t { kModePersistent = 0, kModeDriven = 1 };

// Field status codes. 1 and 4 are stable; 2, 3, 5 and 8 are transitions in which the field is not
// yet where it was asked; 6 and 7 mean the field is sweeping; 9 and up are faults (12 still reads).
enum : int32_t {
  kFieldUnknown = 0,
  kFieldPersistentStable = 1,
  kFieldSwitchWarming = 2,
  kFieldSwitchCooling = 3,
  kFieldDrivenStable = 4,
  kFieldIterating = 5,
  kFieldCharging = 6,
  kFieldDischarging = 7,
  kFieldOscillating = 8,
  kFieldQuench = 9,
};

// ---- Temperature ----------------------------------------------------------------------------------
// "$LIMITS TEMP 1": lowest K, highest K, resolution; "$LIMITS TEMP 2": lowest and highest rate (K/min)
// and rate resolution. The host object's GetTempLimits gives (lowest K, highest K, lowest rate,
// highest rate) from the same numbers.
constexpr double kTempMin = 1.8;
constexpr double kTempMax = 400.0;
constexpr double kTempResolution = 1.0;
constexpr double kTempRateMin = 0.01;
constexpr double kTempRateMax = 20.0;
constexpr double kTempRateResolution = 0.1;
constexpr double kTempRateDefault = 10.0;
constexpr double kTempAtStart = 300.0;
// Settling after the ramp: "fast settle" chases the set point, "no overshoot" creeps near it.
constexpr double kTempChaseSeconds = 20.0;
constexpr double kTempNearSeconds = 40.0;

enum : int32_t { kTempApproachFastSettle = 0, kTempApproachNoOvershoot = 1 };

// Temperature status codes.
enum : int32_t {
  kTempUnknown = 0,
  kTempStable = 1,
  kTempTracking = 2,
  kTempNear = 5,
  kTempChasing = 6,
};

// ---- Sample chamber -------------------------------------------------------------------------------
// Chamber commands (SetChamber / "CHAMBER n").
enum : int32_t {
  kChamberSeal = 0,
  kChamberPurgeSeal = 1,
  kChamberVent = 2,
  kChamberPumpContinuous = 3,
  kChamberVentContinuous = 4,
  kChamberHighVacuum = 5,
  kChamberExtendedPurgeSeal = 11,
};

// Chamber states (GetChamber / "CHAMBER?"). 6 and 7 count as high vacuum.
enum : int32_t {
  kChamberUnknown = 0,
  kChamberPurgedSealed = 1,
  kChamberVentedSealed = 2,
  kChamberSealed = 3,
  kChamberPurging = 4,
  kChamberVenting = 5,
  kChamberPreHiVac = 6,
  kChamberHiVac = 7,
  kChamberPumping = 8,
  kChamberFlooding = 9,
};
constexpr int32_t kChamberAtStart = kChamberPurgedSealed;
constexpr double kPurgeSeconds = 30.0;
constexpr double kExtendedPurgeSeconds = 120.0;
constexpr double kVentSeconds = 15.0;
constexpr double kPreHiVacSeconds = 60.0;

// Chamber pressure (Torr) in each state; a sealed chamber keeps the pressure it was sealed with.
constexpr double kPressurePurged = 5.0;
constexpr double kPressureVented = 760.0;
constexpr double kPressurePumping = 0.5;
constexpr double kPressurePreHiVac = 0.01;
constexpr double kPressureHiVac = 1e-5;

// ---- The ZNTA controller --------------------------------------------------------------------------
// "PRESCNF?" reply: gauge configuration 1 sends the pressure read to gauge channel 19.
constexpr const char* kPressureConfigReply = "1,6,100.000;";
constexpr int32_t kPressureChannelHiVac = 19;
constexpr int32_t kPressureChannelChamber = 52;
// Canned answers about equipment the model does not simulate: the high-vacuum configuration (not the
// cryopump kind, 2), the cryopump's pressure configuration and time-out, the DIP switches (all off).
constexpr const char* kHiVacConfigReply = "1;";
constexpr const char* kCryoPressureConfigReply = "1,30;";
constexpr const char* kCryoTimeoutReply = "30;";
constexpr const char* kDipSwitchReply = "0;";
// "GETDAT?" answers with this data mask, the time stamp and the temperature.
constexpr double kGetDataMask = 2;
// "HOLDOFF 1 m" holds the running sequence for at most m minutes of option time.

// ---- Host sequence files --------------------------------------------------------------------------
// WAITFOR gives up after this long unless the line names its own TIMEOUT.
constexpr double kWaitForTimeoutSeconds = 3600.0;

}  // namespace platform
