#pragma once
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "can/master/can_config.h"
#include "can/master/can_master.h"

// The library's open boards by 16-bit handle (1..kMaxBoards). The exported VX_* functions look a
// handle up here and call its master outside the table's lock.
class TBoardTable {
 public:
  static constexpr uint16_t kMaxBoards = 8;
  using TRigStarter = std::function<bool(const std::string& busName)>;

  // Opens a board on config.Channel. With config.StartRig, the channel must be virtual and
  // startRig (when given) is run for its bus first; a rig that cannot start fails the open.
  uint16_t Open(const TCanLibraryConfig& config, const TRigStarter& startRig, uint16_t* handle,
                std::string* error = nullptr);
  std::shared_ptr<TCanMaster> Find(uint16_t handle) const;
  // Stops and forgets the board; VX_ERR_THREAD from the board's own thread (a callback).
  uint16_t Release(uint16_t handle);
  // Some board is open.
  bool AnyOpen() const;

  // The one table of the loaded library.
  static TBoardTable& Instance();

 private:
  mutable std::mutex Lock;
  std::array<std::shared_ptr<TCanMaster>, kMaxBoards> Boards{};
};
