#pragma once
#include <cstdint>
#include <vector>

struct TCoilCalibration;

// The ideal pick-up response of the coil set: two counter-wound coils of 120 x 13 turns centred at
// +-9.95 mm and a correction pair of 7 x 50 turns at +-10.3 mm wound the other way (wire pitch
// 0.117 mm, inner radius 4.6355 mm). Positions in mm along the axis.

// The response at sample position z (mm), not normalised.
double CoilResponse(double z);

// The positions of the ideal profiles: -60, -40, -39.5 ... 39.5, 40, 60 (163 points).
std::vector<double> IdealProfileGrid();

// Builds the coil's ideal profiles: ScanTableAC, the response normalised to a largest magnitude of 1,
// and ScanTableDC, the first harmonic of a 1 mm oscillation through it (largest magnitude 1/1.00012).
// The coil file load calls it through its scan-table builder.
void LoadIdealWaveforms(TCoilCalibration& coil);

// The normalised response at z: of the AC profile for MeasureMode 1, of the DC profile otherwise.
double SimulateSignal(int32_t MeasureMode, double z);
