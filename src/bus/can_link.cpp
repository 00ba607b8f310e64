/*
 * Owns the bus lifetime and every raw exchange with the CAN library. InitComm opens the board and
 * publishes the handle and library in gBus; Free withdraws them and releases the board. Between
 * those two calls, the SDO, PDO and node helpers read handle and library from gBus on each call
 * and return kBusNotOpen while the handle is 0. All SDO traffic passes through BusReadSdo and
 * BusWriteSdo, which serialize library calls under SdoLock. With the bus simulated those two
 * return VX_ERR_NO_LIBRARY, and the other helpers return 0 without calling the library.
 */
#include "bus/can_link.h"

#include <algorithm>
#include <array>

#include "bus/can_callbacks.h"
#include "bus/module.h"
#include "common/clock.h"
#include "common/number_format.h"
#include "config/settings.h"
#include "files/status.h"
#include "files/trace.h"
#include "option/option_globals.h"
#include "platform/can/can_library_loader.h"

namespace {

// The abort buffer is preset before every transfer (a library that fails without filling it then
// still reports a general error).
constexpr uint32_t kAbortPreset = 0x08000022;
// Returned by the raw transfers while OnlineState is 2 or more.
constexpr int32_t kRefused = 3;

// Null while no board is open, or after Free.
ICanLibrary* OpenLibrary() {
  return gBus.Library.load();
}

// Each byte in hex with no padding or separator: {0x0A, 0x1F} gives "a1f".
std::string HexBytes(const uint8_t* data, int32_t len) {
  std::string s;
  for (int32_t i = 0; i < len; ++i) s += Format("%x", data[i]);
  return s;
}

void TraceRaw(const char* head, int32_t node, int32_t index, int32_t subindex, int32_t len, int32_t status,
              uint32_t abortCode, const uint8_t* data) {
  // Only the measurement module's node is traced, and only with its category enabled.
  if (node != gBus.OrvxNode.load() || (TraceFlags.load() & kTraceOrvx) == 0) return;
  std::string s = Format("%s%d %.4x %d len: %d ", head, node, index, subindex, len);
  if (status != 0) s += Format("err %d code %.4x ", status, abortCode);
  if (len > 0 && data != nullptr) s += "data: " + HexBytes(data, len);
  Trace(kTraceOrvx, s);
}

bool NodeInRange(int32_t node) {
  return node >= 0 && node <= 255;
}

}  // namespace

bool BusSimulated() {
  return (gOption.SimulationMask.load() & kSimCan) != 0;
}

bool BusOpen() {
  return gBus.CanHandle.load() != 0;
}

uint16_t BusReadSdo(uint8_t node, uint16_t index, uint8_t subindex, uint32_t& length, uint8_t* data,
                    uint32_t& abortCode) {
  // Out-parameters are reset before any early return, so a closed or simulated bus reports length
  // 0 and the preset abort code.
  length = 0;
  abortCode = kAbortPreset;
  ICanLibrary* lib = OpenLibrary();
  if (lib == nullptr || BusSimulated()) return VX_ERR_NO_LIBRARY;
  // SdoLock is held for the library call only, which keeps one SDO exchange in flight across
  // threads.
  std::lock_guard lk(gBus.SdoLock);
  return lib->VX_ReadSDO(gBus.CanHandle.load(), node, 1, index, subindex, &length, data, &abortCode);
}

uint16_t BusWriteSdo(uint8_t node, uint16_t index, uint8_t subindex, uint32_t length, const uint8_t* data,
                     uint32_t& abortCode) {
  abortCode = kAbortPreset;
  ICanLibrary* lib = OpenLibrary();
  if (lib == nullptr || BusSimulated()) return VX_ERR_NO_LIBRARY;
  std::lock_guard lk(gBus.SdoLock);
  return lib->VX_WriteSDO(gBus.CanHandle.load(), node, 1, index, subindex, length, data, &abortCode);
}

TCAN::TCAN() = default;
TCAN::~TCAN() = default;

// Node numbers are copied from the settings on every call, and existing module objects are kept.
// The controller is made only on Calvon, the temperature module only on Glacio.
void TCAN::Create() {
  gBus.OrvxNode = gSettings.OrvxNode;
  gBus.MotorNode = gSettings.MotorNode;
  gBus.OvenNode = gSettings.OvenNode;
  gBus.CalvonNode = gSettings.CalvonNode;
  const auto& f = gBus.Factories;
  const int32_t platform = gOption.PlatformKind.load();
  if (!OrvxModule && f.Orvx) OrvxModule = f.Orvx();
  if (!Motor && f.Motor) Motor = f.Motor();
  if (!Oven && f.Oven) Oven = f.Oven();
  if (!Calvon && f.Calvon && platform == kPlatformCalvon) Calvon = f.Calvon();
  if (!Tcm && f.Tcm && platform == kPlatformGlacio) Tcm = f.Tcm();
}

