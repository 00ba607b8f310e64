/*
 * Keeps up to kMaxBoards shared masters in a fixed array under one mutex, and a handle is the slot
 * index plus one. Open builds the master outside the lock and places it in the first free slot,
 * and Find hands out a shared reference. Release empties the slot before stopping the master, so
 * calls already in flight keep their master alive.
 */
#include "can/master/board_table.h"

uint16_t TBoardTable::Open(const TCanLibraryConfig& config, const TRigStarter& startRig, uint16_t* handle,
                           std::string* error) {
  if (handle == nullptr) return VX_ERR_ARGUMENT;
  // With StartRig the channel must begin with "virtual:" and the starter must succeed for the rest
  // of it, so "virtual:orvx" passes "orvx".
  if (config.StartRig) {
    const std::string prefix = "virtual:";
    if (config.Channel.rfind(prefix, 0) != 0 || !startRig ||
        !startRig(config.Channel.substr(prefix.size()))) {
      if (error) *error = "the simulated modules cannot be started on " + config.Channel;
      return VX_ERR_HANDLE;
    }
  }
  auto channel = OpenCanChannel(config.Channel, error);
  if (!channel) return VX_ERR_HANDLE;
  TCanMasterConfig masterConfig;
  masterConfig.SdoTimeoutMs = config.SdoTimeoutMs;
  auto master = std::make_shared<TCanMaster>(std::move(channel), masterConfig);
  std::lock_guard lk(Lock);
  for (uint16_t i = 0; i < kMaxBoards; ++i) {
    if (!Boards[i]) {
      // Slot 0 gives handle 1, so handle 0 never names a board.
      Boards[i] = std::move(master);
      *handle = static_cast<uint16_t>(i + 1);
      return VX_OK;
    }
  }
  // Every slot is taken, so the master built above, which was never started, is destroyed on
  // return.
  if (error) *error = "too many open boards";
  return VX_ERR_NO_RESOURCES;
}

bool TBoardTable::AnyOpen() const {
  std::lock_guard lk(Lock);
  for (const auto& board : Boards) {
    if (board) return true;
  }
  return false;
}

std::shared_ptr<TCanMaster> TBoardTable::Find(uint16_t handle) const {
  if (handle < 1 || handle > kMaxBoards) return nullptr;
  std::lock_guard lk(Lock);
  return Boards[handle - 1];
}

uint16_t TBoardTable::Release(uint16_t handle) {
  std::shared_ptr<TCanMaster> master;
  {
    std::lock_guard lk(Lock);
    if (handle < 1 || handle > kMaxBoards || !Boards[handle - 1]) return VX_ERR_HANDLE;
    // A master cannot stop itself from its own thread, so the board stays in the table.
    if (Boards[handle - 1]->OnLibraryThread()) return VX_ERR_THREAD;
    master = std::move(Boards[handle - 1]);
  }
  // Calls still running on other threads hold their own reference; the last one frees the board.
  return master->Stop();
}

TBoardTable& TBoardTable::Instance() {
  static TBoardTable table;
  return table;
}
