#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "can/channel/can_frame.h"
#include "can/rig/rig_calibration_memory.h"
#include "can/rig/rig_object_dictionary.h"
#include "can/rig/rig_sdo_server.h"

// A frame a node sends, and after how many real milliseconds (0 = at once).
struct TRigEmitted {
  TCanFrame Frame;
  double DelayMs = 0.0;
};
using TRigOutput = std::vector<TRigEmitted>;

enum class TRigNmtState : uint8_t { Stopped = 4, Operational = 5, PreOperational = 127 };

// The fixed key that restarts a module when written to 0x5FFF/1 (the ASCII letters "load", as
// CANopen's own restore signature). The option's modules use the same number.
constexpr uint32_t kRigModuleResetKey = 0x64616F6C;

// What every module of the option has on the bus: identity, boot state, stored errors and their
// emergency descriptions, the calibration memory, PDO communication objects, NMT and node guarding.
// A module class adds its own parameter table in Populate(). Not thread-safe: the rig serialises.
class TRigNode {
 public:
  TRigNode(uint8_t nodeId, std::string moduleName);
  virtual ~TRigNode() = default;
  TRigNode(const TRigNode&) = delete;
  TRigNode& operator=(const TRigNode&) = delete;

  uint8_t NodeId() const { return Id; }
  const std::string& ModuleName() const { return Name; }
  TRigNmtState NmtState() const { return State; }
  TRigObjectDictionary& Dictionary() { return Od; }
  TRigCalibrationMemory& CalibrationMemory() { return Srom; }

  // Power on (also a reset): every object back to its power-on value, pre-operational, boot-up sent.
  void PowerOn(TRigOutput& out);
  // One frame from the bus; the node's answers are appended to `out`.
  void HandleFrame(const TCanFrame& frame, TRigOutput& out);

  // Emergencies: stores the error entry {code, description number, 5 parameter bytes} for 0x2008 and
  // sends the emergency message (when not stopped). Code 0xFF00 is what the option reacts to.
  void RaiseEmergency(uint8_t description, const std::array<uint8_t, 5>& params, TRigOutput& out,
                      uint16_t errorCode = 0xFF00);
  // 1-based number of the first description beginning with `tag` ("{8,1}"), 0 when none does.
  uint8_t DescriptionNumber(std::string_view tag) const;
  size_t StoredErrors() const { return Errors.size(); }

  // Sends transmit PDO `pdo` (1-based) with `data` when operational and the PDO is valid; a
  // synchronous transmission type holds it until the next SYNC. false when nothing was queued/sent.
  bool TransmitPdo(int pdo, const std::vector<uint8_t>& data, TRigOutput& out);
  // Called by the rig's serving loop after every frame and at least every 10 ms of real time: a node
  // sends here what it sends on its own (streamed process data). The default sends nothing.
  virtual void Tick(TRigOutput& out) { (void)out; }
  // Data of the last receive PDO `pdo` (1-based) that arrived, empty when none.
  std::vector<uint8_t> LastReceivedPdo(int pdo) const;

  // Fault injection (kept across resets: they describe the test, not the module).
  void SetSilent(bool silent) { Silent = silent; }
  void SetResponseDelay(double ms) { DelayMs = ms; }
  void InjectAbort(int index, int sub, uint32_t code) { Sdo.InjectAbort(index, sub, code); }
  void ClearFaults();
  // A fault of the module's own (for instance the oven's "sensor-open"): false when the module has no
  // fault of that name. Kept across resets and undone by ClearFaults, like the others.
  virtual bool InjectFault(std::string_view name, TRigOutput& out) {
    (void)name;
    (void)out;
    return false;
  }

  // The most stored error entries; older ones are dropped when more arrive, like a module's ring.
  static constexpr size_t kMaxStoredErrors = 32;

 protected:
  // Undoes the faults of InjectFault (called by ClearFaults).
  virtual void ClearOwnFaults() {}
  // Adds the module's own objects (its parameter table); called by PowerOn after the common ones.
  virtual void Populate() = 0;
  // Module objects that describe the node, set by the subclass before PowerOn.
  struct TIdentity {
    std::string DeviceName, HardwareVersion, SoftwareVersion;
    bool WideText = false;  // identity as 16-bit characters instead of 8-bit ones
    uint32_t DeviceType = 0;
    int TransmitPdos = 4, ReceivePdos = 1;
  };
  TIdentity Identity;
  std::vector<std::string> Descriptions;  // description k is Descriptions[k - 1]

  // Helpers for a module's table: adds a read-write object with a power-on value.
  void Param(uint16_t index, uint8_t sub, TRigType type, double value, std::string name);
  void TextParam(uint16_t index, uint8_t sub, TRigType type, size_t maxLen, std::string value,
                 std::string name);

 private:
  void PopulateCommon();
  void PopulatePdoObjects();
  void HandleNmt(const TCanFrame& frame, TRigOutput& out);
  void HandleSdo(const TCanFrame& frame, TRigOutput& out);
  void HandleSync(TRigOutput& out);
  void BootUp(TRigOutput& out);
  void Emit(TRigOutput& out, uint32_t id, const uint8_t* data, uint8_t dlc, bool answer);

  uint8_t Id;
  std::string Name;
  TRigObjectDictionary Od;
  TRigSdoServer Sdo{Od};
  TRigCalibrationMemory Srom;
  TRigNmtState State = TRigNmtState::PreOperational;
  std::deque<std::array<uint8_t, 8>> Errors;
  std::vector<std::vector<uint8_t>> PendingSyncPdo;  // per transmit PDO, empty = nothing held
  std::vector<std::vector<uint8_t>> ReceivedPdo;
  bool ResetRequested = false;
  uint8_t GuardToggle = 0;
  bool Silent = false;
  double DelayMs = 0.0;
};
