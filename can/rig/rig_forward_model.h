#pragma once
#include <complex>

// How the rig's instrument turns the sample's moment into the voltages its measurement module reads:
// the physics real hardware would do, with the constants of the coil set, motor and module the rig
// plays. They are the values of the calibration files shipped with the option (the coil set's and
// motor's files in examples/calibration, which are also the option's built-in values) and of the
// module's own calibration memory, so the option, reading those, measures back the sample's moment.
struct TRigInstrument {
  // Coil set.
  double DcMomentCal = 1.0;             // SYSTEM CALIBRATION: emu per (V / (mm Hz)) at the coil centre
  double AcMomentCal = 1.0;             // SUSCEPTIBILITY CALIBRATION: pick-up over calibration coil
  double DcDelay = 0.0, AcDelay = 0.0;  // s, the pick-up wiring's delay
  double CalCoilSensitivity = 0.0008264462809917355;  // share of the calibration coil seen by the pick-up
  // CENTER TO CENTER (mm): the AC points sit this far apart, half of it each side of the centre, and
  // the susceptibility calibration holds for a sample there.
  double CoilCentreToCentre = 19.9136;
  // The copper images of the shipped coil set balance (IMAGE RATIO 1, no AC pole): they leave the
  // signal as it is, so the rig adds none.
  // Motor: the armature lags the encoder by the mass ratio below the resonance.
  double Resonance = 5.0;                           // Hz
  double MassArmature = 28.0, MassMagnet = 8800.0;  // g
  // Module board (channel 1; channel 2 is the same): gain, roll-off pole and delay.
  double SystemGain = 1.0, SystemRoll = 1.0e8, SystemDelay = 0.0;
  // The calibration coil's signal per drive field and frequency (V / (Oe Hz)).
  double CalCoilVoltsPerOeHz = 1.0e-6;
  // Input range at gain 1 (V); gain 10 and 100 divide it.
  double InputRange = 0.1;
};
const TRigInstrument& RigInstrument();

// What the coils see of the sample and how the motor moves it.
struct TRigSampleGeometry {
  // Sample position relative to the coil centre, mm (on the motor's axis, up positive). NaN: the rig
  // has no sample position, and the sample is taken as where each measurement wants it.
  double Z = 0;
  double Amplitude = 0;  // mm: the motor's reported oscillation amplitude (DC)
  double Frequency = 0;  // Hz: the motor's oscillation frequency (DC)
  double PhaseDeg = 0;   // the motor's reported amplitude phasor's phase (DC)
};

// DC: the pick-up's first harmonic (in-phase + i quadrature, V) for a moment m (emu) oscillated by the
// motor. What the module's board, the coil wiring and the motor's armature do is included.
std::complex<double> RigDcSignal(double moment, const TRigSampleGeometry& g, const TRigInstrument& k);

// AC: the two channels (pick-up, calibration coil) for a sample of susceptibility chi = chi' - i chi''
// (emu/Oe) in a drive of `drive` Oe at `frequency` Hz, with the calibration coil in normal (+1) or
// reversed (-1) polarity. `noise` scales the sample's part.
struct TRigAcChannels {
  std::complex<double> Pickup, Calibration;
  std::complex<double> Reference;  // the calibration coil's own signal in normal polarity
};
TRigAcChannels RigAcChannels(std::complex<double> chi, double drive, double frequency, int polarity, double z,
                             double noise, const TRigInstrument& k);

// The module board's response at a frequency, in the sign convention of its result block: its
// calibration memory's gain, roll-off and delay describe the factor that undoes it.
std::complex<double> RigBoardResponse(double frequency, const TRigInstrument& k);
