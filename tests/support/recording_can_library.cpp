/*
 * Implements the recording CAN library fake. Every VX_ call takes the mutex and hands its name and
 * plain arguments to Enter. Enter appends the record, parks the thread while that operation is
 * blocked, and picks the status from the operation's FIFO or its default. The call then acts on
 * shared scripted state: the handle, the callbacks, the SDO object store, the PDO, emergency and
 * event queues, and the sync count. Scripting and inspection methods take the same mutex, so a
 * test can script from its own thread while the code under test calls in. Release and the
 * destructor wake parked calls through one condition variable.
 */
#include "support/recording_can_library.h"

#include <algorithm>
#include <cstring>

namespace {

// Abort code a read returns when no scripted answer and no stored object exist for the requested
// object.
constexpr uint32_t kAbortNoObject = 0x06020000;
// Abort code reported when a failing call status, rather than an SDO script, fails a read or
// write.
constexpr uint32_t kAbortGeneral = 0x08000000;

}  // namespace

// Setting Destroying makes every waiter's predicate in Enter true, so all parked calls return. The
// destructor then waits until Waiting reaches zero, which Enter signals when its last waiter
// leaves. This keeps the mutex and condition variable alive until no call still uses them.
TRecordingCanLibrary::~TRecordingCanLibrary() {
  std::unique_lock lk(Lock);
  Destroying = true;
  Unblocked.notify_all();
  Unblocked.wait(lk, [this] { return Waiting == 0; });
}

// Returns a copy, so the caller can read it while other threads keep recording.
std::vector<TCanCall> TRecordingCanLibrary::Calls() const {
  std::lock_guard lk(Lock);
  return Recorded;
}

// Matches the exact operation name and keeps call order; after InitBoard, ReadSDO, ReadSDO,
// CallsOf("VX_ReadSDO") gives both reads.
std::vector<TCanCall> TRecordingCanLibrary::CallsOf(const std::string& op) const {
  std::lock_guard lk(Lock);
  std::vector<TCanCall> out;
  std::copy_if(Recorded.begin(), Recorded.end(), std::back_inserter(out),
               [&](const TCanCall& c) { return c.Op == op; });
  return out;
}

// Clears only the call log; scripted statuses, stored objects and queues stay.
void TRecordingCanLibrary::ClearCalls() {
  std::lock_guard lk(Lock);
  Recorded.clear();
}

// Each entry answers one later call of op; two scripts answer the next two calls in order, then
// the default applies again.
void TRecordingCanLibrary::ScriptStatus(const std::string& op, uint16_t status) {
  std::lock_guard lk(Lock);
  NextStatus[op].push_back(status);
}

// Used only once op's FIFO is empty; replaces any earlier default for op.
void TRecordingCanLibrary::SetDefaultStatus(const std::string& op, uint16_t status) {
  std::lock_guard lk(Lock);
  DefaultStatus[op] = status;
}

// Answers are consumed one per read of exactly this object, and they take precedence over both the
// call's status and the object store.
void TRecordingCanLibrary::ScriptSdoRead(uint8_t node, uint16_t index, uint8_t subindex, TSdoAnswer answer) {
  std::lock_guard lk(Lock);
  SdoReads[{node, index, subindex}].push_back(std::move(answer));
}

// A scripted entry overrides the call's status. A scripted VX_OK still stores the written bytes;
// any other status returns with this abort code and leaves the store untouched.
void TRecordingCanLibrary::ScriptSdoWrite(uint8_t node, uint16_t index, uint8_t subindex, uint16_t status,
                                          uint32_t abortCode) {
  std::lock_guard lk(Lock);
  SdoWrites[{node, index, subindex}].emplace_back(status, abortCode);
}

// Seeds or overwrites the store that unscripted reads return and unscripted writes replace.
void TRecordingCanLibrary::SetObject(uint8_t node, uint16_t index, uint8_t subindex,
                                     std::vector<uint8_t> bytes) {
  std::lock_guard lk(Lock);
  Objects[{node, index, subindex}] = std::move(bytes);
}

// Returns a copy, or nullopt for an object never set or written.
std::optional<std::vector<uint8_t>> TRecordingCanLibrary::Object(uint8_t node, uint16_t index,
                                                                 uint8_t subindex) const {
  std::lock_guard lk(Lock);
  auto it = Objects.find({node, index, subindex});
  if (it == Objects.end()) return std::nullopt;
  return it->second;
}

void TRecordingCanLibrary::PushPdo(const TPdo& pdo) {
  std::lock_guard lk(Lock);
  Pdos.push_back(pdo);
}

