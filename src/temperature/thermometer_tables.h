#pragma once
#include <cstdint>
#include <string>

class TORVXModule;

// Loading the coil thermometer's calibration into the measurement module's table memory. The tables
// come from the coil file as text in the platform's table-command form; they are named in the module
// after the coil's serial number.

// The thermometer table ("TABLE n, a, b, x, X1,Y1, X2,Y2 ..."). 1 for a text that is not such a table
// (nothing is written then); else the status of the first failed write, 0 when all went out.
int32_t LoadThermometerTable(TORVXModule& module, const std::string& text, const std::string& coilSerial);

// The magneto-resistance correction (a two-dimensional table command). 0 when loaded; -1 when the
// text is not a table this option reads or a write failed.
int32_t LoadMagnetoResistanceTable(TORVXModule& module, const std::string& text,
                                   const std::string& coilSerial);
