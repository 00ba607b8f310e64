#pragma once
#include "common/complex.h"
#include "config/coil_config.h"
#include "config/module_config.h"
#include "config/motor_config.h"

// The recomputation of one data row's calibrated values from the readings the row holds, with the
// calibration records passed in (never the installed ones), through the correction functions of the
// measurement chains. Moments in emu.

// The calibration a reprocessing applies.
struct TReprocessCalibration {
  TCoilCalibration Coil;
  TMotorCalibration Motor;
  TORVXCalibration Module;
  double DebugTemperature = -1;  // >= 0 replaces the sample temperature in the AC image, as in a run
};

// What a DC row holds of its readings.
struct TDCRowReadings {
  TComplex Signal;            // pick-up signal at the motor frequency, V
  double MotorAmplitude = 0;  // mm
  double MotorLagDeg = 0;     // phase of the amplitude phasor
  double Frequency = 0;       // motor frequency, Hz
  // The row's sample temperature, K. The run corrects with the platform's mean temperature of before
  // and after the point, which the row does not keep; the two differ only while the temperature moves
  // (or a thermometer other than the platform's gives the row its temperature).
  double Temperature = 0;
  double Field = 0;  // Oe
  // The signal's standard deviation |std|, V. The row does not hold it; it is the row's standard
  // error over the gain of the chain that produced it (raw moment over signal).
  double SignalStdDev = 0;
};

struct TDCRowResult {
  double Moment = 0, MomentQ = 0, StdErr = 0;
  TComplex MomentRaw;  // before shrinkage and image, as the row's raw columns hold it
};

TDCRowResult RecomputeDC(TReprocessCalibration& cal, const TDCRowReadings& in);

// What an AC row holds. The calibration-coil reference of the point is not written to the row, so
// the moment before the image correction (the raw columns) is the reading an AC row starts from: the
// coil-temperature and copper corrections are redone, the moment calibration stays as measured.
struct TACRowReadings {
  TComplex MomentRaw;  // emu
  double Drive = 0;    // Oe
  double Frequency = 0;
  double Temperature = 0;
  double Field = 0;
  TComplex RelativeScatter;  // std / moment, complex; no calibration changes it
};

struct TACRowResult {
  TComplex Moment;  // emu
  TComplex StdDev;  // emu
};

TACRowResult RecomputeAC(TReprocessCalibration& cal, const TACRowReadings& in);