void TRecordingCanLibrary::PushEmergency(const TEmergency& emergency) {
  std::lock_guard lk(Lock);
  Emergencies.push_back(emergency);
}

void TRecordingCanLibrary::PushEvent(const TEvent& event) {
  std::lock_guard lk(Lock);
  Events.push_back(event);
}

// Negative counts are clamped to zero, so the count never drops from here.
void TRecordingCanLibrary::AddSync(int count) {
  std::lock_guard lk(Lock);
  Syncs += std::max(count, 0);
}

void TRecordingCanLibrary::SetTimeStamp(double seconds) {
  std::lock_guard lk(Lock);
  Stamp = seconds;
}

// Only calls that reach Enter while op is marked will wait; they stay parked until Release.
void TRecordingCanLibrary::Block(const std::string& op) {
  std::lock_guard lk(Lock);
  BlockedOps[op] = true;
}

// Unblocks every operation at once; notify_all lets each parked call re-check its predicate.
void TRecordingCanLibrary::Release() {
  std::lock_guard lk(Lock);
  BlockedOps.clear();
  Unblocked.notify_all();
}

// Lets a test poll until a call has reached the block before it releases it.
int TRecordingCanLibrary::Blocked() const {
  std::lock_guard lk(Lock);
  return Waiting;
}

// The queue flags and callback pointers are snapshotted under the lock, and the callbacks run
// unlocked. A callback that calls a VX_ method would otherwise deadlock on the non-recursive
// mutex. Indices follow VX_DefineCallbacks: PDO, emergency, event, sync. Each callback receives
// (0, 0).
int TRecordingCanLibrary::RunCallbacks() {
  TCallback run[4];
  bool has[4];
  {
    std::lock_guard lk(Lock);
    has[0] = !Pdos.empty();
    has[1] = !Emergencies.empty();
    has[2] = !Events.empty();
    has[3] = Syncs > 0;
    std::copy(std::begin(Callbacks), std::end(Callbacks), run);
  }
  int ran = 0;
  // Example: with PDOs queued and 2 syncs but only the PDO callback defined, one callback runs and
  // 1 is returned.
  for (int i = 0; i < 4; ++i) {
    if (has[i] && run[i] != nullptr) {
      run[i](0, 0);
      ++ran;
    }
  }
  return ran;
}

uint16_t TRecordingCanLibrary::Enter(std::unique_lock<std::mutex>& lk, TCanCall call) {
  // The name is copied first because call is moved into the log. The call is recorded before any
  // wait, so a blocked call already shows in Calls().
  const std::string op = call.Op;
  Recorded.push_back(std::move(call));
  ++Waiting;
  // Destroying lets the destructor end any wait. BlockedOps[op] inserts a false entry for
  // operations never blocked.
  Unblocked.wait(lk, [&] { return Destroying || !BlockedOps[op]; });
  --Waiting;
  // Wakes the destructor, which waits for this count to reach zero.
  if (Waiting == 0) Unblocked.notify_all();
  // The status is chosen after the wait, so a ScriptStatus issued while the call is blocked still
  // answers it.
  auto& next = NextStatus[op];
  if (!next.empty()) {
    const uint16_t status = next.front();
    next.pop_front();
    return status;
  }
  auto it = DefaultStatus.find(op);
  // With no script and no default, the result is VX_OK.
  return it == DefaultStatus.end() ? static_cast<uint16_t>(VX_OK) : it->second;
}

uint16_t TRecordingCanLibrary::VX_InitBoard(uint16_t* handle, uint32_t r1, uint32_t r2, uint32_t r3,
                                            uint32_t r4) {
  std::unique_lock lk(Lock);
  const uint16_t status = Enter(lk, {"VX_InitBoard", {r1, r2, r3, r4}, {}});
  // The handle is written only on success.
  if (status == VX_OK && handle != nullptr) *handle = kHandle;
  return status;
}

uint16_t TRecordingCanLibrary::VX_DefineCallbacks(uint16_t handle, TCallback pdo, TCallback emergency,
                                                  TCallback event, TCallback sync) {
  std::unique_lock lk(Lock);
  // Only whether each callback is non-null is recorded. The stored pointers are replaced only on
  // VX_OK, so a failed call keeps the earlier callbacks active.
  const uint16_t status =
      Enter(lk, {"VX_DefineCallbacks",
                 {handle, pdo != nullptr, emergency != nullptr, event != nullptr, sync != nullptr},
                 {}});
  if (status == VX_OK) {
    Callbacks[0] = pdo;
    Callbacks[1] = emergency;
    Callbacks[2] = event;
    Callbacks[3] = sync;
  }
  return status;
}

