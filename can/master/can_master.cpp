#include "can/master/can_master.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <utility>

#include "can/channel/can_clock.h"
#include "can/master/sdo_transfer.h"

namespace {

// COB identifiers of the predefined connection set.
constexpr uint32_t kCobNmt = 0x000;
constexpr uint32_t kCobSync = 0x080;
constexpr uint32_t kCobEmergencyBase = 0x080;
constexpr uint32_t kCobSdoResponseBase = 0x580;
constexpr uint32_t kCobSdoRequestBase = 0x600;
constexpr uint32_t kCobHeartbeatBase = 0x700;
constexpr uint32_t kCobRpdoBase = 0x200;
constexpr uint32_t kCobTpdoBase = 0x180;

constexpr uint8_t kNmtStart = 0x01;
constexpr uint8_t kNmtEnterPreOperational = 0x80;

// Error frame classes and controller details, as Linux reports them in error frames.
constexpr uint32_t kErrController = 0x004;
constexpr uint32_t kErrBusOff = 0x040;
constexpr uint32_t kErrRestarted = 0x100;
constexpr uint8_t kCtrlRxOverflow = 0x01;
constexpr uint8_t kCtrlTxOverflow = 0x02;
constexpr uint8_t kCtrlActive = 0x40;

// Responses kept for a transfer while it waits; a node flooding its response identifier loses frames.
constexpr size_t kSdoMailboxLimit = 16;
constexpr size_t kPdoMapLimit = 512;
// Frames handled per wake-up before the callbacks get a turn.
constexpr int kFramesPerBatch = 64;
// The library thread takes the receive role back only after a whole period in which no transfer was
// pending or ended: this long after a lone transfer, up to the poll time after a long run of them.
// Frames that arrive in that gap wait for it (their time stamps are the channel's, so only the
// callbacks are later).
constexpr double kReceiverGraceMs = 2.0;

enum : uint8_t { kQueuePdo = 1, kQueueEmergency = 2, kQueueEvent = 3, kQueueReceiver = 4 };

bool ValidNode(uint8_t node) {
  return node >= 1 && node <= 127;
}

}  // namespace

struct TCanMaster::TSdoSlot {
  std::mutex Transfer;  // one transfer at a time per node
  // Guarded by the master's RoleLock.
  bool Active = false;
  std::deque<TCanFrame> Responses;
};

// One pending transfer's share of the receive role. While any transfer is pending on a thread other
// than the library thread, the role belongs to the transfers, and the library thread does not take
// it back until a grace period passed without one: back-to-back transfers pass the role from one to
// the next and the library thread never stands between a request and its answer. Ending a transfer
// only counts (no clock read, no wake-up): both would cost what reading the answer ourselves saves.
class TCanMaster::TTransferClaim {
 public:
  TTransferClaim(TCanMaster& master, bool onWorker) : Master(master), Counted(!onWorker) {}
  ~TTransferClaim() {
    if (!Started) return;
    std::lock_guard lk(Master.RoleLock);
    FinishLocked();
  }
  TTransferClaim(const TTransferClaim&) = delete;
  TTransferClaim& operator=(const TTransferClaim&) = delete;

  // RoleLock held for these.
  void StartLocked() {
    Started = true;
    if (Counted) ++Master.CallerTransfers;
  }
  bool TryTakeLocked() {
    if (!Held && !Master.Receiving) Held = Master.Receiving = true;
    return Held;
  }
  void FinishLocked() {
    if (!Started) return;
    Started = false;
    if (Held) Master.Receiving = false;
    if (Counted) {
      --Master.CallerTransfers;
      ++Master.CallerTransfersEnded;
    }
    if (Held && Master.RoleWaiters > 0) Master.RoleChanged.notify_all();
    Held = false;
  }
  bool Held = false;

 private:
  TCanMaster& Master;
  const bool Counted;
  bool Started = false;
};

TCanMaster::TCanMaster(std::unique_ptr<ICanChannel> channel, TCanMasterConfig config)
    : Channel(std::move(channel)), Config(config), SdoTimeoutMs(config.SdoTimeoutMs) {
  for (auto& slot : Sdo) slot = std::make_unique<TSdoSlot>();
}

TCanMaster::~TCanMaster() {
  Stop();
}

