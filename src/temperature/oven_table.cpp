#include "temperature/oven_table.h"

#include "files/trace.h"
#include "option/option_globals.h"

namespace {
constexpr int32_t kUnit = 1;
}  // namespace

const std::array<TSdoEntry, kOvenTableRows> kOvenModuleTable = JoinSdoTable(std::array<TSdoEntry, 29>{{
    {189, 0x6000, 1, kSdoReal32, kUnit},  // temperature set point, K
    {190, 0x6000, 2, kSdoReal32, kUnit},  // set-point rate
    {191, 0x6000, 3, kSdoUInt8, 0},       // approach mode
    {192, 0x6000, 4, kSdoUInt8, 0},       // move to target: 1 go, 0 stop
    {193, 0x6001, 1, kSdoReal32, kUnit},  // reads 0 after a module restart
    {194, 0x6001, 2, kSdoReal32, kUnit},  // not used
    {195, 0x6001, 5, kSdoUInt16, 0},      // status word
    {196, 0x6002, 1, kSdoUInt8, 0},       // heater mode: 0 off, 3 heater test
    {197, 0x6002, 2, kSdoReal32, kUnit},  // heater test current
    {198, 0x6002, 3, kSdoReal32, kUnit},  // not used
    {199, 0x6003, 1, kSdoReal32, kUnit},  // minimum temperature, K
    {200, 0x6003, 2, kSdoReal32, kUnit},  // maximum temperature, K
    {201, 0x6003, 3, kSdoReal32, kUnit},  // not used
    {202, 0x6003, 4, kSdoReal32, kUnit},  // not used
    {203, 0x6005, 1, kSdoUInt8, 0},       // reverse heartbeat: written 1
    {204, 0x6005, 2, kSdoUInt32, 0},      // heartbeat time-out
    {205, 0x6004, 5, kSdoReal32, kUnit},  // not used
    {206, 0x6010, 1, kSdoUInt8, 0},       // not used
    {207, 0x1800, 2, kSdoUInt8, 0},       // transmission type of the first transmit PDO
    {208, 0x6004, 1, kSdoReal32, kUnit},  // not used
    {209, 0x6004, 2, kSdoReal32, kUnit},  // not used
    {210, 0x6004, 3, kSdoReal32, kUnit},  // not used
    {211, 0x6004, 4, kSdoReal32, kUnit},  // not used
    {212, 0x6200, 1, kSdoReal32, kUnit},  // not used
    {213, 0x6400, 1, kSdoReal32, kUnit},  // not used
    {214, 0x6400, 2, kSdoReal32, kUnit},  // not used
    {215, 0x6400, 3, kSdoReal32, kUnit},  // not used
    {216, 0x6400, 4, kSdoReal32, kUnit},  // not used
    {217, 0x6500, 2, kSdoUInt8, kUnit},   // not used
}});

const TSdoLabels kOvenSdoLabels = {
    // write labels by type code 0..12: booleans, unsigned integers, reals and blocks only
    {nullptr, "B8: ", nullptr, nullptr, nullptr, "U8: ", "U16: ", "U32: ", "S32: ", nullptr, nullptr,
     "Dom: ", nullptr},
    {nullptr, "B8: ", nullptr, nullptr, nullptr, "U8: ", "U16: ", "U32: ", "S32: ", nullptr, nullptr,
     "Dom: ", nullptr},
};

const TModuleClass kOvenModuleClass{"Oven", kOvenModuleTable, kSimOven, kTraceOven, &kOvenSdoLabels};