int32_t TCAN::InitComm() {
  DeviceName = "Veltrane USB CAN Interface";
  SerialNumber.clear();
  // A simulated bus gets handle 1, so BusOpen is true although no library is loaded; BoardOpen is
  // left unset, so Free releases nothing.
  if (BusSimulated()) {
    gBus.CanHandle = 1;
    return 0;
  }
  // A board already opened returns 0 without reinitialising; DeviceName and SerialNumber above are
  // reset even so.
  if (gBus.BoardOpen.load()) return 0;

  // An injected library takes precedence; otherwise one loader is created and then kept in gBus
  // for later attempts.
  ICanLibrary* lib = gBus.InjectedLibrary;
  if (lib == nullptr) {
    if (!gBus.Loader) gBus.Loader = std::make_unique<TCanLibraryLoader>();
    std::string why;
    if (!gBus.Loader->Load(&why)) {
      ErrorStatus(-2, "CAN library not loaded: " + why);
      ErrorStatus(2, "Unable to initialize CAN controller (InitBoard)");
      return 1;
    }
    lib = gBus.Loader.get();
  }

  uint16_t handle = 0;
  // Handle 0 counts as failure, since 0 is what BusOpen reads as closed.
  if (lib->VX_InitBoard(&handle, 0, 0, 0, 0) != VX_OK || handle == 0) {
    ErrorStatus(2, "Unable to initialize CAN controller (InitBoard)");
    return 1;
  }
  // From here on a failure must give the board back, or the next attempt finds it taken.
  if (lib->VX_DefineCallbacks(handle, CanPdoCallback, CanEmergencyCallback, CanEventCallback,
                              CanSyncCallback) != VX_OK) {
    lib->VX_ReleaseBoard(handle);
    ErrorStatus(2, "Unable to initialize CAN controller( CallBacks)");
    return 1;
  }
  // The handle is published before the bus starts: the callbacks may run as soon as it does.
  gBus.CanHandle = handle;
  gBus.Library = lib;
  if (lib->VX_InitInterface(handle, 0, 0) != VX_OK) {
    // Withdrawn before the release, so that a callback running now finds a null library and
    // returns.
    gBus.Library = nullptr;
    gBus.CanHandle = 0;
    lib->VX_ReleaseBoard(handle);
    ErrorStatus(2, "Unable to initialize CAN controller (InitInterface)");
    return 1;
  }
  // BoardOpen marks a real open and is the flag Free uses to decide whether to release.
  gBus.BoardOpen = true;
  SetCanTimeSource([lib] { return lib->VX_TimeStamp(); });
  return 0;
}

int32_t TCAN::SetOperational() {
  if (BusSimulated()) return 0;
  ICanLibrary* lib = OpenLibrary();
  // SetOperational with node 0 addresses every node.
  if (!BusOpen() || lib == nullptr) return kBusNotOpen;
  const uint16_t status = lib->VX_SetOperational(gBus.CanHandle.load(), 0);
  if (status != VX_OK) ErrorStatus(2, "Unable to initialize modules (SetOperational)");
  return status;
}

// Module objects are destroyed first. The time source is cleared and the library nulled before the
// board is released, so callbacks stop using it; the handle is zeroed last.
void TCAN::Free() {
  Motor.reset();
  Oven.reset();
  OrvxModule.reset();
  Tcm.reset();
  Calvon.reset();
  ICanLibrary* lib = OpenLibrary();
  const uint16_t handle = gBus.CanHandle.load();
  // Release depends on BoardOpen rather than on the simulation mask, so a board opened before the
  // mask changed is still released.
  if (gBus.BoardOpen.load() && lib != nullptr) {
    SetCanTimeSource({});
    gBus.Library = nullptr;
    lib->VX_ReleaseBoard(handle);  // status ignored
  }
  gBus.BoardOpen = false;
  gBus.CanHandle = 0;
}

int32_t TCAN::ReadSDO(int32_t Node, int32_t Index, int32_t SubIndex, int32_t& Len, uint8_t* Data,
                      int32_t MaxLen) {
  Len = 0;
  // The refusal comes before the open check, so OnlineState 2 or more gives 3 even on a closed
  // bus.
  if (gOption.OnlineState.load() >= 2) return kRefused;
  if (!BusOpen()) return kBusNotOpen;
  if (!NodeInRange(Node) || Index < 0 || Index > 0xFFFF || SubIndex < 0 || SubIndex > 255)
    return VX_ERR_ARGUMENT;
  std::array<uint8_t, VX_SDO_MAX_DATA> buffer{};
  uint32_t received = 0;
  uint32_t abortCode = 0;
  uint16_t status = BusReadSdo(static_cast<uint8_t>(Node), static_cast<uint16_t>(Index),
                               static_cast<uint8_t>(SubIndex), received, buffer.data(), abortCode);
  if (status == VX_OK && received > VX_SDO_MAX_DATA) status = VX_ERR_PROTOCOL;
  if (status == VX_OK) {
    // With 10 bytes received: MaxLen 4 copies 4 and Len is 4; a negative MaxLen copies none; a
    // null Data leaves Len at 0.
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(received), std::max(MaxLen, 0));
    if (Data != nullptr && n > 0) std::copy_n(buffer.data(), n, Data);
    Len = Data != nullptr ? n : 0;
  }
  // Every outcome is traced, failures included, with the number of bytes copied.
  TraceRaw("SdoRd:  ", Node, Index, SubIndex, Len, status, abortCode, Data);
  return status;
}

