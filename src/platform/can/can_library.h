#pragma once
#include <cstdint>

#include "orvx/vx_can.h"

// The option's view of the CAN library: one method per VX_* operation, with the library's arguments
// in the library's order and its 16-bit statuses (VX_OK, VX_EMPTY, VX_ERR_* of orvx/vx_can.h).
// Production code goes through TCanLibraryLoader (the shared library loaded by name); tests use a
// recording fake. Implementations are callable from any thread.
class ICanLibrary {
 public:
  using TCallback = VX_CALLBACK;

  virtual ~ICanLibrary() = default;

  virtual uint16_t VX_InitBoard(uint16_t* handle, uint32_t reserved1, uint32_t reserved2, uint32_t reserved3,
                                uint32_t reserved4) = 0;
  virtual uint16_t VX_DefineCallbacks(uint16_t handle, TCallback pdo, TCallback emergency, TCallback event,
                                      TCallback sync) = 0;
  virtual uint16_t VX_InitInterface(uint16_t handle, uint32_t reserved1, uint32_t reserved2) = 0;
  virtual uint16_t VX_ReleaseBoard(uint16_t handle) = 0;
  virtual uint16_t VX_AddNode(uint16_t handle, uint8_t node, uint32_t profile, uint32_t reserved,
                              uint32_t guardTimeMs, uint32_t lifeTimeFactor) = 0;
  virtual uint16_t VX_SearchNode(uint16_t handle, uint8_t node) = 0;
  virtual uint16_t VX_DeleteNode(uint16_t handle, uint8_t node) = 0;
  virtual uint16_t VX_SetOperational(uint16_t handle, uint8_t node) = 0;
  virtual uint16_t VX_SetPreOperational(uint16_t handle, uint8_t node) = 0;
  virtual uint16_t VX_CreatePDO(uint16_t handle, uint8_t node, uint8_t pdo, uint32_t reserved1,
                                uint32_t reserved2, uint8_t length, uint32_t reserved3, uint32_t cobId,
                                uint32_t reserved4) = 0;
  virtual uint16_t VX_ReadPDOEx(uint16_t handle, uint8_t* node, uint8_t* pdo, uint8_t* length,
                                uint8_t data[8], double* timeStamp) = 0;
  virtual uint16_t VX_WritePDO(uint16_t handle, uint8_t node, uint8_t pdo, const uint8_t data[8]) = 0;
  // data holds VX_SDO_MAX_DATA (255) bytes.
  virtual uint16_t VX_ReadSDO(uint16_t handle, uint8_t node, uint8_t channel, uint16_t index,
                              uint8_t subindex, uint32_t* length, uint8_t* data, uint32_t* abortCode) = 0;
  virtual uint16_t VX_WriteSDO(uint16_t handle, uint8_t node, uint8_t channel, uint16_t index,
                               uint8_t subindex, uint32_t length, const uint8_t* data,
                               uint32_t* abortCode) = 0;
  virtual uint16_t VX_GetEmergencyObj(uint16_t handle, uint8_t* node, uint16_t* errorCode, uint8_t* byte2,
                                      uint8_t further[5]) = 0;
  virtual uint16_t VX_GetEvent(uint16_t handle, uint8_t* kind, uint8_t* detail1, uint8_t* detail2,
                               uint8_t* detail3) = 0;
  virtual uint16_t VX_CheckSync(uint16_t handle) = 0;
  virtual double VX_TimeStamp() = 0;
};
