// Feeds arbitrary CAN traffic through the four bus callbacks as the CAN library's thread runs them:
// process data (module readings, scan captures, motor positions, oven temperatures), emergencies,
// network events and SYNCs, from nodes the option knows and from any other. Whatever arrives, the
// callbacks stay within their buffers, stop at their per-run bound, store a reading only with its
// good status, and raise a module fault only for the learned fatal emergency of that module.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "bus/bus_state.h"
#include "bus/can_callbacks.h"
#include "platform/can/can_library.h"
#include "platform/ui_loop.h"

namespace {

// Serves the items the input describes; every other operation fails.
class TFuzzCanLibrary final : public ICanLibrary {
 public:
  struct TPdo {
    uint8_t Node, Pdo, Length, Data[8];
    double Time;
  };
  struct TEmcy {
    uint8_t Node;
    uint16_t Code;
    uint8_t Byte2, Further[5];
  };
  std::deque<TPdo> Pdos;
  std::deque<TEmcy> Emcys;
  std::deque<uint8_t> Events;  // four bytes an event
  size_t Syncs = 0;

  uint16_t VX_InitBoard(uint16_t*, uint32_t, uint32_t, uint32_t, uint32_t) override { return 1; }
  uint16_t VX_DefineCallbacks(uint16_t, TCallback, TCallback, TCallback, TCallback) override { return 1; }
  uint16_t VX_InitInterface(uint16_t, uint32_t, uint32_t) override { return 1; }
  uint16_t VX_ReleaseBoard(uint16_t) override { return 1; }
  uint16_t VX_AddNode(uint16_t, uint8_t, uint32_t, uint32_t, uint32_t, uint32_t) override { return 1; }
  uint16_t VX_SearchNode(uint16_t, uint8_t) override { return 1; }
  uint16_t VX_DeleteNode(uint16_t, uint8_t) override { return 1; }
  uint16_t VX_SetOperational(uint16_t, uint8_t) override { return 1; }
  uint16_t VX_SetPreOperational(uint16_t, uint8_t) override { return 1; }
  uint16_t VX_CreatePDO(uint16_t, uint8_t, uint8_t, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t,
                        uint32_t) override {
    return 1;
  }
  uint16_t VX_ReadPDOEx(uint16_t, uint8_t* node, uint8_t* pdo, uint8_t* length, uint8_t data[8],
                        double* timeStamp) override {
    if (Pdos.empty()) return VX_EMPTY;
    const TPdo& p = Pdos.front();
    *node = p.Node;
    *pdo = p.Pdo;
    *length = p.Length;
    std::memcpy(data, p.Data, 8);
    *timeStamp = p.Time;
    Pdos.pop_front();
    return VX_OK;
  }
  uint16_t VX_WritePDO(uint16_t, uint8_t, uint8_t, const uint8_t*) override { return 1; }
  uint16_t VX_ReadSDO(uint16_t, uint8_t, uint8_t, uint16_t, uint8_t, uint32_t*, uint8_t*,
                      uint32_t*) override {
    return 1;
  }
  uint16_t VX_WriteSDO(uint16_t, uint8_t, uint8_t, uint16_t, uint8_t, uint32_t, const uint8_t*,
                       uint32_t*) override {
    return 1;
  }
  uint16_t VX_GetEmergencyObj(uint16_t, uint8_t* node, uint16_t* code, uint8_t* byte2,
                              uint8_t further[5]) override {
    if (Emcys.empty()) return VX_EMPTY;
    const TEmcy& e = Emcys.front();
    *node = e.Node;
    *code = e.Code;
    *byte2 = e.Byte2;
    std::memcpy(further, e.Further, 5);
    Emcys.pop_front();
    return VX_OK;
  }
  uint16_t VX_GetEvent(uint16_t, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d) override {
    if (Events.size() < 4) return VX_EMPTY;
    *a = Events[0];
    *b = Events[1];
    *c = Events[2];
    *d = Events[3];
    Events.erase(Events.begin(), Events.begin() + 4);
    return VX_OK;
  }
  uint16_t VX_CheckSync(uint16_t) override {
    if (Syncs == 0) return VX_EMPTY;
    --Syncs;
    return VX_OK;
  }
  double VX_TimeStamp() override { return 0.0; }
};

// Reads the input front to back; past its end every byte is 0.
struct TReader {
  const uint8_t* Data;
  size_t Size, Pos = 0;
  uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
  bool AtEnd() const { return Pos >= Size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TReader in{data, size};
  TFuzzCanLibrary lib;
  gBus.Reset();
  gBus.ResetScanCapture();
  const uint8_t config = in.Byte();
  gBus.ScanCaptureOn = (config & 1) != 0;
  gBus.OvenUsingPDOs = (config & 2) != 0;
  gBus.PdoStatsOn = (config & 4) != 0;
  // The learned fatal descriptions (never 0 once learned).
  const int32_t dspMissing = in.Byte(), tcmFault = in.Byte();
  gBus.OrvxDspMissingEmcy = dspMissing;
  gBus.TcmFaultEmcy = tcmFault;
  while (!in.AtEnd()) {
    switch (in.Byte() % 4) {
      case 0: {
        TFuzzCanLibrary::TPdo p{};
        p.Node = in.Byte();
        p.Pdo = in.Byte();
        p.Length = in.Byte();
        for (auto& b : p.Data) b = in.Byte();
        p.Time = in.Byte() * 0.25;
        lib.Pdos.push_back(p);
        break;
      }
      case 1: {
        TFuzzCanLibrary::TEmcy e{};
        e.Node = in.Byte();
        e.Code = static_cast<uint16_t>(in.Byte() << 8 | in.Byte());
        e.Byte2 = in.Byte();
        for (auto& b : e.Further) b = in.Byte();
        lib.Emcys.push_back(e);
        break;
      }
      case 2:
        for (int i = 0; i < 4; ++i) lib.Events.push_back(in.Byte());
        break;
      default:
        lib.Syncs += in.Byte();
        break;
    }
  }
  const size_t pdos = lib.Pdos.size();
  gBus.CanHandle = 1;
  gBus.Library = &lib;
  CanPdoCallback(0, 0);
  CanEmergencyCallback(0, 0);
  CanEventCallback(0, 0);
  CanSyncCallback(0, 0);
  gBus.Library = nullptr;

  const auto count = [](const auto& buffer) { return static_cast<size_t>(buffer.Count.load()); };
  if (count(gBus.ScanCh1) + count(gBus.ScanCh2) + count(gBus.ScanMotor) > pdos) std::abort();
  if (!gBus.ScanCaptureOn.load() && count(gBus.ScanCh1) + count(gBus.ScanCh2) + count(gBus.ScanMotor) > 0)
    std::abort();
  {
    std::lock_guard lk(gBus.PdoStatsLock);
    if (gBus.PdoSampleStatus != 1 && gBus.PdoSample != 0.0f) std::abort();
  }
  const int32_t orvxFault = gBus.OrvxFault.load(), tcm = gBus.TcmFault.load();
  if (orvxFault != 0 && (orvxFault != 2 || dspMissing == 0)) std::abort();
  if (tcm != 0 && (tcm != 15 || tcmFault == 0)) std::abort();
  ui::DropPending();
  return 0;
}
