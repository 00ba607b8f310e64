#pragma once

// The pick-up coils' response to a point sample on their axis, as the rig's measurement module sees it:
// two counter-wound coils of 120 x 13 turns centred at +-9.95 mm and a correction pair of 7 x 50 turns
// at +-10.3 mm wound the other way (wire pitch 0.117 mm, inner radius 4.6355 mm).

// The AC response (mode 1) of a sample z mm above the coil centre, normalised to a largest magnitude
// of 1 (an odd curve: nothing at the centre, largest in each coil). Otherwise (DC) the first harmonic
// of an oscillation of `amplitude` mm about z through it, normalised so that a 1 mm oscillation gives
// a largest magnitude of 1 (largest at the centre).
double RigCoilFactor(int mode, double z, double amplitude);
