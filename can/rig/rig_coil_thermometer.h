#pragma once
#include <functional>

#include "can/rig/rig_object_dictionary.h"

// The coil set's thermometer behind the virtual measurement module's bridge. The sensor's resistance
// follows the rig's temperature along a fixed curve, the one the example coil set's calibration
// describes (120 Ohm at 350 K rising to 30000 Ohm at 2 K). The module turns the resistance back into a
// temperature through the resistance table the option loads; without an enabled table of at least two points
// it reports the rig's temperature as it is. Between the points both ways interpolate linearly in log(R) and
// log(T), so a table that matches the sensor gives back exactly the temperature the rig is set to.

// The sensor's resistance (Ohm) at `kelvin`; the curve is held constant beyond its ends.
double RigSensorResistance(double kelvin);

// Serves the bridge resistance (0x6121/1) and the thermometer reading (0x6004/1), and keeps the
// resistance table written through 0x6800 and 0x6801. `temperature` gives the rig's temperature (K)
// when asked, on the node's serving thread.
void AttachRigCoilThermometer(TRigObjectDictionary& od, std::function<double()> temperature);
