/*
 * Drives the platform controller as a bus module whose class is fixed by a 45-row SDO table, label
 * sets and the system simulation bit. The constructor takes the node number from gBus. Initialize
 * adds and searches the node, refuses a controller in its boot loader, reads its name and
 * versions, then moves its transmit PDO off the factory identifier. CalvonController finds the
 * object among the bus's modules for other code, such as the bring-up's temperature read.
 */
#include "bus/calvon.h"

#include <array>
#include <vector>

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "files/trace.h"
#include "option/option_globals.h"

namespace {

// 45 rows, in the controller's own order; scanned whole (there is no end mark).
constexpr std::array<TSdoEntry, 45> kCalvonTable{{
    {144, 0x1008, 0, kSdoDomain, 0}, {145, 0x1009, 0, kSdoDomain, 0}, {146, 0x100A, 0, kSdoDomain, 0},
    {147, 0x2000, 0, kSdoUInt8, 0},  {148, 0x2003, 0, kSdoUInt8, 0},  {149, 0x5FFF, 1, kSdoUInt32, 0},
    {150, 0x6800, 1, kSdoUInt8, 0},  {151, 0x6800, 6, kSdoUInt8, 0},  {152, 0x6800, 7, kSdoUInt8, 0},
    {153, 0x6800, 8, kSdoUInt8, 0},  {154, 0x6800, 4, kSdoUInt8, 0},  {155, 0x6801, 1, kSdoUInt8, 0},
    {156, 0x6801, 2, kSdoReal32, 0}, {157, 0x6801, 3, kSdoReal32, 0}, {158, 0x6038, 1, kSdoUInt8, 0},
    {159, 0x6038, 2, kSdoUInt8, 0},  {169, 0x6038, 4, kSdoUInt32, 0}, {160, 0x6800, 5, kSdoBytes255, 0},
    {163, 0x6000, 1, kSdoReal32, 0}, {171, 0x6000, 2, kSdoUInt16, 0}, {161, 0x6000, 3, kSdoReal32, 0},
    {170, 0x6000, 4, kSdoUInt16, 0}, {162, 0x6010, 9, kSdoReal32, 0}, {164, 0x6025, 1, kSdoBytes255, 0},
    {165, 0x6025, 0, kSdoUInt8, 0},  {166, 0x6025, 2, kSdoUInt8, 0},  {167, 0x6025, 3, kSdoUInt8, 0},
    {168, 0x6025, 4, kSdoUInt8, 0},  {172, 0x610B, 1, kSdoReal32, 0}, {173, 0x610B, 6, kSdoReal32, 0},
    {174, 0x610B, 5, kSdoReal32, 0}, {175, 0x6024, 1, kSdoReal32, 0}, {176, 0x6024, 2, kSdoReal32, 0},
    {177, 0x6024, 3, kSdoReal32, 0}, {178, 0x6024, 4, kSdoReal32, 0}, {179, 0x6020, 1, kSdoReal32, 0},
    {180, 0x6020, 2, kSdoReal32, 0}, {181, 0x6020, 3, kSdoUInt8, 0},  {182, 0x6020, 4, kSdoUInt8, 0},
    {183, 0x6021, 1, kSdoReal32, 0}, {184, 0x6021, 2, kSdoReal32, 0}, {185, 0x6021, 3, kSdoUInt8, 0},
    {186, 0x6021, 5, kSdoUInt8, 0},  {187, 0x1800, 1, kSdoUInt32, 0}, {188, 0x1800, 2, kSdoUInt8, 0},
}};

// The controller writes reals as "S32: " and texts as "String: "; it reads no signed integers.
const TSdoLabels kCalvonLabels = {
    {nullptr, "B8: ", "U8: ", "U16: ", "U32: ", "U8: ", "U16: ", "U32: ", "S32: ", nullptr, nullptr,
     "Dom: ", "String: "},
    {nullptr, "B8: ", nullptr, nullptr, nullptr, "U8: ", "U16: ", "U32: ", "S32: ", nullptr, nullptr,
     "Dom: ", nullptr},
};

// Binds the name, the table, the kSimSystem simulation bit, the trace flag and the labels, so that
// every TCalvon shares them.
const TModuleClass kCalvonClass{"Calvon Controller", kCalvonTable, kSimSystem, kTraceCalvon, &kCalvonLabels};

}  // namespace

