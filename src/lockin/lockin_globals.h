#pragma once
#include <atomic>
#include <cstdint>

// Process-wide state of the measurement module that the runs, windows and the centring scan read.
// Shared between the UI thread and the measurement, scan and recorder threads: every one is atomic.

// Clamping limits of the drive (from the module's calibration at each initialisation).
extern std::atomic<double> DriveFieldMax, DriveFieldMin;          // Oe
extern std::atomic<double> DriveFrequencyMax, DriveFrequencyMin;  // Hz
// The last values written successfully.
extern std::atomic<double> DriveFieldSet, DriveFrequencySet, AveragingTimeSet;

// Set by the centring scan: no raw trace while set, and the simulation gives a fixed signal.
extern std::atomic<bool> ScanInProgress;
// Where the simulated centring scan is (mm); kNoSimScan when no scan runs.
inline constexpr double kNoSimScan = -9999.0;
extern std::atomic<double> SimScanPosition;
// The simulated module's result counter (1 after install): each simulated result number advances it.
extern std::atomic<int32_t> SimResultCounter;
// Waveform recording: 0 off, -1 without a point limit, n > 0 at most n points (the main window's
// "Do waveform recording" controls).
extern std::atomic<int32_t> EnableWaveforms;

// The analog output choice of the main window (0 or 1; -1 until the module tells).
extern std::atomic<int32_t> AnalogOutputChoice;

// Back to the values at install.
void ResetLockinGlobals();
