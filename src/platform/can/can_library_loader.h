#pragma once
#include <string>

#include "platform/can/can_library.h"

// The CAN library as a shared object loaded at run time. Where it is looked for, in order:
//   1. the path in the environment variable ORVX_CAN_LIBRARY (used as given, nothing else tried);
//   2. libcancomm.so in the folder of the option's own library (or of the program linking it);
//   3. libcancomm.so in the folder of the host executable;
//   4. libcancomm.so by the system's default library search.
// Every VX_* symbol must resolve, else the load fails as a whole. Until Load succeeds every call
// returns VX_ERR_NO_LIBRARY (VX_TimeStamp returns 0).
class TCanLibraryLoader final : public ICanLibrary {
 public:
  TCanLibraryLoader() = default;
  ~TCanLibraryLoader() override;
  TCanLibraryLoader(const TCanLibraryLoader&) = delete;
  TCanLibraryLoader& operator=(const TCanLibraryLoader&) = delete;

  // Loads the library (once); false with a reason in *error when no candidate loads completely.
  bool Load(std::string* error);
  // Loads exactly this file (for tests and tools).
  bool LoadFrom(const std::string& path, std::string* error);
  bool Loaded() const { return Handle != nullptr; }
  // The file that was loaded.
  const std::string& LoadedPath() const { return Path; }
  // Unloads the library. The caller must have released every board first.
  void Unload();

  uint16_t VX_InitBoard(uint16_t* handle, uint32_t reserved1, uint32_t reserved2, uint32_t reserved3,
                        uint32_t reserved4) override;
  uint16_t VX_DefineCallbacks(uint16_t handle, TCallback pdo, TCallback emergency, TCallback event,
                              TCallback sync) override;
  uint16_t VX_InitInterface(uint16_t handle, uint32_t reserved1, uint32_t reserved2) override;
  uint16_t VX_ReleaseBoard(uint16_t handle) override;
  uint16_t VX_AddNode(uint16_t handle, uint8_t node, uint32_t profile, uint32_t reserved,
                      uint32_t guardTimeMs, uint32_t lifeTimeFactor) override;
  uint16_t VX_SearchNode(uint16_t handle, uint8_t node) override;
  uint16_t VX_DeleteNode(uint16_t handle, uint8_t node) override;
  uint16_t VX_SetOperational(uint16_t handle, uint8_t node) override;
  uint16_t VX_SetPreOperational(uint16_t handle, uint8_t node) override;
  uint16_t VX_CreatePDO(uint16_t handle, uint8_t node, uint8_t pdo, uint32_t reserved1, uint32_t reserved2,
                        uint8_t length, uint32_t reserved3, uint32_t cobId, uint32_t reserved4) override;
  uint16_t VX_ReadPDOEx(uint16_t handle, uint8_t* node, uint8_t* pdo, uint8_t* length, uint8_t data[8],
                        double* timeStamp) override;
  uint16_t VX_WritePDO(uint16_t handle, uint8_t node, uint8_t pdo, const uint8_t data[8]) override;
  uint16_t VX_ReadSDO(uint16_t handle, uint8_t node, uint8_t channel, uint16_t index, uint8_t subindex,
                      uint32_t* length, uint8_t* data, uint32_t* abortCode) override;
  uint16_t VX_WriteSDO(uint16_t handle, uint8_t node, uint8_t channel, uint16_t index, uint8_t subindex,
                       uint32_t length, const uint8_t* data, uint32_t* abortCode) override;
  uint16_t VX_GetEmergencyObj(uint16_t handle, uint8_t* node, uint16_t* errorCode, uint8_t* byte2,
                              uint8_t further[5]) override;
  uint16_t VX_GetEvent(uint16_t handle, uint8_t* kind, uint8_t* detail1, uint8_t* detail2,
                       uint8_t* detail3) override;
  uint16_t VX_CheckSync(uint16_t handle) override;
  double VX_TimeStamp() override;

 private:
  struct TSymbols;
  void* Handle = nullptr;
  std::string Path;
  TSymbols* Fn = nullptr;
};
