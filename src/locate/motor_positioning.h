#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// Moving the sample on the motor axis: moves with a stall watch, settling, touchdown on the bottom
// stop, homing against the top stop, the travel calibration and the shutdown that lowers the sample.
// Positions in mm in the motor's coordinate. They run on the locate thread, or on the UI thread at
// bring-up and removal; LocateAbort (and a stop request of the running worker) ends every loop.

// Time and conditions of the last touchdown whose final current ramp had no motor error.
extern std::atomic<double> LastTouchdownTime;         // CanTimeStamp seconds
extern std::atomic<double> LastTouchdownTemperature;  // K
extern std::atomic<double> LastTouchdownField;        // Oe

// The data row of the last locate; empty when none.
std::string LocateRow();
void SetLocateRow(const std::string& row);

// A cancel (LocateAbort) or a stop request of the worker running the operation.
bool LocateAborted();

// 0 done; 1 motor off or aborted; else a module status. `direction` > 0 up, < 0 down, 0 by the target.
int32_t MoveMotorTo(double tolerance, double direction, double target);
// The bound of a move's wait (ms) for a vector and a velocity read back (0 or less: touchdown's).
double MoveTimeoutMs(double vect, double velocity);
int32_t WaitMotorSettle(double frequency);
// 0 homed; 1 no travel found.
int32_t HomeMotor(double& position);
// 0 fine; 1 travel shorter than MinTravel; 2 shorter than half the coil's centre distance;
// kTravelCancelled when a cancel (LocateAbort) stopped it before the travel was measured, MotorCal
// then unchanged. A cancel is never cleared here: the caller clears it when it accepts the work.
inline constexpr int32_t kTravelCancelled = 9;
int32_t CalibrateTravel(bool redefineTop);
// 0 centre found; 1 the sample offset is unknown; else the failing move's result.
int32_t Touchdown(double& center);
int32_t MoveSample(double position);
// Lowers the sample and switches the motor off (not for a simulated motor).
int32_t ShutdownMotor();
// The locate row of a centre (system readings of now, measure type locate).
void BuildLocateRow(int32_t locateType, double center);

// Test hook: the lowest current limit steps and pauses are data of the touchdown and calibration.
inline constexpr double kCurrentStep = 0.05;      // A
inline constexpr double kCurrentStepMs = 200;     // ms
inline constexpr int32_t kMaxCurrentSteps = 400;  // bound of a ramp