uint16_t TCanMaster::DefineCallbacks(VX_CALLBACK pdo, VX_CALLBACK emergency, VX_CALLBACK event,
                                     VX_CALLBACK sync) {
  std::lock_guard lk(QueueLock);
  Callbacks[0] = pdo;
  Callbacks[1] = emergency;
  Callbacks[2] = event;
  Callbacks[3] = sync;
  return VX_OK;
}

uint16_t TCanMaster::Start() {
  std::lock_guard lk(StartLock);
  if (Stopping.load()) return VX_ERR_NOT_RUNNING;
  if (Running.load()) return VX_OK;
  Running = true;
  Worker = std::thread([this] { Run(); });
  return VX_OK;
}

void TCanMaster::SetSdoTimeout(double ms) {
  if (ms > 0.0) SdoTimeoutMs = ms;
}

bool TCanMaster::OnLibraryThread() const {
  return WorkerId.load() == std::this_thread::get_id();
}

uint16_t TCanMaster::Stop() {
  if (OnLibraryThread()) return VX_ERR_THREAD;
  std::lock_guard lk(StartLock);
  Stopping = true;
  Channel->Close();  // wakes whichever thread is reading
  {
    std::lock_guard rl(RoleLock);
    RoleChanged.notify_all();
    WorkerWake.notify_all();
  }
  if (Worker.joinable()) Worker.join();
  Running = false;
  return VX_OK;
}

bool TCanMaster::SendFrame(uint32_t id, const uint8_t* data, uint8_t dlc) {
  if (BusOff.load()) return false;
  TCanFrame frame;
  frame.Id = id;
  frame.Dlc = dlc;
  if (dlc > 0) std::memcpy(frame.Data.data(), data, dlc);
  return Channel->Send(frame);
}

// ---- NMT and node table --------------------------------------------------------------------------

uint16_t TCanMaster::SendNmt(uint8_t command, uint8_t node) {
  if (node > 127) return VX_ERR_ARGUMENT;
  if (!Running.load() || Stopping.load()) return VX_ERR_NOT_RUNNING;
  const uint8_t data[2] = {command, node};
  return SendFrame(kCobNmt, data, 2) ? VX_OK : VX_ERR_SEND;
}

uint16_t TCanMaster::SetOperational(uint8_t node) {
  return SendNmt(kNmtStart, node);
}
uint16_t TCanMaster::SetPreOperational(uint8_t node) {
  return SendNmt(kNmtEnterPreOperational, node);
}

uint16_t TCanMaster::AddNode(uint8_t node, uint32_t guardTimeMs, uint32_t lifeTimeFactor) {
  if (!ValidNode(node)) return VX_ERR_ARGUMENT;
  std::lock_guard lk(QueueLock);
  auto& info = Nodes[node];
  info.Added = true;
  info.GuardMs = guardTimeMs;
  info.LifeFactor = lifeTimeFactor;
  return VX_OK;
}

uint16_t TCanMaster::DeleteNode(uint8_t node) {
  if (!ValidNode(node)) return VX_ERR_ARGUMENT;
  std::lock_guard lk(QueueLock);
  Nodes[node] = TNodeInfo{};
  std::erase_if(PdoMap, [node](const auto& entry) { return entry.second.Node == node; });
  return VX_OK;
}

uint16_t TCanMaster::SearchNode(uint8_t node) {
  uint32_t length = 0;
  uint32_t abort = 0;
  std::vector<uint8_t> buffer(VX_SDO_MAX_DATA);
  const uint16_t status = ReadSdo(node, 1, 0x1000, 0, &length, buffer.data(), &abort);
  // Any orderly answer, a refusal included, shows the node is there.
  if (status == VX_OK || status == VX_ERR_SDO_ABORT || status == VX_BUSY) return VX_OK;
  return status;
}

// ---- PDOs -----------------------------------------------------------------------------------------

uint16_t TCanMaster::CreatePdo(uint8_t node, uint8_t pdo, uint8_t length, uint32_t cobId) {
  if (!ValidNode(node) || pdo < 1 || pdo > 4 || length > 8) return VX_ERR_ARGUMENT;
  const uint32_t base = cobId == 0 ? kCobTpdoBase + node : cobId;
  const uint32_t cob = base + 0x100U * (pdo - 1U);
  if (cob == 0 || cob > 0x7FF) return VX_ERR_ARGUMENT;
  std::lock_guard lk(QueueLock);
  std::erase_if(PdoMap,
                [&](const auto& entry) { return entry.second.Node == node && entry.second.Pdo == pdo; });
  if (PdoMap.size() >= kPdoMapLimit) return VX_ERR_NO_RESOURCES;
  PdoMap[cob] = TPdoKey{node, pdo, length};
  return VX_OK;
}

