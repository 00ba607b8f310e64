#pragma once
#include <cstdint>
#include <functional>

// The simulated measurement module's sample: a soft ferromagnet whose moment follows the field with
// a temperature factor, seen through the pick-up coils with a fixed phase.

struct TSimulationInputs {
  int32_t MeasureType = 0;    // 1 AC, 2 DC (anything else is taken as DC)
  int32_t PointType = 0;      // AC point 1..7; anything else 0
  double Drive = 0;           // Oe (AC)
  double Temperature = 300;   // K; not above 0 gives 300
  double Field = 0;           // Oe
  double PositionFactor = 1;  // the coil profile at the sample's position (1 when no scan runs)
  int32_t Gain = 1;           // whole gain, at least 1
  double Rho = 0.5;           // the random draw in [0, 1)
};

struct TSimulatedSignal {
  double I1 = 0, Q1 = 0, I2 = 0, Q2 = 0;  // V
  double SdI = 0, SdQ = 0;                // standard deviations of channel 1
};

// The reading the model gives for these inputs (20 identical samples, like the module's averaging).
TSimulatedSignal ComputeSimulatedSignal(const TSimulationInputs& in);

// The random draw of the simulation; tests fix it. An empty function restores the generator.
void SetSimulationRandom(std::function<double()> source);
double SimulationRandom();
