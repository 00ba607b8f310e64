#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "can/channel/can_channel.h"
#include "orvx/vx_can.h"

struct TCanMasterConfig {
  double SdoTimeoutMs = 1000.0;  // per SDO response, real milliseconds
  size_t PdoQueueLimit = 4096;
  size_t EmergencyQueueLimit = 256;
  size_t EventQueueLimit = 256;
  size_t SyncLimit = 1024;
  double PollMs = 20.0;  // how often the library thread looks at heartbeats when the bus is quiet
};

struct TPdoItem {
  uint8_t Node = 0, Pdo = 0, Length = 0;
  std::array<uint8_t, 8> Data{};
  double TimeStamp = 0.0;
};

struct TEmergencyItem {
  uint8_t Node = 0;
  uint16_t ErrorCode = 0;
  uint8_t Register = 0;
  std::array<uint8_t, 5> Further{};
};

struct TEventItem {
  uint8_t Kind = 0, Detail1 = 0, Detail2 = 0, Detail3 = 0;
};

// The CANopen master of one board: SDO client, NMT, PDO/emergency/event/sync queues and the library
// thread, over a replaceable channel. Every operation returns a VX_* status. Thread-safe.
//
// One thread at a time reads the channel (holds the receive role). Between transfers that is the
// library thread; a thread with an SDO transfer pending takes the role when it is free and reads its
// own answer, so the answer needs no hand-over between threads. Whoever reads dispatches every frame
// the same way and in order; callbacks run only on the library thread.
class TCanMaster {
 public:
  TCanMaster(std::unique_ptr<ICanChannel> channel, TCanMasterConfig config);
  ~TCanMaster();
  TCanMaster(const TCanMaster&) = delete;
  TCanMaster& operator=(const TCanMaster&) = delete;

  uint16_t DefineCallbacks(VX_CALLBACK pdo, VX_CALLBACK emergency, VX_CALLBACK event, VX_CALLBACK sync);
  // Starts the library thread (the bus runs); again while running is harmless.
  uint16_t Start();
  // Stops the thread and closes the channel; VX_ERR_THREAD when called on the library thread.
  uint16_t Stop();
  bool OnLibraryThread() const;
  // Changes the time-out of each SDO response for transfers that start later.
  void SetSdoTimeout(double ms);

  uint16_t AddNode(uint8_t node, uint32_t guardTimeMs, uint32_t lifeTimeFactor);
  uint16_t SearchNode(uint8_t node);
  uint16_t DeleteNode(uint8_t node);
  uint16_t SetOperational(uint8_t node);
  uint16_t SetPreOperational(uint8_t node);
  uint16_t CreatePdo(uint8_t node, uint8_t pdo, uint8_t length, uint32_t cobId);
  uint16_t ReadPdo(TPdoItem& item);
  uint16_t WritePdo(uint8_t node, uint8_t pdo, const uint8_t* data);
  uint16_t ReadSdo(uint8_t node, uint8_t channel, uint16_t index, uint8_t subindex, uint32_t* length,
                   uint8_t* data, uint32_t* abortCode);
  uint16_t WriteSdo(uint8_t node, uint8_t channel, uint16_t index, uint8_t subindex, uint32_t length,
                    const uint8_t* data, uint32_t* abortCode);
  uint16_t GetEmergency(TEmergencyItem& item);
  uint16_t GetEvent(TEventItem& item);
  uint16_t CheckSync();

 private:
  struct TSdoSlot;
  class TTransferClaim;
  struct TNodeInfo {
    bool Added = false;
    uint32_t GuardMs = 0, LifeFactor = 0;
    uint8_t State = 255;  // last NMT state seen, 255 = unknown
    bool HeartbeatSeen = false, LostReported = false;
    double LastHeartbeat = 0.0;
  };
  struct TPdoKey {
    uint8_t Node, Pdo, Length;
  };

  // Runs one transfer; an upload's bytes go to `uploaded` (VX_SDO_MAX_DATA bytes of room).
  template <class TransferFactory>
  uint16_t RunSdo(uint8_t node, uint8_t channel, uint32_t* abortCode, TransferFactory makeTransfer,
                  uint8_t* uploaded, uint32_t* uploadedLength);
  bool SendFrame(uint32_t id, const uint8_t* data, uint8_t dlc);
  uint16_t SendNmt(uint8_t command, uint8_t node);
  // The next frame on the slot's response identifier, read by this thread itself whenever it can take
  // the receive role; false at the deadline or when stopping. `now`: the clock when the deadline was
  // set, negative when that reading is no longer current.
  bool AwaitResponse(TSdoSlot& slot, TTransferClaim& claim, double deadline, double now, TCanFrame& response);
  void Run();
  // Library thread, holding the role: 1 = frames handled, 0 = none within timeoutMs, -1 = closed.
  int ReceiveAndDispatch(double timeoutMs);
  // Routes one frame; true when it may have given the library thread work (queues, events).
  bool Dispatch(const TCanFrame& frame);
  void WakeWorker();
  void OnErrorFrame(const TCanFrame& frame);
  void OnHeartbeat(uint8_t node, const TCanFrame& frame);
  void CheckHeartbeats();
  void RunCallbacks();
  // Queue helpers (QueueLock held).
  void PushEventLocked(const TEventItem& e);
  template <class T>
  void PushBoundedLocked(std::deque<T>& queue, const T& item, size_t limit, bool& overrunFlag,
                         uint8_t queueId);

  std::unique_ptr<ICanChannel> Channel;
  TCanMasterConfig Config;
  std::atomic<double> SdoTimeoutMs;
  std::array<std::unique_ptr<TSdoSlot>, 128> Sdo;

  std::mutex StartLock;
  std::thread Worker;
  std::atomic<bool> Running{false};
  std::atomic<bool> Stopping{false};
  std::atomic<std::thread::id> WorkerId{};
  std::atomic<bool> BusOff{false};

  // The receive role and the SDO mailboxes (TSdoSlot::Active, Responses) are guarded by RoleLock.
  std::mutex RoleLock;
  std::condition_variable RoleChanged;  // waiting transfers: an answer came, the role is free, stop
  std::condition_variable WorkerWake;   // library thread: a transfer's reader queued work, stop
  bool Receiving = false;               // some thread holds the receive role
  int RoleWaiters = 0;                  // transfers blocked on RoleChanged
  int CallerTransfers = 0;              // transfers pending on threads other than the library thread
  uint64_t CallerTransfersEnded = 0;
  bool WorkQueued = false;

  mutable std::mutex QueueLock;
  VX_CALLBACK Callbacks[4] = {nullptr, nullptr, nullptr, nullptr};
  std::deque<TPdoItem> Pdos;
  std::deque<TEmergencyItem> Emergencies;
  std::deque<TEventItem> Events;
  size_t Syncs = 0;
  bool PdoOverrun = false, EmergencyOverrun = false, EventOverrun = false;
  std::map<uint32_t, TPdoKey> PdoMap;  // COB identifier -> what it carries
  std::array<TNodeInfo, 128> Nodes{};
};