int32_t TCAN::WriteSDO(int32_t Node, int32_t Index, int32_t SubIndex, int32_t Len, const uint8_t* Data,
                       int32_t MaxLen) {
  if (gOption.OnlineState.load() >= 2) return kRefused;
  if (!BusOpen()) return kBusNotOpen;
  // Len must fit both MaxLen and the library buffer, and a non-zero Len needs data.
  if (!NodeInRange(Node) || Index < 0 || Index > 0xFFFF || SubIndex < 0 || SubIndex > 255 || Len < 0 ||
      Len > MaxLen || Len > VX_SDO_MAX_DATA || (Len > 0 && Data == nullptr))
    return VX_ERR_ARGUMENT;
  uint32_t abortCode = 0;
  const uint16_t status =
      BusWriteSdo(static_cast<uint8_t>(Node), static_cast<uint16_t>(Index), static_cast<uint8_t>(SubIndex),
                  static_cast<uint32_t>(Len), Data, abortCode);
  TraceRaw("SdoWr:  ", Node, Index, SubIndex, Len, status, abortCode, Data);
  return status;
}

int32_t TCAN::WritePDO(int32_t Node, int32_t Pdo, const uint8_t PdoData[8]) {
  if (BusSimulated()) return 0;
  ICanLibrary* lib = OpenLibrary();
  // The bus object gBus.Can must also exist, otherwise 6.
  if (!BusOpen() || !gBus.Can || lib == nullptr) return kBusNotOpen;
  if (!NodeInRange(Node) || Pdo < 0 || Pdo > 255 || PdoData == nullptr) return VX_ERR_ARGUMENT;
  return lib->VX_WritePDO(gBus.CanHandle.load(), static_cast<uint8_t>(Node), static_cast<uint8_t>(Pdo),
                          PdoData);
}

void TCAN::ErrorStatus(int32_t mode, const std::string& status) {
  std::string text;
  // Above 1 is an error prefix, 1 or any negative value a warning prefix, and 0 adds no prefix.
  if (mode > 1) {
    text = "CAN I/O Error, ";
  } else if (mode != 0) {
    text = "CAN I/O Warning, ";
  }
  PostStatus(mode, text + status);
}

namespace {

// Common gate for node calls: simulated gives 0, closed gives 6, a node outside 0..255 gives
// VX_ERR_ARGUMENT; otherwise fn runs with the current handle.
template <typename Fn>
int32_t NodeCall(int32_t node, Fn fn) {
  if (BusSimulated()) return 0;
  ICanLibrary* lib = OpenLibrary();
  if (!BusOpen() || lib == nullptr) return kBusNotOpen;
  if (!NodeInRange(node)) return VX_ERR_ARGUMENT;
  return fn(*lib, gBus.CanHandle.load(), static_cast<uint8_t>(node));
}

}  // namespace

int32_t TCAN::AddNode(int32_t node) {
  return NodeCall(node,
                  [](ICanLibrary& l, uint16_t h, uint8_t n) { return l.VX_AddNode(h, n, 401, 0, 500, 3); });
}

int32_t TCAN::SearchNode(int32_t node) {
  return NodeCall(node, [](ICanLibrary& l, uint16_t h, uint8_t n) { return l.VX_SearchNode(h, n); });
}

int32_t TCAN::DeleteNode(int32_t node) {
  return NodeCall(node, [](ICanLibrary& l, uint16_t h, uint8_t n) { return l.VX_DeleteNode(h, n); });
}

int32_t TCAN::SetNodeOperational(int32_t node) {
  return NodeCall(node, [](ICanLibrary& l, uint16_t h, uint8_t n) { return l.VX_SetOperational(h, n); });
}

int32_t TCAN::SetPreOperational(int32_t node) {
  return NodeCall(node, [](ICanLibrary& l, uint16_t h, uint8_t n) { return l.VX_SetPreOperational(h, n); });
}

int32_t TCAN::CreatePDO(int32_t node, int32_t pdo, int32_t length, uint32_t cobId) {
  // Checked before the gate, so a bad pdo or length returns VX_ERR_ARGUMENT even on a simulated
  // bus.
  if (pdo < 0 || pdo > 255 || length < 0 || length > 8) return VX_ERR_ARGUMENT;
  return NodeCall(node, [&](ICanLibrary& l, uint16_t h, uint8_t n) {
    return l.VX_CreatePDO(h, n, static_cast<uint8_t>(pdo), 0, 1, static_cast<uint8_t>(length), 7, cobId, 0);
  });
}

int32_t SendBusKeepAlive() {
  uint8_t data[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // Byte 7 carries the counter. After 127 the stored counter is 0, so successive frames carry ...,
  // 126, 127, 0, 1.
  const int32_t counter = gBus.KeepAliveCounter.load();
  data[7] = static_cast<uint8_t>(counter);
  gBus.KeepAliveCounter = counter >= 127 ? 0 : counter + 1;
  return TCAN::WritePDO(15, 1, data);
}
