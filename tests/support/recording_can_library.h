#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/can/can_library.h"

// One recorded library call: the operation's name, its plain arguments in order (handle first,
// pointers left out) and the bytes it was given (SDO write data, PDO data).
struct TCanCall {
  std::string Op;
  std::vector<int64_t> Args;
  std::vector<uint8_t> Data;
};

// A scripted SDO read answer. Data may be longer than the 255-byte buffer (a misbehaving library):
// the fake then reports Data.size() as the length but copies only 255 bytes.
struct TSdoAnswer {
  uint16_t Status = VX_OK;
  std::vector<uint8_t> Data;
  uint32_t AbortCode = 0;
};

// A recording fake of the CAN library for tests. Records every call in order; answers from scripts:
//  - per operation, a FIFO of statuses for its next calls (else the operation's default, VX_OK);
//  - SDO: a FIFO of answers per object (node, index, subindex), else an object store that writes
//    fill and reads return; a read of an object never written aborts with 0x06020000;
//  - queues of PDOs, emergencies and events and a count of sync items for the take-operations;
//  - Block(op) makes calls of op wait ("never answer") until Release().
// Thread-safe: calls may come from any thread while the test scripts and inspects.
class TRecordingCanLibrary final : public ICanLibrary {
 public:
  struct TPdo {
    uint8_t Node = 0, Pdo = 0, Length = 0;
    std::array<uint8_t, 8> Data{};
    double TimeStamp = 0.0;
  };
  struct TEmergency {
    uint8_t Node = 0;
    uint16_t ErrorCode = 0;
    uint8_t Byte2 = 0;
    std::array<uint8_t, 5> Further{};
  };
  struct TEvent {
    uint8_t Kind = 0, Detail1 = 0, Detail2 = 0, Detail3 = 0;
  };

  ~TRecordingCanLibrary() override;

  // Inspection.
  std::vector<TCanCall> Calls() const;
  std::vector<TCanCall> CallsOf(const std::string& op) const;
  void ClearCalls();

  // Scripting.
  void ScriptStatus(const std::string& op, uint16_t status);      // next call of op only
  void SetDefaultStatus(const std::string& op, uint16_t status);  // every later call of op
  void ScriptSdoRead(uint8_t node, uint16_t index, uint8_t subindex, TSdoAnswer answer);
  void ScriptSdoWrite(uint8_t node, uint16_t index, uint8_t subindex, uint16_t status, uint32_t abortCode);
  void SetObject(uint8_t node, uint16_t index, uint8_t subindex, std::vector<uint8_t> bytes);
  std::optional<std::vector<uint8_t>> Object(uint8_t node, uint16_t index, uint8_t subindex) const;
  void PushPdo(const TPdo& pdo);
  void PushEmergency(const TEmergency& emergency);
  void PushEvent(const TEvent& event);
  void AddSync(int count);
  void SetTimeStamp(double seconds);
  void Block(const std::string& op);
  void Release();
  // Number of calls currently waiting in Block.
  int Blocked() const;

  // Runs the callbacks given to VX_DefineCallbacks, in the calling thread, as the library's thread
  // does: each one whose queue has items. Returns how many ran.
  int RunCallbacks();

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

  // The handle VX_InitBoard hands out.
  static constexpr uint16_t kHandle = 1;

 private:
  using TObjectKey = std::tuple<uint8_t, uint16_t, uint8_t>;
  // Records the call, waits while the operation is blocked, and returns its scripted status.
  uint16_t Enter(std::unique_lock<std::mutex>& lk, TCanCall call);

  mutable std::mutex Lock;
  std::condition_variable Unblocked;
  std::vector<TCanCall> Recorded;
  std::map<std::string, std::deque<uint16_t>> NextStatus;
  std::map<std::string, uint16_t> DefaultStatus;
  std::map<TObjectKey, std::deque<TSdoAnswer>> SdoReads;
  std::map<TObjectKey, std::deque<std::pair<uint16_t, uint32_t>>> SdoWrites;
  std::map<TObjectKey, std::vector<uint8_t>> Objects;
  std::deque<TPdo> Pdos;
  std::deque<TEmergency> Emergencies;
  std::deque<TEvent> Events;
  int Syncs = 0;
  double Stamp = 0.0;
  std::map<std::string, bool> BlockedOps;
  int Waiting = 0;
  bool Destroying = false;
  TCallback Callbacks[4] = {nullptr, nullptr, nullptr, nullptr};
};
