#include "bus/motor_table.h"

#include "files/trace.h"
#include "option/option_globals.h"

namespace {

constexpr int32_t kMm = -3;  // mm on the option's side, metres on the module's
constexpr int32_t kUnit = 1;

}  // namespace

const std::array<TSdoEntry, kMotorTableRows> kMotorModuleTable = JoinSdoTable(std::array<TSdoEntry, 38>{{
    {101, 0x6000, 1, kSdoUInt8, kUnit},    // mode
    {104, 0x6000, 2, kSdoReal32, kMm},     // position counter
    {115, 0x6000, 4, kSdoReal32, kUnit},   // not used by the option
    {111, 0x6001, 1, kSdoReal32, kMm},     // maximum acceleration
    {108, 0x6001, 2, kSdoReal32, kMm},     // velocity limit of moves (mm/s)
    {107, 0x6001, 2, kSdoReal32, kMm},     // the same object, read back
    {106, 0x6001, 3, kSdoReal32, kMm},     // target position: writing starts a move
    {113, 0x6001, 4, kSdoReal32, kMm},     // actual position
    {102, 0x6001, 5, kSdoUInt8, kUnit},    // moving: non-zero while a move runs
    {103, 0x6001, 6, kSdoUInt8, kUnit},    // not used by the option
    {109, 0x6002, 1, kSdoReal32, kUnit},   // oscillation frequency (Hz)
    {125, 0x6002, 4, kSdoUInt16, kUnit},   // not used by the option
    {118, 0x6003, 1, kSdoUInt8, kUnit},    // not used by the option
    {119, 0x6003, 2, kSdoUInt16, kUnit},   // not used by the option
    {120, 0x6003, 3, kSdoDomain, 16},      // motor results block
    {121, 0x6003, 5, kSdoUInt8, kUnit},    // not used by the option
    {122, 0x6003, 6, kSdoUInt16, kUnit},   // not used by the option
    {123, 0x6003, 7, kSdoUInt8, kUnit},    // not used by the option
    {124, 0x6003, 8, kSdoUInt8, kUnit},    // not used by the option
    {126, 0x6005, 0, kSdoUInt16, kUnit},   // configuration marker
    {127, 0x6007, 1, kSdoReal32, kUnit},   // PID Kp
    {128, 0x6007, 2, kSdoReal32, kUnit},   // PID Td
    {129, 0x6007, 3, kSdoReal32, kUnit},   // PID Ti
    {130, 0x6007, 4, kSdoReal32, kUnit},   // PID Gamma
    {131, 0x6007, 5, kSdoReal32, kUnit},   // PID ILimit
    {136, 0x600B, 1, kSdoReal32, kUnit},   // maximum following error
    {114, 0x600B, 2, kSdoReal32, kUnit},   // current limit (A)
    {105, 0x600E, 0, kSdoBool, kUnit},     // not used by the option
    {134, 0x6012, 1, kSdoUInt8, kUnit},    // 1 while the option owns the motor
    {135, 0x6012, 4, kSdoUInt8, kUnit},    // written 5 at initialisation
    {110, 0x6002, 2, kSdoReal32, kMm},     // oscillation amplitude (mm)
    {116, 0x6013, 3, kSdoReal32, kUnit},   // second drive reading
    {117, 0x6013, 4, kSdoReal32, kUnit},   // motor current (A)
    {133, 0x5D01, 4, kSdoReal32, kUnit},   // board temperature (C)
    {132, 0x5D01, 12, kSdoReal32, kUnit},  // heat-sink temperature (C)
    {141, 0x5D02, 11, kSdoUInt8, kUnit},   // not used by the option
    {142, 0x5D03, 11, kSdoReal32, kUnit},  // not used by the option
    {143, 0x5D04, 11, kSdoReal32, kUnit},  // not used by the option
}});

const TModuleClass kMotorModuleClass{"Motor", kMotorModuleTable, kSimMotor, kTraceMotor};