uint16_t TCanMaster::ReadPdo(TPdoItem& item) {
  std::lock_guard lk(QueueLock);
  if (Pdos.empty()) {
    PdoOverrun = false;
    return VX_EMPTY;
  }
  item = Pdos.front();
  Pdos.pop_front();
  return VX_OK;
}

uint16_t TCanMaster::WritePdo(uint8_t node, uint8_t pdo, const uint8_t* data) {
  if (!ValidNode(node) || pdo < 1 || pdo > 4 || data == nullptr) return VX_ERR_ARGUMENT;
  if (!Running.load() || Stopping.load()) return VX_ERR_NOT_RUNNING;
  return SendFrame(kCobRpdoBase + 0x100U * (pdo - 1U) + node, data, 8) ? VX_OK : VX_ERR_SEND;
}

// ---- Emergency, events, sync ----------------------------------------------------------------------

uint16_t TCanMaster::GetEmergency(TEmergencyItem& item) {
  std::lock_guard lk(QueueLock);
  if (Emergencies.empty()) {
    EmergencyOverrun = false;
    return VX_EMPTY;
  }
  item = Emergencies.front();
  Emergencies.pop_front();
  return VX_OK;
}

uint16_t TCanMaster::GetEvent(TEventItem& item) {
  std::lock_guard lk(QueueLock);
  if (Events.empty()) {
    EventOverrun = false;
    return VX_EMPTY;
  }
  item = Events.front();
  Events.pop_front();
  if (item.Kind == VX_EVENT_OVERRUN && item.Detail1 == kQueueEvent) EventOverrun = false;
  return VX_OK;
}

uint16_t TCanMaster::CheckSync() {
  std::lock_guard lk(QueueLock);
  if (Syncs == 0) return VX_EMPTY;
  --Syncs;
  return VX_OK;
}

template <class T>
void TCanMaster::PushBoundedLocked(std::deque<T>& queue, const T& item, size_t limit, bool& overrunFlag,
                                   uint8_t queueId) {
  // A full queue keeps the newest items: the reader wants the present state of the bus, and one
  // overrun event per episode tells it that it fell behind.
  if (queue.size() >= std::max<size_t>(limit, 1)) {
    queue.pop_front();
    if (!overrunFlag) {
      overrunFlag = true;
      if (queueId != kQueueEvent) PushEventLocked({VX_EVENT_OVERRUN, queueId, 0, 0});
    }
  }
  queue.push_back(item);
}

void TCanMaster::PushEventLocked(const TEventItem& e) {
  // Unlike the data queues, a full event queue keeps its oldest events (the bus-off that started a
  // flood of errors matters more than the flood) and its last place says that events were lost.
  const size_t limit = std::max<size_t>(Config.EventQueueLimit, 2);
  if (EventOverrun) return;
  if (Events.size() + 1 >= limit) {
    EventOverrun = true;
    Events.push_back({VX_EVENT_OVERRUN, kQueueEvent, 0, 0});
    return;
  }
  Events.push_back(e);
}

// ---- SDO ------------------------------------------------------------------------------------------

