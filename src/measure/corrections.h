#pragma once
#include <cstdint>

#include "common/complex.h"

struct TCoilCalibration;
struct TMotorCalibration;
struct TORVXCalibration;
class TTableXY;

// The physical corrections of the measurement chains, as pure functions of their arguments and the
// calibration records. Each comes in two forms: one that takes the calibration record explicitly (the
// reprocessing of old data with another coil set uses it) and one that reads the installed record
// (CoilCal, MotorCal, ModCal). Frequencies in Hz, temperatures in K, fields in Oe. None of them returns
// a NaN or an infinity for the calibration data a coil file can hold: an unusable calibration gives the
// neutral factor instead.

// ---- values that may be unset ----
// The mean of those of a, b that are set; UnsetValue when neither is.
double Average2(double a, double b);
// b when a is unset, or when b is set and a >= b; else a.
double Min2(double a, double b);
// a when a is set and (b is unset or a > b); else b.
double Max2(double a, double b);

// Magnitude and phase (degrees, in [-90, 270]) of z. When either part of z is unset both outputs are
// left as they were; a zero z gives 0 and 0; a purely imaginary z gives +90 or -90 (-90 when I <= 0).
void ToPolar(TComplex z, double& Magnitude, double& PhaseDeg);

// ---- elementary complex factors ----
// start * (1 + i f/fc)^(-n); fc <= 0 stands for 1e8 Hz.
TComplex PoleFactor(int32_t n, double fc, double f, TComplex start);
// A pure delay tau (s): (cos(-2 pi tau f), sin(-2 pi tau f)).
TComplex DelayFactor(double tau, double f);
// The coil's delay: (1, 0) * DelayFactor(tau, f).
TComplex CoilDelayFactor(double tau, double f);
// The measurement module's transfer at f, starting from `start` (SystemGain, SystemRoll, SystemDelay).
TComplex BoardFactor(const TORVXCalibration& mod, TComplex start, double f);
TComplex BoardFactor(TComplex start, double f);

// ---- real factors ----
// The motor resonance correction of the oscillation amplitude at frequency f (a does not change it).
double ResonanceCorrection(const TMotorCalibration& motor, double f, double a);
double ResonanceCorrection(double f, double a);
// (y, 0) with y the coil's AmplitudeCorrection table at |a|; (1, 0) when the table gives no value.
TComplex SignalCorrection(TCoilCalibration& coil, double a);
TComplex SignalCorrection(double a);
// The sample rod's thermal contraction at T; exactly 1 unless Shrinkage > 0 and 0 < T < 300.
double ShrinkageFactor(const TCoilCalibration& coil, double T);
double ShrinkageFactor(double T);

// ---- copper and images ----
// Chebyshev polynomial of the first kind: 1 for n <= 0, x for n = 1, then the recurrence.
double ChebyshevT(int32_t n, double x);
// Resistivity of the copper parts relative to 273 K for residual-resistance ratio |RRR|, field H and
// temperature T (above 400 K taken as 400), with magnetoresistance. A negative RRR asks for the absolute
// resistivity in ohm metres (the relative value times 1.543e-8).
double CopperResistivityRatio(double RRR, double H, double T);
// The eddy-current image of the copper coil former in a DC measurement at f.
TComplex DCImageFactor(const TCoilCalibration& coil, double H, double T, double f);
TComplex DCImageFactor(double H, double T, double f);
// A calibration table's value at x: 0 for an empty table, the end values outside it, else its
// quadratic (or, with `linear`, straight-line) interpolation, 0 when that fails.
double TableValue(TTableXY& table, double x, bool linear = false);
// The coil's tau phase term at T and angular frequency omega, interpolated between the temperatures of
// the Tx1 table; 0 for an empty Tx1 table.
double TauPhaseInterpolated(TCoilCalibration& coil, double T, double omega);
double TauPhaseInterpolated(double T, double omega);
// The response of the coil windings and the copper chamber in an AC measurement at f. `debugT` >= 0
// replaces T (the DEBUG TEMPERATURE setting; the second form reads it from the settings).
TComplex ACImageFactor(TCoilCalibration& coil, double H, double T, double f, double debugT);
TComplex ACImageFactor(double H, double T, double f);
