#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "bus/module.h"

// The motor results block (20 bytes on the wire): the oscillation's in-phase and quadrature amplitude
// and their squares over the last cycles, scaled to mm and mm² after the read.
struct TMotorResults {
  double Ampl_i = 0, Ampl_q = 0, Ampl_i2 = 0, Ampl_q2 = 0;
  int32_t Cycles = 0;
  int32_t ErrorCode = 0;
  int32_t Signature = 0;
};
inline constexpr size_t kMotorResultsBytes = 20;

// Decodes the 20 bytes of a results block (little-endian) and scales the amplitudes.
TMotorResults DecodeMotorResults(const uint8_t* bytes);

// An oscillation, bound by meaning so that amplitude and frequency cannot be swapped by a caller.
struct TOscillation {
  double Amplitude = 0;  // mm
  double Frequency = 0;  // Hz
};

// Last oscillation frequency (Hz) and amplitude (mm) written to the motor.
extern std::atomic<double> MotorFrequencySet;
extern std::atomic<double> MotorAmplitudeSet;
// Raised by stop requests and the fault reaction; ends the motor's amplitude waits early.
extern std::atomic<bool> MotorAbort;

// The linear motor that holds the sample rod: moves along the coil axis and oscillates. Positions mm.
// Results: 0 success, 6 bus not open, 3 not in the table, else the library's status.
//
// A simulated motor completes every move at once (clamped to the calibration's position limits) and
// skips its waits. Operations run on one thread at a time (UI at bring-up, then the locate or the
// measurement thread, which exclude each other).
class TMotor : public TModule {
 public:
  TMotor();
  ~TMotor() override;

  double CounterResolution = 0;  // not set by the option
  std::vector<std::string> SromData;

  // Both overloads store the simulated value; a target-position write while the simulated motor is on
  // moves the simulated motor there at once. While MotorFault is set, mode writes other than "off" are
  // dropped (answer 0): a faulted motor can always be switched off, never on.
  int32_t SendSDO(int32_t param, double value) override;
  int32_t SendSDO(int32_t param, int32_t value) override;

  // The results block; simulated: a phasor of the simulated amplitude at 95 degrees with a little
  // noise over the simulated measure count's cycles (zeros for no cycles).
  int32_t ReadMotorResults(TMotorResults& value);

  // Writes the amplitude (at most 2 mm while the oven is active) and waits 2500 ms for it to build up.
  // Always 0. `rate` has no effect.
  int32_t SetAmplitude(double newAmplitude, double rate = 0);
  // Waits (at most 2000 ms) until the amplitude read back settles; the status of the last read.
  int32_t WaitForAmplitude(double frequency);
  // Sets the frequency (when it changed) by the mode sequence, starts oscillating, sets the amplitude.
  int32_t SetOscillation(const TOscillation& oscillation, bool bInit = false);
  // Oscillation on (mode 2) unless it is already; the status of the mode read.
  int32_t StartOscillate();

  // Bring-up: node, identity, descriptions, calibration, servo set, origin; 0 when usable.
  int32_t Initialize(int32_t CanId);
  // Motor off and released (unless a reset follows), node removed. Always 0.
  int32_t Finalize(bool IsReset);

 private:
  bool NodeAdded_ = false;
};

// The motor of the bus (null when the bus object or the motor does not exist).
TMotor* Motor();

// The waits of the motor and the locate operations: skipped for a simulated motor; a wait during the
// option's removal still takes place (the motor is lowered then), otherwise it ends early on removal.
void MotorWaitMs(double ms);