TCalvon::TCalvon() : TModule(kCalvonClass) {
  nodeId = gBus.CalvonNode.load();
}

bool TCalvon::IsSimulated() const {
  // Either the system or the CAN simulation bit makes the controller simulated; callers then skip
  // transfers, as SendSDO does below by answering 0.
  return (gOption.SimulationMask.load() & (kSimSystem | kSimCan)) != 0;
}

int32_t TCalvon::SendSDO(int32_t param, const std::string& SendString) {
  // 6 is the same answer every module operation gives while CanHandle is 0. The text goes out as
  // its raw bytes, without a terminating NUL.
  if (!BusOpen()) return 6;
  if (IsSimulated()) return 0;
  const std::vector<uint8_t> bytes(SendString.begin(), SendString.end());
  return SendBlock(param, bytes);
}

int32_t TCalvon::Initialize(int32_t CanId) {
  nodeId = CanId;
  ModuleName = "Calvon Controller";
  DeviceName = "Veltrane Calvon Controller";
  HardwareVersion = SoftwareVersion = "unknown";
  // On a simulated bus the controller counts as initialised without touching the node, and both
  // versions read "Simulating".
  if (BusSimulated()) {
    HardwareVersion = SoftwareVersion = "Simulating";
    return 0;
  }
  const std::string head = "Unable to initialize " + ModuleName;
  if (!BusOpen()) {
    TCAN::ErrorStatus(2, head + " (NotInitialized)");
    return 6;
  }
  // Logs the failed step and returns its status, or 1 when that status was 0, so a boot-state
  // check whose read succeeded still ends as a failure and never as 0.
  auto fail = [&](int32_t status, const char* what) {
    TCAN::ErrorStatus(2, head + what);
    return status != 0 ? status : 1;
  };
  if (const int32_t st = TCAN::AddNode(CanId); st != 0) return fail(st, " (Add Node)");
  if (const int32_t st = TCAN::SearchNode(CanId); st != 0) return fail(st, " (SearchNode)");
  // A controller still in its boot loader cannot serve the option.
  int32_t boot = -1;
  // boot starts at -1, so a read that does not fill it counts as still booting.
  if (const int32_t st = ReadSDO(kCalvonBootState, boot); st != 0 || boot != 0)
    return fail(st, " (InBootState)");
  if (const int32_t st = ReadText(kCalvonDeviceName, DeviceName); st != 0) return fail(st, " (DeviceName)");
  if (const int32_t st = ReadText(kCalvonHardwareVersion, HardwareVersion); st != 0)
    return fail(st, " (HardwareVersion)");
  if (const int32_t st = ReadText(kCalvonSoftwareVersion, SoftwareVersion); st != 0)
    return fail(st, " (SoftwareVersion)");
  // From the factory the controller's transmit PDO 1 shares its identifier with another node's; the
  // option moves it to its own identifier, sent on every change.
  double cob = 0;
  // A failed read or a different identifier leaves the PDO as it is; the results of both writes
  // are not checked and Initialize still returns 0.
  if (ReadSDO(kCalvonTxPdoCob, cob) == 0 && static_cast<int32_t>(cob) == kCalvonFactoryPdoCob) {
    SendSDO(kCalvonTxPdoCob, kCalvonOptionPdoCob);
    SendSDO(kCalvonTxPdoType, 255);
  }
  return 0;
}

TCalvon* CalvonController() {
  // Null when there is no bus object, or when its Calvon slot is empty or holds an object that is
  // not a TCalvon.
  if (!gBus.Can) return nullptr;
  return dynamic_cast<TCalvon*>(gBus.Can->Calvon.get());
}