uint16_t TRecordingCanLibrary::VX_InitInterface(uint16_t handle, uint32_t r1, uint32_t r2) {
  std::unique_lock lk(Lock);
  return Enter(lk, {"VX_InitInterface", {handle, r1, r2}, {}});
}

uint16_t TRecordingCanLibrary::VX_ReleaseBoard(uint16_t handle) {
  std::unique_lock lk(Lock);
  return Enter(lk, {"VX_ReleaseBoard", {handle}, {}});
}

uint16_t TRecordingCanLibrary::VX_AddNode(uint16_t handle, uint8_t node, uint32_t profile, uint32_t reserved,
                                          uint32_t guardTimeMs, uint32_t lifeTimeFactor) {
  std::unique_lock lk(Lock);
  return Enter(lk, {"VX_AddNode", {handle, node, profile, reserved, guardTimeMs, lifeTimeFactor}, {}});
}

uint16_t TRecordingCanLibrary::VX_SearchNode(uint16_t handle, uint8_t node) {
  std::unique_lock lk(Lock);
  return Enter(lk, {"VX_SearchNode", {handle, node}, {}});
}

uint16_t TRecordingCanLibrary::VX_DeleteNode(uint16_t handle, uint8_t node) {
  std::unique_lock lk(Lock);
  return Enter(lk, {"VX_DeleteNode", {handle, node}, {}});
}

uint16_t TRecordingCanLibrary::VX_SetOperational(uint16_t handle, uint8_t node) {
  std::unique_lock lk(Lock);
  return Enter(lk, {"VX_SetOperational", {handle, node}, {}});
}

uint16_t TRecordingCanLibrary::VX_SetPreOperational(uint16_t handle, uint8_t node) {
  std::unique_lock lk(Lock);
  return Enter(lk, {"VX_SetPreOperational", {handle, node}, {}});
}

uint16_t TRecordingCanLibrary::VX_CreatePDO(uint16_t handle, uint8_t node, uint8_t pdo, uint32_t r1,
                                            uint32_t r2, uint8_t length, uint32_t r3, uint32_t cobId,
                                            uint32_t r4) {
  std::unique_lock lk(Lock);
  return Enter(lk, {"VX_CreatePDO", {handle, node, pdo, r1, r2, length, r3, cobId, r4}, {}});
}

uint16_t TRecordingCanLibrary::VX_ReadPDOEx(uint16_t handle, uint8_t* node, uint8_t* pdo, uint8_t* length,
                                            uint8_t data[8], double* timeStamp) {
  std::unique_lock lk(Lock);
  const uint16_t status = Enter(lk, {"VX_ReadPDOEx", {handle}, {}});
  // A failing status returns before the queue is touched, so no PDO is lost to it; an empty queue
  // gives VX_EMPTY.
  if (status != VX_OK) return status;
  if (Pdos.empty()) return VX_EMPTY;
  const TPdo p = Pdos.front();
  Pdos.pop_front();
  if (node) *node = p.Node;
  if (pdo) *pdo = p.Pdo;
  if (length) *length = p.Length;
  // All 8 data bytes are copied whatever Length says.
  if (data) std::memcpy(data, p.Data.data(), 8);
  if (timeStamp) *timeStamp = p.TimeStamp;
  return VX_OK;
}

uint16_t TRecordingCanLibrary::VX_WritePDO(uint16_t handle, uint8_t node, uint8_t pdo,
                                           const uint8_t data[8]) {
  std::unique_lock lk(Lock);
  std::vector<uint8_t> bytes;
  // A null data pointer is recorded as empty Data.
  if (data) bytes.assign(data, data + 8);
  return Enter(lk, {"VX_WritePDO", {handle, node, pdo}, std::move(bytes)});
}

uint16_t TRecordingCanLibrary::VX_ReadSDO(uint16_t handle, uint8_t node, uint8_t channel, uint16_t index,
                                          uint8_t subindex, uint32_t* length, uint8_t* data,
                                          uint32_t* abortCode) {
  std::unique_lock lk(Lock);
  const uint16_t status = Enter(lk, {"VX_ReadSDO", {handle, node, channel, index, subindex}, {}});
  // Precedence: a scripted answer for this object, then a failing call status with the general
  // abort, then the stored object, then an abort with kAbortNoObject. For example, a queued
  // TSdoAnswer wins over a scripted error status, while a scripted error status wins over a stored
  // object.
  TSdoAnswer answer;
  auto scripted = SdoReads.find({node, index, subindex});
  if (scripted != SdoReads.end() && !scripted->second.empty()) {
    answer = std::move(scripted->second.front());
    scripted->second.pop_front();
  } else if (status != VX_OK) {
    answer.Status = status;
    answer.AbortCode = kAbortGeneral;
  } else if (auto obj = Objects.find({node, index, subindex}); obj != Objects.end()) {
    answer.Data = obj->second;
  } else {
    answer.Status = VX_ERR_SDO_ABORT;
    answer.AbortCode = kAbortNoObject;
  }
  // On failure, length is zeroed and the data buffer is left untouched.
  if (answer.Status != VX_OK) {
    if (length) *length = 0;
    if (abortCode) *abortCode = answer.AbortCode;
    return answer.Status;
  }
  // Length reports the full answer size, but the copy stops at VX_SDO_MAX_DATA. An answer longer
  // than that limit therefore reports more bytes than it delivers.
  if (length) *length = static_cast<uint32_t>(answer.Data.size());
  if (data && !answer.Data.empty())
    std::memcpy(data, answer.Data.data(), std::min<size_t>(answer.Data.size(), VX_SDO_MAX_DATA));
  return VX_OK;
}