template <class TransferFactory>
uint16_t TCanMaster::RunSdo(uint8_t node, uint8_t channel, uint32_t* abortCode, TransferFactory makeTransfer,
                            uint8_t* uploaded, uint32_t* uploadedLength) {
  if (!ValidNode(node) || channel != 1 || abortCode == nullptr) return VX_ERR_ARGUMENT;
  if (!Running.load() || Stopping.load()) return VX_ERR_NOT_RUNNING;
  TSdoSlot& slot = *Sdo[node];
  std::lock_guard transferLock(slot.Transfer);
  TTransferClaim claim(*this, OnLibraryThread());
  {
    std::lock_guard lk(RoleLock);
    // Whatever arrived between transfers is left over from an earlier one.
    slot.Responses.clear();
    slot.Active = true;
    claim.StartLocked();
    // Reading before the request goes out means the answer cannot reach another reader first.
    claim.TryTakeLocked();
  }
  TSdoTransfer transfer = makeTransfer();
  const uint32_t requestId = kCobSdoRequestBase + node;

  bool finished = false;
  if (!SendFrame(requestId, transfer.Request().data(), 8)) {
    transfer.SendFailed();
    finished = true;
  }
  const double timeoutSeconds = SdoTimeoutMs.load() / 1000.0;
  double setAt = CanClockSeconds();
  double deadline = setAt + timeoutSeconds;
  while (!finished) {
    TCanFrame response;
    // The clock reading that set the deadline holds only for the first wait after it was set.
    if (!AwaitResponse(slot, claim, deadline, std::exchange(setAt, -1.0), response)) {
      transfer.TimeOut();
      break;
    }
    switch (transfer.OnResponse(response.Data.data(), response.Dlc)) {
      case TSdoTransfer::TStep::Ignore:
        break;
      case TSdoTransfer::TStep::Continue:
        if (!SendFrame(requestId, transfer.Request().data(), 8)) {
          transfer.SendFailed();
          finished = true;
        }
        setAt = CanClockSeconds();
        deadline = setAt + timeoutSeconds;
        break;
      case TSdoTransfer::TStep::Done:
      case TSdoTransfer::TStep::Failed:
        finished = true;
        break;
    }
  }
  if (transfer.Status() != VX_OK && transfer.SendAbort()) {
    const auto abortFrame = transfer.AbortFrame();
    SendFrame(requestId, abortFrame.data(), 8);
  }
  {
    std::lock_guard lk(RoleLock);
    slot.Active = false;
    slot.Responses.clear();
    claim.FinishLocked();
  }
  if (transfer.Status() != VX_OK) {
    *abortCode = transfer.AbortCode();
    return transfer.Status();
  }
  if (uploaded) {
    const auto& bytes = transfer.Data();
    // An empty upload has no data pointer to copy from.
    if (!bytes.empty()) std::memcpy(uploaded, bytes.data(), bytes.size());
    *uploadedLength = static_cast<uint32_t>(bytes.size());
  }
  return VX_OK;
}

bool TCanMaster::AwaitResponse(TSdoSlot& slot, TTransferClaim& claim, double deadline, double now,
                               TCanFrame& response) {
  // `now` (when not negative) is when the deadline was set: good for the first look; the clock is
  // read for later ones.
  bool fresh = now >= 0.0;
  const auto remainingMs = [&] {
    if (!fresh) now = CanClockSeconds();
    fresh = false;
    return (deadline - now) * 1000.0;
  };
  for (;;) {
    double leftMs = 0.0;
    {
      std::unique_lock lk(RoleLock);
      // Without the role, wait for whoever reads to post the answer, or for the role to come free.
      while (slot.Responses.empty() && !claim.TryTakeLocked() && !Stopping.load()) {
        const double waitMs = remainingMs();
        if (waitMs <= 0.0) break;
        ++RoleWaiters;
        RoleChanged.wait_for(lk, CanRealDuration(waitMs));
        --RoleWaiters;
      }
      if (!slot.Responses.empty()) {
        response = slot.Responses.front();
        slot.Responses.pop_front();
        return true;
      }
      leftMs = remainingMs();
    }
    if (leftMs <= 0.0 || Stopping.load() || !claim.Held) return false;
    // One frame at a time, so that our own answer ends the wait at once.
    TCanFrame frame;
    const int got = Channel->Receive(frame, leftMs);
    if (got == 1) {
      if (Dispatch(frame)) WakeWorker();
    } else if (got < 0 && !Stopping.load()) {
      // The channel is gone (interface down): do as the library thread does, without spinning.
      CanSleepMs(std::min(leftMs, Config.PollMs));
    }
  }
}

uint16_t TCanMaster::ReadSdo(uint8_t node, uint8_t channel, uint16_t index, uint8_t subindex,
                             uint32_t* length, uint8_t* data, uint32_t* abortCode) {
  if (length == nullptr || data == nullptr) return VX_ERR_ARGUMENT;
  *length = 0;
  return RunSdo(
      node, channel, abortCode, [&] { return TSdoTransfer::Upload(index, subindex, VX_SDO_MAX_DATA); }, data,
      length);
}

uint16_t TCanMaster::WriteSdo(uint8_t node, uint8_t channel, uint16_t index, uint8_t subindex,
                              uint32_t length, const uint8_t* data, uint32_t* abortCode) {
  if (length > VX_SDO_MAX_DATA || (data == nullptr && length > 0)) return VX_ERR_ARGUMENT;
  static const uint8_t kNothing = 0;
  const uint8_t* bytes = data ? data : &kNothing;
  return RunSdo(
      node, channel, abortCode, [&] { return TSdoTransfer::Download(index, subindex, bytes, length); },
      nullptr, nullptr);
}

