#include "lockin/orvx_module_table.h"

#include "files/trace.h"
#include "option/option_globals.h"

namespace {

// Type-8 rows carry scale 1 (the module works in Oe, Hz, s and V); block rows carry their length.
constexpr int32_t kUnit = 1;

}  // namespace

const std::array<TSdoEntry, kOrvxTableRows> kOrvxModuleTable = JoinSdoTable(std::array<TSdoEntry, 90>{{
    // Drive, averaging, gain and run control as set.
    {7, 0x6000, 1, kSdoReal32, kUnit},   // drive field (Oe)
    {8, 0x6000, 2, kSdoReal32, kUnit},   // drive frequency (Hz)
    {9, 0x6000, 3, kSdoReal32, kUnit},   // averaging time (s)
    {10, 0x6000, 4, kSdoReal32, kUnit},  // gain (-2: autorange)
    {11, 0x6000, 5, kSdoUInt16, 0},      // measure mode: 1 AC, 2 DC
    {12, 0x6000, 6, kSdoUInt8, 0},       // run control: 1 trigger, 0 stop
    // The module's own drive limits.
    {21, 0x6060, 1, kSdoReal32, kUnit},  // drive field minimum
    {23, 0x6060, 3, kSdoReal32, kUnit},  // drive frequency minimum
    {22, 0x6060, 2, kSdoReal32, kUnit},  // drive field maximum
    {24, 0x6060, 4, kSdoReal32, kUnit},  // drive frequency maximum
    // What the module applies, its results and status.
    {13, 0x6001, 1, kSdoReal32, kUnit},  // actual drive field
    {14, 0x6001, 2, kSdoReal32, kUnit},  // actual drive frequency
    {15, 0x6001, 3, kSdoReal32, kUnit},  // actual averaging time
    {16, 0x6001, 4, kSdoReal32, kUnit},  // actual gain
    {17, 0x6001, 5, kSdoReal32, kUnit},  // actual measure mode
    {18, 0x6001, 6, kSdoDomain, 44},     // result block
    {19, 0x6001, 7, kSdoUInt8, 0},       // measurement status
    {20, 0x6002, 1, kSdoInt32, 0},       // result sequence number
    {59, 0x6002, 2, kSdoInt32, 0},       // measure count
    // Channel 1 statistics; 31 = channel 1 maximum signal (V).
    {25, 0x6002, 3, kSdoReal32, kUnit},
    {26, 0x6002, 4, kSdoReal32, kUnit},
    {27, 0x6002, 5, kSdoReal32, kUnit},
    {28, 0x6002, 6, kSdoReal32, kUnit},
    {29, 0x6002, 7, kSdoReal32, kUnit},
    {30, 0x6002, 8, kSdoReal32, kUnit},
    {31, 0x6002, 9, kSdoReal32, kUnit},
    // Channel 2 counters and statistics; 40 = channel 2 maximum signal (V).
    {32, 0x6003, 1, kSdoInt32, 0},
    {33, 0x6003, 2, kSdoInt32, 0},
    {34, 0x6003, 3, kSdoReal32, kUnit},
    {35, 0x6003, 4, kSdoReal32, kUnit},
    {36, 0x6003, 5, kSdoReal32, kUnit},
    {37, 0x6003, 6, kSdoReal32, kUnit},
    {38, 0x6003, 7, kSdoReal32, kUnit},
    {39, 0x6003, 8, kSdoReal32, kUnit},
    {40, 0x6003, 9, kSdoReal32, kUnit},
    {58, 0x6005, 1, kSdoUInt16, 0},  // reverse heartbeat time-out (s)
    // Nulling.
    {41, 0x6010, 1, kSdoReal32, kUnit},  // nulling field (Oe)
    {42, 0x6010, 2, kSdoReal32, kUnit},  // nulling frequency (Hz)
    {43, 0x6010, 3, kSdoReal32, kUnit},  // nulling averaging time (s)
    {44, 0x6010, 4, kSdoUInt8, 0},       // nulling command
    {46, 0x6011, 1, kSdoReal32, kUnit},  // trim ratio
    {47, 0x6011, 2, kSdoReal32, kUnit},  // trim phase (degrees)
    {48, 0x6011, 3, kSdoUInt8, 0},       // nulling status
    {45, 0x6015, 6, kSdoReal32, kUnit},  // target phase (degrees)
    {49, 0x6030, 1, kSdoUInt8, 0},       // written 0 when initialisation is complete
    {50, 0x6040, 2, kSdoReal32, kUnit},  // signal scale
    // Coil constants: 54 drive coil B/I, 56 trim coil B/I.
    {54, 0x6050, 1, kSdoReal32, kUnit},
    {55, 0x6050, 2, kSdoReal32, kUnit},
    {56, 0x6050, 3, kSdoReal32, kUnit},
    {57, 0x6050, 4, kSdoReal32, kUnit},
    // Resistance bridge.
    {60, 0x6100, 1, kSdoUInt8, 0},
    {61, 0x6101, 1, kSdoUInt8, 0},       // current/voltage mode
    {62, 0x6101, 2, kSdoUInt8, 0},       // state
    {63, 0x6101, 3, kSdoReal32, kUnit},  // voltage
    {64, 0x6101, 4, kSdoReal32, kUnit},  // current
    {65, 0x6101, 5, kSdoReal32, kUnit},  // power
    {66, 0x6121, 1, kSdoReal32, kUnit},  // resistance
    // Thermometer, line frequency, analog output, operation trace.
    {88, 0x6004, 1, kSdoReal32, kUnit},
    {89, 0x6004, 2, kSdoInt16, 0},
    {90, 0x6A00, 1, kSdoInt16, 0},  // line frequency set (0 = not yet)
    {91, 0x6A00, 3, kSdoInt16, 0},  // line frequency (Hz)
    {92, 0x6020, 1, kSdoUInt16, 0},
    {98, 0x7000, 20, kSdoUInt32, 0},
    {99, 0x7000, 21, kSdoUInt32, 0},
    // Resistance (thermometer) table.
    {67, 0x6800, 1, kSdoUInt8, 0},    // number
    {68, 0x6800, 4, kSdoUInt8, 0},    // state (write)
    {69, 0x6800, 5, kSdoDomain, 16},  // name
    {70, 0x6800, 6, kSdoUInt8, 0},    // number of points
    {71, 0x6800, 7, kSdoUInt8, 0},    // table command, first number
    {72, 0x6800, 8, kSdoUInt8, 0},    // table command, second number
    {73, 0x6800, 9, kSdoUInt8, 0},    // state (read)
    {74, 0x6801, 1, kSdoUInt8, 0},    // point number (from 1)
    {75, 0x6801, 2, kSdoReal32, kUnit},
    {76, 0x6801, 3, kSdoReal32, kUnit},
    // Magnetoresistance table.
    {77, 0x6802, 1, kSdoUInt8, 0},    // number
    {78, 0x6802, 4, kSdoUInt8, 0},    // state (write)
    {79, 0x6802, 5, kSdoDomain, 16},  // name
    {80, 0x6802, 6, kSdoUInt8, 0},    // number of temperatures
    {81, 0x6802, 7, kSdoUInt8, 0},    // number of fields
    {82, 0x6802, 8, kSdoUInt8, 0},    // temperature math code
    {83, 0x6802, 9, kSdoUInt8, 0},    // field math code
    {84, 0x6802, 10, kSdoUInt8, 0},   // state (read)
    {85, 0x6803, 1, kSdoUInt8, 0},    // temperature number
    {86, 0x6803, 2, kSdoUInt8, 0},    // field number
    {87, 0x6803, 3, kSdoReal32, kUnit},
    // Waveform recorder.
    {93, 0x6400, 1, kSdoUInt8, 0},   // control: 255 reset, 0 start; reads 1 once recording
    {94, 0x6400, 2, kSdoUInt16, 0},  // number of points
    {95, 0x6400, 3, kSdoUInt16, 0},  // channel
    {96, 0x6401, 1, kSdoReal32, kUnit},
    {97, 0x6401, 2, kSdoReal32, kUnit},
}});

const TModuleClass kOrvxModuleClass{"ORVX II", kOrvxModuleTable, kSimOrvx, kTraceOrvx};