uint16_t TRecordingCanLibrary::VX_WriteSDO(uint16_t handle, uint8_t node, uint8_t channel, uint16_t index,
                                           uint8_t subindex, uint32_t length, const uint8_t* data,
                                           uint32_t* abortCode) {
  std::unique_lock lk(Lock);
  std::vector<uint8_t> bytes;
  // Data is cut to VX_SDO_MAX_DATA before recording, while the recorded Args keep the length as
  // given.
  if (data) bytes.assign(data, data + std::min<uint32_t>(length, VX_SDO_MAX_DATA));
  const uint16_t status = Enter(lk, {"VX_WriteSDO", {handle, node, channel, index, subindex, length}, bytes});
  // A scripted answer replaces the call's status; only a scripted non-OK answer, or an unscripted
  // failing status, skips storing.
  auto scripted = SdoWrites.find({node, index, subindex});
  if (scripted != SdoWrites.end() && !scripted->second.empty()) {
    const auto [st, abort] = scripted->second.front();
    scripted->second.pop_front();
    if (st != VX_OK) {
      if (abortCode) *abortCode = abort;
      return st;
    }
  } else if (status != VX_OK) {
    if (abortCode) *abortCode = kAbortGeneral;
    return status;
  }
  // A successful write replaces the stored object, so a later unscripted read returns these bytes.
  Objects[{node, index, subindex}] = std::move(bytes);
  return VX_OK;
}

uint16_t TRecordingCanLibrary::VX_GetEmergencyObj(uint16_t handle, uint8_t* node, uint16_t* errorCode,
                                                  uint8_t* byte2, uint8_t further[5]) {
  std::unique_lock lk(Lock);
  const uint16_t status = Enter(lk, {"VX_GetEmergencyObj", {handle}, {}});
  // Same order as VX_ReadPDOEx: status first, then VX_EMPTY on an empty queue, then one item is
  // removed and copied out.
  if (status != VX_OK) return status;
  if (Emergencies.empty()) return VX_EMPTY;
  const TEmergency e = Emergencies.front();
  Emergencies.pop_front();
  if (node) *node = e.Node;
  if (errorCode) *errorCode = e.ErrorCode;
  if (byte2) *byte2 = e.Byte2;
  if (further) std::memcpy(further, e.Further.data(), 5);
  return VX_OK;
}

uint16_t TRecordingCanLibrary::VX_GetEvent(uint16_t handle, uint8_t* kind, uint8_t* detail1, uint8_t* detail2,
                                           uint8_t* detail3) {
  std::unique_lock lk(Lock);
  const uint16_t status = Enter(lk, {"VX_GetEvent", {handle}, {}});
  if (status != VX_OK) return status;
  if (Events.empty()) return VX_EMPTY;
  const TEvent e = Events.front();
  Events.pop_front();
  if (kind) *kind = e.Kind;
  if (detail1) *detail1 = e.Detail1;
  if (detail2) *detail2 = e.Detail2;
  if (detail3) *detail3 = e.Detail3;
  return VX_OK;
}

uint16_t TRecordingCanLibrary::VX_CheckSync(uint16_t handle) {
  std::unique_lock lk(Lock);
  const uint16_t status = Enter(lk, {"VX_CheckSync", {handle}, {}});
  if (status != VX_OK) return status;
  // Each successful call consumes one sync; after AddSync(2) the calls give OK, OK, then VX_EMPTY.
  if (Syncs == 0) return VX_EMPTY;
  --Syncs;
  return VX_OK;
}

double TRecordingCanLibrary::VX_TimeStamp() {
  std::unique_lock lk(Lock);
  // The status from Enter is discarded, but the call is still recorded and can still be blocked.
  Enter(lk, {"VX_TimeStamp", {}, {}});
  return Stamp;
}
