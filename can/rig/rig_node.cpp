/*
 * Gives every simulated module its common CANopen behaviour. PowerOn rebuilds the object
 * dictionary from scratch, first the common objects, then the PDO objects, then the module's own
 * through Populate. HandleFrame dispatches incoming frames by COB-ID to NMT, SYNC, node guarding,
 * SDO or receive-PDO handling. Every frame a node sends goes through Emit into the caller's
 * TRigOutput, which is also where the injected response delay is stamped. Silent and DelayMs live
 * outside the dictionary, so PowerOn does not touch them.
 */
#include "can/rig/rig_node.h"

#include <algorithm>

namespace {

constexpr uint32_t kNmtId = 0x000;
constexpr uint32_t kSyncId = 0x080;
constexpr uint32_t kEmergencyBase = 0x080;
constexpr uint32_t kSdoResponseBase = 0x580;
constexpr uint32_t kSdoRequestBase = 0x600;
constexpr uint32_t kErrorControlBase = 0x700;
// Top bit of a PDO COB-ID: the PDO is disabled. The low 11 bits are the CAN identifier.
constexpr uint32_t kCobInvalid = 0x80000000U;

constexpr uint8_t kNmtStart = 0x01;
constexpr uint8_t kNmtStop = 0x02;
constexpr uint8_t kNmtPreOperational = 0x80;
constexpr uint8_t kNmtResetNode = 0x81;
constexpr uint8_t kNmtResetCommunication = 0x82;

// Each byte becomes a little-endian 16-bit unit with a zero high byte, so "AB" gives 41 00 42 00.
// No terminator is added, and bytes above 0x7F are not decoded as UTF-8.
std::vector<uint8_t> Utf16(const std::string& text) {
  std::vector<uint8_t> out;
  for (const char c : text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

}  // namespace

TRigNode::TRigNode(uint8_t nodeId, std::string moduleName) : Id(nodeId), Name(std::move(moduleName)) {}

void TRigNode::Param(uint16_t index, uint8_t sub, TRigType type, double value, std::string name) {
  Od.Add(index, sub, type, TRigAccess::ReadWrite, std::move(name));
  Od.SetNumber(index, sub, value);
}

void TRigNode::TextParam(uint16_t index, uint8_t sub, TRigType type, size_t maxLen, std::string value,
                         std::string name) {
  Od.Add(index, sub, type, TRigAccess::ReadWrite, std::move(name), maxLen);
  Od.SetText(index, sub, value);
}

void TRigNode::PopulateCommon() {
  Od.Add(0x1000, 0, TRigType::U32, TRigAccess::ReadOnly, "device type");
  Od.SetNumber(0x1000, 0, Identity.DeviceType);
  // Computed on every read: 0x81 while any error entry is stored, 0 otherwise.
  Od.Add(0x1001, 0, TRigType::U8, TRigAccess::ReadOnly, "error register").OnRead = [this](TRigObject& o) {
    o.Value = {static_cast<uint8_t>(Errors.empty() ? 0 : 0x81)};  // generic + manufacturer-specific
    return uint32_t{0};
  };
  // These are pointers into Identity, so the subclass must have set the strings before PowerOn
  // calls this.
  const std::pair<uint16_t, const std::string*> texts[] = {{0x1008, &Identity.DeviceName},
                                                           {0x1009, &Identity.HardwareVersion},
                                                           {0x100A, &Identity.SoftwareVersion}};
  for (const auto& [index, text] : texts) {
    Od.Add(index, 0, TRigType::String, TRigAccess::ReadOnly,
           index == 0x1008   ? "device name"
           : index == 0x1009 ? "hardware version"
                             : "software version");
    Od.SetBytes(index, 0,
                Identity.WideText ? Utf16(*text) : std::vector<uint8_t>(text->begin(), text->end()));
  }
  Od.Add(0x1018, 0, TRigType::U8, TRigAccess::ReadOnly, "identity entries");
  Od.SetNumber(0x1018, 0, 1);
  Od.Add(0x1018, 1, TRigType::U32, TRigAccess::ReadOnly, "vendor id");

  Od.Add(0x2000, 0, TRigType::U8, TRigAccess::ReadOnly, "boot state");  // 0: the application runs
  // Errors holds at most kMaxStoredErrors entries, so the count always fits the U8.
  Od.Add(0x2003, 0, TRigType::U8, TRigAccess::ReadOnly, "stored errors").OnRead = [this](TRigObject& o) {
    o.Value = {static_cast<uint8_t>(Errors.size())};
    return uint32_t{0};
  };
  // Reading the oldest entry takes it off the list, so that a poll walks through the errors.
  Od.Add(0x2008, 0, TRigType::Domain, TRigAccess::ReadOnly, "oldest stored error").OnRead =
      [this](TRigObject& o) {
        if (Errors.empty()) return rig_abort::kNoData;
        o.Value.assign(Errors.front().begin(), Errors.front().end());
        Errors.pop_front();
        return uint32_t{0};
      };
  Od.Add(0x2004, 0, TRigType::U8, TRigAccess::ReadOnly, "emergency descriptions");
  Od.SetNumber(0x2004, 0, static_cast<double>(Descriptions.size()));
  // Subindices run from 1 to 254, so only the first 254 descriptions get an entry.
  for (size_t k = 0; k < Descriptions.size() && k < 254; ++k) {
    const auto sub = static_cast<uint8_t>(k + 1);
    Od.Add(0x2004, sub, TRigType::String, TRigAccess::ReadOnly, "emergency description");
    Od.SetText(0x2004, sub, Descriptions[k]);
  }
  Od.Add(0x5FFF, 1, TRigType::U32, TRigAccess::WriteOnly, "reset command").OnWrite =
      [this](TRigObject&, const std::vector<uint8_t>& data) {
        // Any value other than the key is refused. A matching write only sets the flag, which
        // HandleSdo acts on after the SDO confirmation has been emitted.
        if (RigDecodeNumber(TRigType::U32, data) != kRigModuleResetKey) return rig_abort::kInvalidValue;
        ResetRequested = true;  // after the confirmation has gone out
        return kRigWriteHandled;
      };
  Srom.Attach(Od);
}

void TRigNode::PopulatePdoObjects() {
  // Predefined connection set: transmit PDO n on 0x180 + 0x100 (n - 1) + node for n = 1..4, receive
  // PDO 1 on 0x200 + node; further PDOs start invalid. Transmission type 255: on event.
  for (int n = 0; n < Identity.TransmitPdos; ++n) {
    const auto index = static_cast<uint16_t>(0x1800 + n);
    Od.Add(index, 0, TRigType::U8, TRigAccess::ReadOnly, "transmit PDO entries");
    Od.SetNumber(index, 0, 2);
    Od.Add(index, 1, TRigType::U32, TRigAccess::ReadWrite, "transmit PDO COB-ID");
    // For node 5 and n = 1 this gives 0x285. PDOs from the fifth on start with the invalid bit
    // set.
    Od.SetNumber(index, 1, n < 4 ? 0x180 + 0x100 * n + Id : kCobInvalid);
    Od.Add(index, 2, TRigType::U8, TRigAccess::ReadWrite, "transmit PDO transmission type");
    Od.SetNumber(index, 2, 255);
  }
  for (int n = 0; n < Identity.ReceivePdos; ++n) {
    const auto index = static_cast<uint16_t>(0x1400 + n);
    Od.Add(index, 0, TRigType::U8, TRigAccess::ReadOnly, "receive PDO entries");
    Od.SetNumber(index, 0, 2);
    Od.Add(index, 1, TRigType::U32, TRigAccess::ReadWrite, "receive PDO COB-ID");
    Od.SetNumber(index, 1, n < 4 ? 0x200 + 0x100 * n + Id : kCobInvalid);
    Od.Add(index, 2, TRigType::U8, TRigAccess::ReadWrite, "receive PDO transmission type");
    Od.SetNumber(index, 2, 255);
  }
  // Held and received PDO data are dropped and resized to the current counts; reset communication
  // relies on this as well.
  PendingSyncPdo.assign(static_cast<size_t>(Identity.TransmitPdos), {});
  ReceivedPdo.assign(static_cast<size_t>(Identity.ReceivePdos), {});
}

// Order matters here: the dictionary is cleared before anything is added, the module's objects
// come after the common ones, and the boot-up frame goes out last.
void TRigNode::PowerOn(TRigOutput& out) {
  Od.Clear();
  Sdo.Reset();
  Srom.Reset();
  Errors.clear();
  ResetRequested = false;
  GuardToggle = 0;
  PopulateCommon();
  PopulatePdoObjects();
  Populate();
  BootUp(out);
}

void TRigNode::BootUp(TRigOutput& out) {
  // The boot-up message is state byte 0 on the heartbeat identifier. It is not an answer, so no
  // delay is applied.
  State = TRigNmtState::PreOperational;
  const uint8_t data[1] = {0};
  Emit(out, kErrorControlBase + Id, data, 1, false);
}

void TRigNode::ClearFaults() {
  Silent = false;
  DelayMs = 0.0;
  Sdo.ClearInjectedAborts();
  ClearOwnFaults();
}

// Only the first `dlc` bytes are copied into the frame. Answers carry the injected delay;
// spontaneous frames (boot-up, PDOs, emergencies) leave at once.
void TRigNode::Emit(TRigOutput& out, uint32_t id, const uint8_t* data, uint8_t dlc, bool answer) {
  TRigEmitted emitted;
  emitted.Frame.Id = id;
  emitted.Frame.Dlc = dlc;
  std::copy(data, data + dlc, emitted.Frame.Data.begin());
  emitted.DelayMs = answer ? DelayMs : 0.0;
  out.push_back(emitted);
}

void TRigNode::HandleFrame(const TCanFrame& frame, TRigOutput& out) {
  // A silent node ignores everything, NMT included. Error and extended frames are never served.
  if (Silent || frame.Error || frame.Extended) return;
  if (frame.Id == kNmtId) return HandleNmt(frame, out);
  if (frame.Id == kSyncId) return HandleSync(out);
  // The node answers a guarding RTR even when stopped. GuardToggle is reset only by PowerOn, so a
  // pre-operational node answers 0x7F, then 0xFF, then 0x7F again.
  if (frame.Id == kErrorControlBase + Id && frame.Rtr) {
    // Node guarding: the state with a toggling top bit.
    const uint8_t data[1] = {static_cast<uint8_t>(GuardToggle | static_cast<uint8_t>(State))};
    GuardToggle ^= 0x80;
    return Emit(out, kErrorControlBase + Id, data, 1, true);
  }
  if (frame.Id == kSdoRequestBase + Id && !frame.Rtr) return HandleSdo(frame, out);
  // Receive PDOs are taken only when operational. Every valid receive PDO whose COB-ID matches
  // stores the data, at most 8 bytes of it.
  if (State != TRigNmtState::Operational || frame.Rtr) return;
  for (size_t n = 0; n < ReceivedPdo.size(); ++n) {
    const auto cob = static_cast<uint32_t>(Od.GetNumber(static_cast<uint16_t>(0x1400 + n), 1));
    if ((cob & kCobInvalid) == 0 && (cob & 0x7FF) == frame.Id) {
      ReceivedPdo[n].assign(frame.Data.begin(), frame.Data.begin() + std::min<uint8_t>(frame.Dlc, 8));
    }
  }
}

void TRigNode::HandleNmt(const TCanFrame& frame, TRigOutput& out) {
  // Byte 1 addresses the node, where 0 means every node. Shorter frames and other node numbers are
  // ignored.
  if (frame.Dlc < 2 || (frame.Data[1] != 0 && frame.Data[1] != Id)) return;
  switch (frame.Data[0]) {
    case kNmtStart:
      State = TRigNmtState::Operational;
      break;
    case kNmtStop:
      State = TRigNmtState::Stopped;
      break;
    case kNmtPreOperational:
      State = TRigNmtState::PreOperational;
      break;
    case kNmtResetNode:
      PowerOn(out);
      break;
    // Only the SDO state and the PDO objects are rebuilt. Module parameters and stored errors keep
    // their values.
    case kNmtResetCommunication:
      Sdo.Reset();
      PopulatePdoObjects();
      BootUp(out);
      break;
    default:
      break;
  }
}

void TRigNode::HandleSdo(const TCanFrame& frame, TRigOutput& out) {
  if (State == TRigNmtState::Stopped) return;  // a stopped node serves only NMT and guarding
  std::array<uint8_t, 8> response{};
  // Handle decides whether an answer goes out, and the answer is always 8 bytes. The reset check
  // comes after Emit, so the confirmation is appended to `out` before the boot-up frame.
  if (Sdo.Handle(frame.Data.data(), frame.Dlc, response)) {
    Emit(out, kSdoResponseBase + Id, response.data(), 8, true);
  }
  if (ResetRequested) PowerOn(out);
}

void TRigNode::HandleSync(TRigOutput& out) {
  if (State != TRigNmtState::Operational) return;
  // Each held synchronous PDO goes out once, on its COB-ID at SYNC time, and is then emptied.
  for (size_t n = 0; n < PendingSyncPdo.size(); ++n) {
    if (PendingSyncPdo[n].empty()) continue;
    const auto cob = static_cast<uint32_t>(Od.GetNumber(static_cast<uint16_t>(0x1800 + n), 1));
    Emit(out, cob & 0x7FF, PendingSyncPdo[n].data(), static_cast<uint8_t>(PendingSyncPdo[n].size()), false);
    PendingSyncPdo[n].clear();
  }
}

// `pdo` is 1-based, and data must be 1 to 8 bytes. Transmission types 0..240 are held for SYNC,
// and a second call before the SYNC replaces the held data. Types 241..255 are sent at once.
bool TRigNode::TransmitPdo(int pdo, const std::vector<uint8_t>& data, TRigOutput& out) {
  if (pdo < 1 || static_cast<size_t>(pdo) > PendingSyncPdo.size() || data.empty() || data.size() > 8)
    return false;
  if (State != TRigNmtState::Operational || Silent) return false;  // a silent node sends nothing
  const auto index = static_cast<uint16_t>(0x1800 + pdo - 1);
  const auto cob = static_cast<uint32_t>(Od.GetNumber(index, 1));
  if (cob & kCobInvalid) return false;
  const auto type = static_cast<uint8_t>(Od.GetNumber(index, 2));
  if (type <= 240) {
    PendingSyncPdo[static_cast<size_t>(pdo - 1)] = data;  // synchronous: goes out with the next SYNC
    return true;
  }
  Emit(out, cob & 0x7FF, data.data(), static_cast<uint8_t>(data.size()), false);
  return true;
}

std::vector<uint8_t> TRigNode::LastReceivedPdo(int pdo) const {
  // Returns a copy of the data. It is empty for an out-of-range number or before anything has
  // arrived.
  if (pdo < 1 || static_cast<size_t>(pdo) > ReceivedPdo.size()) return {};
  return ReceivedPdo[static_cast<size_t>(pdo - 1)];
}

void TRigNode::RaiseEmergency(uint8_t description, const std::array<uint8_t, 5>& params, TRigOutput& out,
                              uint16_t errorCode) {
  // The entry layout is: code little-endian in bytes 0-1 (0xFF00 gives 00 FF), the description
  // number in byte 2, and the parameters in bytes 3-7. It is stored before the state check, so a
  // stopped or silent node still fills its list.
  std::array<uint8_t, 8> entry{};
  entry[0] = static_cast<uint8_t>(errorCode & 0xFF);
  entry[1] = static_cast<uint8_t>(errorCode >> 8);
  entry[2] = description;
  std::copy(params.begin(), params.end(), entry.begin() + 3);
  if (Errors.size() >= kMaxStoredErrors) Errors.pop_front();
  Errors.push_back(entry);
  if (State == TRigNmtState::Stopped || Silent) return;
  Emit(out, kEmergencyBase + Id, entry.data(), 8, false);
}

uint8_t TRigNode::DescriptionNumber(std::string_view tag) const {
  for (size_t k = 0; k < Descriptions.size() && k < 254; ++k) {
    // Prefix match on the description text; the first description that matches wins, and its
    // 1-based position is returned.
    if (std::string_view(Descriptions[k]).substr(0, tag.size()) == tag) return static_cast<uint8_t>(k + 1);
  }
  return 0;
}
