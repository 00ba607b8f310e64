/*
 * Turns the run conditions into in-phase and quadrature pick-up voltages: a moment from the
 * field's magnitude times a temperature factor, signed by the field.
 */
#include "can/rig/rig_sample_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TRigSampleSignal RigSampleSignal(int mode, double drive, double temperature, double field) {
  // Temperatures at or below 0 fall back to 300, and field magnitudes below 100 count as 100.
  const double t = temperature > 0 ? temperature : 300.0;
  const double h = std::max(std::fabs(field), 100.0);
  const double moment = 0.1 * (std::sqrt(4.84 * h * h + 6.25e6) - 2500.0) / (2.0 * h);
  const double thermal = 1.09 * std::sqrt(t) * std::exp(-0.2 * std::sqrt(t));
  double s = 0.1 * moment * thermal;
  const bool ac = mode == 1;
  if (ac) s *= drive / 250.0;
  if (field < 0) s = -s;
  const double phase = (ac ? -90.1 : 85.0) * std::numbers::pi / 180.0;
  return {s * std::cos(phase), s * std::sin(phase)};
}
