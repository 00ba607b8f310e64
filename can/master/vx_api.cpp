// The exported C functions of libcancomm.so: argument checks, the board lookup, and no exception
// ever crossing the C boundary.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "can/channel/can_clock.h"
#include "can/master/board_table.h"
#include "orvx/vx_can.h"

#if defined(ORVX_HAVE_CANRIG)
#include "can/rig/in_process_rig.h"
#endif

namespace {

template <class Body>
uint16_t Guarded(uint16_t handle, Body body) {
  try {
    auto master = TBoardTable::Instance().Find(handle);
    if (!master) return VX_ERR_HANDLE;
    return body(*master);
  } catch (...) {
    return VX_ERR_NO_RESOURCES;
  }
}

TBoardTable::TRigStarter RigStarter() {
#if defined(ORVX_HAVE_CANRIG)
  return [](const std::string& bus) { return StartInProcessRig(bus); };
#else
  return {};
#endif
}

}  // namespace

extern "C" {

VX_API uint16_t VX_InitBoard(uint16_t* handle, uint32_t, uint32_t, uint32_t, uint32_t) {
  try {
    return TBoardTable::Instance().Open(CanLibraryConfigFromEnvironment(), RigStarter(), handle);
  } catch (...) {
    return VX_ERR_NO_RESOURCES;
  }
}

VX_API uint16_t VX_DefineCallbacks(uint16_t handle, VX_CALLBACK pdo, VX_CALLBACK emergency, VX_CALLBACK event,
                                   VX_CALLBACK sync) {
  return Guarded(handle, [&](TCanMaster& m) { return m.DefineCallbacks(pdo, emergency, event, sync); });
}

VX_API uint16_t VX_InitInterface(uint16_t handle, uint32_t, uint32_t) {
  return Guarded(handle, [&](TCanMaster& m) { return m.Start(); });
}

VX_API uint16_t VX_ReleaseBoard(uint16_t handle) {
  try {
    return TBoardTable::Instance().Release(handle);
  } catch (...) {
    return VX_ERR_NO_RESOURCES;
  }
}

VX_API uint16_t VX_AddNode(uint16_t handle, uint8_t node, uint32_t, uint32_t, uint32_t guardTimeMs,
                           uint32_t lifeTimeFactor) {
  return Guarded(handle, [&](TCanMaster& m) { return m.AddNode(node, guardTimeMs, lifeTimeFactor); });
}

VX_API uint16_t VX_SearchNode(uint16_t handle, uint8_t node) {
  return Guarded(handle, [&](TCanMaster& m) { return m.SearchNode(node); });
}

VX_API uint16_t VX_DeleteNode(uint16_t handle, uint8_t node) {
  return Guarded(handle, [&](TCanMaster& m) { return m.DeleteNode(node); });
}

VX_API uint16_t VX_SetOperational(uint16_t handle, uint8_t node) {
  return Guarded(handle, [&](TCanMaster& m) { return m.SetOperational(node); });
}

VX_API uint16_t VX_SetPreOperational(uint16_t handle, uint8_t node) {
  return Guarded(handle, [&](TCanMaster& m) { return m.SetPreOperational(node); });
}

VX_API uint16_t VX_CreatePDO(uint16_t handle, uint8_t node, uint8_t pdo, uint32_t, uint32_t, uint8_t length,
                             uint32_t, uint32_t cobId, uint32_t) {
  return Guarded(handle, [&](TCanMaster& m) { return m.CreatePdo(node, pdo, length, cobId); });
}

VX_API uint16_t VX_ReadPDOEx(uint16_t handle, uint8_t* node, uint8_t* pdo, uint8_t* length, uint8_t data[8],
                             double* timeStamp) {
  if (!node || !pdo || !length || !data || !timeStamp) return VX_ERR_ARGUMENT;
  return Guarded(handle, [&](TCanMaster& m) {
    TPdoItem item;
    const uint16_t status = m.ReadPdo(item);
    if (status != VX_OK) return status;
    *node = item.Node;
    *pdo = item.Pdo;
    *length = item.Length;
    std::memcpy(data, item.Data.data(), 8);
    *timeStamp = item.TimeStamp;
    return status;
  });
}

VX_API uint16_t VX_WritePDO(uint16_t handle, uint8_t node, uint8_t pdo, const uint8_t data[8]) {
  return Guarded(handle, [&](TCanMaster& m) { return m.WritePdo(node, pdo, data); });
}

VX_API uint16_t VX_ReadSDO(uint16_t handle, uint8_t node, uint8_t channel, uint16_t index, uint8_t subindex,
                           uint32_t* length, uint8_t* data, uint32_t* abortCode) {
  return Guarded(handle, [&](TCanMaster& m) {
    return m.ReadSdo(node, channel, index, subindex, length, data, abortCode);
  });
}

VX_API uint16_t VX_WriteSDO(uint16_t handle, uint8_t node, uint8_t channel, uint16_t index, uint8_t subindex,
                            uint32_t length, const uint8_t* data, uint32_t* abortCode) {
  return Guarded(handle, [&](TCanMaster& m) {
    return m.WriteSdo(node, channel, index, subindex, length, data, abortCode);
  });
}

VX_API uint16_t VX_GetEmergencyObj(uint16_t handle, uint8_t* node, uint16_t* errorCode, uint8_t* byte2,
                                   uint8_t further[5]) {
  if (!node || !errorCode || !byte2 || !further) return VX_ERR_ARGUMENT;
  return Guarded(handle, [&](TCanMaster& m) {
    TEmergencyItem item;
    const uint16_t status = m.GetEmergency(item);
    if (status != VX_OK) return status;
    *node = item.Node;
    *errorCode = item.ErrorCode;
    *byte2 = item.Register;
    std::memcpy(further, item.Further.data(), 5);
    return status;
  });
}

VX_API uint16_t VX_GetEvent(uint16_t handle, uint8_t* kind, uint8_t* detail1, uint8_t* detail2,
                            uint8_t* detail3) {
  if (!kind || !detail1 || !detail2 || !detail3) return VX_ERR_ARGUMENT;
  return Guarded(handle, [&](TCanMaster& m) {
    TEventItem item;
    const uint16_t status = m.GetEvent(item);
    if (status != VX_OK) return status;
    *kind = item.Kind;
    *detail1 = item.Detail1;
    *detail2 = item.Detail2;
    *detail3 = item.Detail3;
    return status;
  });
}

VX_API uint16_t VX_CheckSync(uint16_t handle) {
  return Guarded(handle, [&](TCanMaster& m) { return m.CheckSync(); });
}

VX_API double VX_TimeStamp(void) {
  return CanClockSeconds();
}

// Not part of the CAN library's interface: the fault commands of the built-in rig (rig_control.h),
// for tests and the bench host. 0 when applied (or kept until the rig starts), 1 when malformed or
// refused, 2 when this library was built without the rig.
VX_API int32_t orvx_rig_control(const char* commands) {
#if defined(ORVX_HAVE_CANRIG)
  try {
    if (commands == nullptr) return 1;
    std::string error;
    return ControlInProcessRig(commands, error) ? 0 : 1;
  } catch (...) {
    return 1;
  }
#else
  (void)commands;
  return 2;
#endif
}

// Not part of the CAN library's interface either: with no board open, stops the built-in rig, dropping
// its modules' state (position, temperatures, faults, stored errors) and any kept fault commands, and
// starts the library's clock again. The next board opened with the rig starts a fresh one that reads
// its settings from the environment again, so a process that runs one test after another gives each
// the library as it comes up. 0 when stopped (or none ran), 1 when a board is still open (the rig
// keeps serving it), 2 when this library was built without the rig.
VX_API int32_t orvx_rig_reset(void) {
#if defined(ORVX_HAVE_CANRIG)
  if (TBoardTable::Instance().AnyOpen()) return 1;
  StopInProcessRig();
  RestartCanClock();
  return 0;
#else
  return 2;
#endif
}

// Not part of the CAN library's interface either: the built-in rig's sample. With a model line, the
// sample becomes that model (as the control command "sample ..."); with null or an empty line nothing
// changes. `answer` (size bytes, always terminated) then gets the sample's description, or why the line
// was refused. 0 done, 1 refused or no rig running, 2 built without the rig.
VX_API int32_t orvx_rig_sample(const char* line, char* answer, int32_t size) {
#if defined(ORVX_HAVE_CANRIG)
  try {
    std::string text, error;
    int32_t status = 0;
    if (line != nullptr && std::string_view(line).find_first_not_of(" \t") != std::string_view::npos) {
      if (!ControlInProcessRig(std::string("sample ") + line, error)) {
        text = error;
        status = 1;
      }
    }
    if (status == 0) {
      text = InProcessRigSample();
      if (text.empty() && line != nullptr && line[0] != '\0') {
        text = std::string("the rig has not started; it starts with the sample ") + line;
      } else if (text.empty()) {
        text = "no rig is running";
        status = 1;
      }
    }
    if (answer != nullptr && size > 0) {
      const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
      std::memcpy(answer, text.data(), n);
      answer[n] = '\0';
    }
    return status;
  } catch (...) {
    return 1;
  }
#else
  (void)line;
  if (answer != nullptr && size > 0) answer[0] = '\0';
  return 2;
#endif
}

}  // extern "C"
