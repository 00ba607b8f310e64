#pragma once

// The sample the virtual measurement module sees in its pick-up coils: a soft ferromagnet whose
// moment follows the field, with a temperature factor. Signals in volts at the module's input.
struct TRigSampleSignal {
  double InPhase = 0, Quadrature = 0;
};

// AC (mode 1): drive field in Oe, phase -90.1 degrees; DC (mode 2): phase 85 degrees, no drive.
TRigSampleSignal RigSampleSignal(int mode, double drive, double temperature, double field);
