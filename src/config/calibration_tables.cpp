/*
 * Lists CoilCal's 26 calibration tables in one array of pointers, so install and uninstall reset
 * each of them by the same loop.
 */
#include "config/calibration_tables.h"

#include "config/coil_config.h"

std::array<TTableXY*, kCalibrationTableCount> CalibrationTables() {
  auto& c = CoilCal;
  std::array<TTableXY*, kCalibrationTableCount> all{
      &c.Tc1Table, &c.Tc2Table, &c.Tx1Table, &c.AmplitudeCorrection, &c.ScanTableAC, &c.ScanTableDC};
  for (int32_t slot = 1; slot <= kTrimTableSlots; ++slot) {
    // Slot 1 lands at positions 6 and 16, slot 10 at 15 and 25; element 0 of each trim array is
    // never listed.
    all[5 + slot] = &c.TrimRatioTable[slot];
    all[15 + slot] = &c.TrimPhaseTable[slot];
  }
  return all;
}

void CreateCalibrationTables() {
  for (TTableXY* t : CalibrationTables()) *t = TTableXY(TTableXY::kAxisLinear, TTableXY::kAxisLinear);
}

void FreeCalibrationTables() {
  for (TTableXY* t : CalibrationTables()) t->Clear();
}
