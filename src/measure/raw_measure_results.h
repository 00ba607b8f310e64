#pragma once
#include <cstdint>

// The measurement module's reading of one acquisition step, as its result read fills it; one raw-file
// row. Times in s, temperature in K, field and drive in Oe (mm for a DC drive), frequency in Hz,
// position in mm, signals in V, trim phase in degrees.
struct TRawMeasureResults {
  double time = 0;
  int32_t measureType = 0;  // 1 AC, 2 DC
  int32_t pointType = 0;    // the point of the AC scheme
  double temperature = 0;
  double field = 0;
  double drive = 0;
  double frequency = 0;
  double gain = 0;
  double actualPosition = 0;
  double ch1_inPhase = 0;
  double ch1_quadrature = 0;
  double ch2_inPhase = 0;
  double ch2_quadrature = 0;
  double trim_ratio = 0;
  double trim_phase = 0;
  int32_t null_status = 0;
  double maxSig = 0;
  double maxCal = 0;
};
