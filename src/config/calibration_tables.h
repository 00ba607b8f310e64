#pragma once
#include <array>
#include <cstdint>

#include "config/table_xy.h"

// The calibration tables of the coil set live in CoilCal: the three tau tables, the amplitude
// correction, the two ideal scan waveforms and ten slots each of trim ratio and trim phase (NIMB) --
// 26 tables in all. Install creates them empty and Uninstall frees them; in between the coil file load
// fills them.
inline constexpr int32_t kCalibrationTableCount = 26;

// Empties every table (linear axes), for install.
void CreateCalibrationTables();

// Empties every table, for uninstall: nothing the coil file gave survives the option.
void FreeCalibrationTables();

// The 26 tables, in a fixed order: Tc1Table, Tc2Table, Tx1Table, AmplitudeCorrection, ScanTableAC,
// ScanTableDC, TrimRatioTable[1..10], TrimPhaseTable[1..10].
std::array<TTableXY*, kCalibrationTableCount> CalibrationTables();