// ---- The library thread ---------------------------------------------------------------------------

void TCanMaster::Run() {
  WorkerId = std::this_thread::get_id();
  double lastChores = CanClockSeconds();
  uint64_t seenEnded = 0;
  const double longestLookMs = std::max(Config.PollMs, kReceiverGraceMs);
  double lookMs = kReceiverGraceMs;
  while (!Stopping.load()) {
    bool receive = false;
    bool queued = false;
    {
      std::unique_lock lk(RoleLock);
      receive = !Receiving && CallerTransfers == 0 && CallerTransfersEnded == seenEnded;
      if (receive) {
        Receiving = true;
        lookMs = kReceiverGraceMs;
      } else {
        // Transfers have the role, or one ended within the last period: look again later. Each
        // look costs a wake-up, so during a long run of transfers they grow further apart.
        // Once none is pending, one short period without a new one is enough.
        seenEnded = CallerTransfersEnded;
        const bool pending = Receiving || CallerTransfers > 0;
        const bool woken = WorkerWake.wait_for(lk, CanRealDuration(pending ? lookMs : kReceiverGraceMs),
                                               [this] { return WorkQueued || Stopping.load(); });
        if (!woken && pending) lookMs = std::min(lookMs * 2.0, longestLookMs);
      }
      queued = std::exchange(WorkQueued, false);
    }
    if (receive) {
      const int result = ReceiveAndDispatch(Config.PollMs);
      {
        std::lock_guard lk(RoleLock);
        Receiving = false;
        if (RoleWaiters > 0) RoleChanged.notify_all();
      }
      if (result < 0 && !Stopping.load()) {
        // The channel is gone (interface down): do not spin, keep serving the queues.
        CanSleepMs(Config.PollMs);
      }
    } else if (!queued && CanClockSeconds() - lastChores < Config.PollMs / 1000.0) {
      continue;
    }
    lastChores = CanClockSeconds();
    CheckHeartbeats();
    RunCallbacks();
  }
  WorkerId = std::thread::id{};
}

void TCanMaster::WakeWorker() {
  {
    std::lock_guard lk(RoleLock);
    WorkQueued = true;
  }
  WorkerWake.notify_one();
}

int TCanMaster::ReceiveAndDispatch(double timeoutMs) {
  TCanFrame frame;
  int result = Channel->Receive(frame, timeoutMs);
  for (int n = 0; result == 1; ++n) {
    Dispatch(frame);
    if (n + 1 >= kFramesPerBatch) break;
    result = Channel->Receive(frame, 0);
  }
  return result;
}

bool TCanMaster::Dispatch(const TCanFrame& frame) {
  if (frame.Error) {
    OnErrorFrame(frame);
    return true;
  }
  // Whatever we receive proves the controller is on the bus again.
  bool recovered = false;
  if (BusOff.exchange(false)) {
    std::lock_guard lk(QueueLock);
    PushEventLocked({VX_EVENT_BUS_RECOVERED, 0, 0, 0});
    recovered = true;
  }
  if (frame.Extended || frame.Rtr) return recovered;  // not part of our CANopen network
  const uint32_t id = frame.Id;
  const uint8_t dlc = std::min<uint8_t>(frame.Dlc, 8);

  if (id > kCobSdoResponseBase && id < kCobSdoResponseBase + 128) {
    TSdoSlot& slot = *Sdo[id - kCobSdoResponseBase];
    std::lock_guard lk(RoleLock);
    if (slot.Active && slot.Responses.size() < kSdoMailboxLimit) {
      slot.Responses.push_back(frame);
      if (RoleWaiters > 0) RoleChanged.notify_all();
    }
    return recovered;
  }
  std::lock_guard lk(QueueLock);
  if (id == kCobSync) {
    if (Syncs < Config.SyncLimit) ++Syncs;
    return true;
  }
  if (id > kCobEmergencyBase && id < kCobEmergencyBase + 128) {
    if (dlc < 3) return recovered;  // no error code and register: not an emergency we can report
    TEmergencyItem e;
    e.Node = static_cast<uint8_t>(id - kCobEmergencyBase);
    e.ErrorCode = static_cast<uint16_t>(frame.Data[0] | (frame.Data[1] << 8));
    e.Register = frame.Data[2];
    for (uint8_t i = 3; i < dlc; ++i) e.Further[i - 3] = frame.Data[i];
    PushBoundedLocked(Emergencies, e, Config.EmergencyQueueLimit, EmergencyOverrun, kQueueEmergency);
    return true;
  }
  if (id > kCobHeartbeatBase && id < kCobHeartbeatBase + 128) {
    OnHeartbeat(static_cast<uint8_t>(id - kCobHeartbeatBase), frame);
    return true;
  }
  auto pdo = PdoMap.find(id);
  if (pdo == PdoMap.end()) return recovered;  // nobody asked for it
  const TPdoKey key = pdo->second;
  if (dlc < key.Length) {
    PushEventLocked({VX_EVENT_PDO_LENGTH, key.Node, key.Pdo, dlc});
    return true;
  }
  TPdoItem item;
  item.Node = key.Node;
  item.Pdo = key.Pdo;
  item.Length = dlc;
  std::copy(frame.Data.begin(), frame.Data.begin() + dlc, item.Data.begin());
  item.TimeStamp = frame.TimeStamp;
  PushBoundedLocked(Pdos, item, Config.PdoQueueLimit, PdoOverrun, kQueuePdo);
  return true;
}

void TCanMaster::OnErrorFrame(const TCanFrame& frame) {
  std::lock_guard lk(QueueLock);
  const uint32_t cls = frame.Id;
  if (cls & kErrBusOff) {
    if (!BusOff.exchange(true)) PushEventLocked({VX_EVENT_BUS_OFF, 0, 0, 0});
  }
  if (cls & kErrRestarted) {
    BusOff = false;
    PushEventLocked({VX_EVENT_BUS_RECOVERED, 0, 0, 0});
  }
  if (cls & kErrController) {
    const uint8_t detail = frame.Data[1];
    if (detail & (kCtrlRxOverflow | kCtrlTxOverflow))
      PushEventLocked({VX_EVENT_OVERRUN, kQueueReceiver, 0, 0});
    const uint8_t state = detail & static_cast<uint8_t>(~(kCtrlRxOverflow | kCtrlTxOverflow));
    if (state != 0) PushEventLocked({VX_EVENT_CONTROLLER, state, 0, 0});
    if ((state & kCtrlActive) && BusOff.exchange(false)) PushEventLocked({VX_EVENT_BUS_RECOVERED, 0, 0, 0});
  }
  const uint32_t others = cls & ~(kErrBusOff | kErrRestarted | kErrController);
  if (others != 0) {
    PushEventLocked({VX_EVENT_BUS_ERROR, static_cast<uint8_t>(others), frame.Data[1], frame.Data[2]});
  }
}

void TCanMaster::OnHeartbeat(uint8_t node, const TCanFrame& frame) {
  if (frame.Dlc < 1) return;
  auto& info = Nodes[node];
  const uint8_t state = frame.Data[0] & 0x7F;
  const uint8_t previous = info.State;
  info.HeartbeatSeen = true;
  info.LostReported = false;
  info.LastHeartbeat = Channel->Now();
  info.State = state;
  // A boot-up message (state 0) is news even when the node booted before: it has reset.
  if (state != previous || state == 0) PushEventLocked({VX_EVENT_NODE_STATE, node, state, previous});
}

void TCanMaster::CheckHeartbeats() {
  const double now = Channel->Now();
  std::lock_guard lk(QueueLock);
  for (uint8_t node = 1; node < 128; ++node) {
    auto& info = Nodes[node];
    if (!info.Added || !info.HeartbeatSeen || info.LostReported || info.GuardMs == 0 ||
        info.LifeFactor == 0) {
      continue;
    }
    const double limit = static_cast<double>(info.GuardMs) * info.LifeFactor / 1000.0;
    if (now - info.LastHeartbeat > limit) {
      info.LostReported = true;
      PushEventLocked({VX_EVENT_NODE_LOST, node, info.State, 0});
      info.State = 255;
    }
  }
}

void TCanMaster::RunCallbacks() {
  VX_CALLBACK due[4] = {nullptr, nullptr, nullptr, nullptr};
  {
    std::lock_guard lk(QueueLock);
    if (!Pdos.empty()) due[0] = Callbacks[0];
    if (!Emergencies.empty()) due[1] = Callbacks[1];
    if (!Events.empty()) due[2] = Callbacks[2];
    if (Syncs > 0) due[3] = Callbacks[3];
  }
  for (VX_CALLBACK callback : due) {
    if (callback != nullptr && !Stopping.load()) callback(0, 0);
  }
}
