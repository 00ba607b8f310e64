/*
 * Gives each module a copy of its class's parameter table and typed parameter access built on
 * BusReadSdo and BusWriteSdo. SendSDO and ReadSDO first go through gBus.SimValues, stop there when
 * the module is simulated, and otherwise call TypedWrite or TypedRead. Those look the parameter
 * up, encode or decode it by its SDO type and scale, trace it, and report failures through
 * TCAN::ErrorStatus. Block types go only through ReadBlock and SendBlock, and ReadRecord and
 * ReadText wrap ReadBlock; BlockTransferCheck gates them all. Results are 0, kBusNotOpen, 3 for a
 * parameter that cannot be used that way, or the library status.
 */
#include "bus/module.h"

#include <algorithm>
#include <limits>

#include "bus/bus_state.h"
#include "bus/can_link.h"
#include "common/number_format.h"
#include "files/trace.h"
#include "option/option_globals.h"
#include "platform/can/can_library.h"

namespace {

constexpr int32_t kNotInTable = 3;

bool IsBlockType(int32_t type) {
  return type == kSdoDomain || type == kSdoBytes255;
}

const char* Label(const std::array<const char*, kSdoTypeCount>& labels, int32_t type) {
  return type >= 0 && type < kSdoTypeCount ? labels[static_cast<size_t>(type)] : nullptr;
}

bool NodeOk(int32_t node) {
  return node >= 0 && node <= 255;
}

// Rounds, then clamps: 3e10 gives INT32_MAX and -3e10 gives INT32_MIN.
int32_t SaturateToInt32(double v) {
  const int64_t r = RoundToInt64(v);
  return static_cast<int32_t>(
      std::clamp<int64_t>(r, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

TModule::TModule(const TModuleClass& cls)
    : ModuleName(cls.ModuleName), simtype(cls.SimType), tracetype(cls.TraceType), Class(cls) {
  // Rows are copied up to and including the first row numbered -1, but no more than
  // kMaxSdoTableRows.
  const size_t rows = std::min(cls.Table.size(), kMaxSdoTableRows);
  for (size_t i = 0; i < rows; ++i) {
    sdoList.push_back(cls.Table[i]);
    if (cls.Table[i].Number == -1) break;
  }
  EmergencyDescription.emplace_back();
}

TModule::~TModule() = default;

bool TModule::IsSimulated() const {
  // A module whose simtype is 0 is not simulated, whatever the mask holds.
  return simtype != 0 && (gOption.SimulationMask.load() & simtype) != 0;
}

const TSdoEntry* TModule::FindParameter(int32_t param) const {
  return FindSdoEntry(sdoList, param);
}

int32_t TModule::GetSimState(int32_t param, double& value) const {
  // A parameter outside the store reads 0.0 and is ignored on write; both still return 0.
  value = param >= 0 && param < TBusGlobals::kSimValueCount
              ? gBus.SimValues[static_cast<size_t>(param)].load()
              : 0.0;
  return 0;
}

int32_t TModule::SetSimState(int32_t iParam, double dValue) {
  if (iParam >= 0 && iParam < TBusGlobals::kSimValueCount)
    gBus.SimValues[static_cast<size_t>(iParam)] = dValue;
  return 0;
}

int32_t TModule::SendSDO(int32_t param, double value) {
  if (!BusOpen()) return kBusNotOpen;
  // The value is stored before the bus write, so a later simulated read returns the last value
  // sent.
  SetSimState(param, value);
  if (IsSimulated()) return 0;
  return TypedWrite(param, value);
}

int32_t TModule::SendSDO(int32_t param, int32_t value) {
  return SendSDO(param, static_cast<double>(value));
}

int32_t TModule::ReadSDO(int32_t param, double& value) {
  if (!BusOpen()) return kBusNotOpen;
  // The value is preset from the store; a simulated module returns that value with status 0.
  GetSimState(param, value);
  if (IsSimulated()) return 0;
  return TypedRead(param, value);
}

int32_t TModule::ReadSDO(int32_t param, int32_t& value) {
  double d = 0.0;
  const int32_t status = ReadSDO(param, d);
  // The int value is left untouched only when the bus is closed; other failures leave it 0,
  // because TypedRead zeroes it.
  if (status != kBusNotOpen) value = SaturateToInt32(d);
  return status;
}

void TModule::ModuleErrorStatus(int32_t LevelNumber, const std::string& text) const {
  TCAN::ErrorStatus(LevelNumber, text);
}

int32_t TModule::TypedWrite(int32_t param, double value) {
  if (!BusOpen()) return kBusNotOpen;
  if (IsSimulated()) return 0;
  const TSdoEntry* e = FindParameter(param);
  // Block types are refused here; they go through SendBlock.
  if (e == nullptr || IsBlockType(e->Type) || !NodeOk(nodeId)) return kNotInTable;
  const int32_t length = SdoTypeLength(e->Type);
  std::string trace = Format("SdoWr:  %d %.4x %d %d ", nodeId, e->Index, e->SubIndex, length);
  const char* label = Label(Class.Labels->Write, e->Type);
  // Types at or past kSdoBytes8, or without a label or a length, are reported as an error-level
  // status.
  if (label == nullptr || length == 0 || e->Type >= kSdoBytes8) {
    ModuleErrorStatus(2, Format("Invalid CAN data type %d ", e->Type) + trace);
    return kNotInTable;
  }
  uint8_t buffer[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::string shown;
  if (e->Type == kSdoBool) {
    // A boolean goes out as 255 for any non-zero value, else 0.
    buffer[0] = value != 0.0 ? 255 : 0;
    shown = std::to_string(buffer[0]);
  } else if (e->Type == kSdoReal32) {
    // The scale factor multiplies on write and divides on read, so a round trip returns the
    // caller's value.
    const float f = static_cast<float>(value * SdoScaleFactor(e->ScaleOrLength));
    PutReal32(buffer, f);
    shown = FormatReal32(f);
  } else {
    // Integers go out as the low bytes of the rounded value, two's complement.
    const int64_t v = RoundToInt64(value);
    const auto bits = static_cast<uint64_t>(v);
    // -2 for a 2-byte type is sent as FE FF.
    for (int32_t i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>((bits >> (8 * i)) & 0xFF);
    shown = std::to_string(v);
  }
  trace += label + shown;
  Trace(tracetype, trace);
  uint32_t abortCode = 0;
  const uint16_t status =
      BusWriteSdo(static_cast<uint8_t>(nodeId), static_cast<uint16_t>(e->Index),
                  static_cast<uint8_t>(e->SubIndex), static_cast<uint32_t>(length), buffer, abortCode);
  // Failures are reported at level -2, which ErrorStatus prefixes as a warning.
  if (status != VX_OK) ModuleErrorStatus(-2, Format("SDO Write %d ", status) + trace);
  return status;
}

int32_t TModule::TypedRead(int32_t param, double& value) {
  if (!BusOpen()) return kBusNotOpen;
  if (IsSimulated()) return 0;
  const TSdoEntry* e = FindParameter(param);
  if (e == nullptr || IsBlockType(e->Type) || !NodeOk(nodeId)) {
    value = 0.0;
    return kNotInTable;
  }
  std::array<uint8_t, VX_SDO_MAX_DATA> buffer{};
  uint32_t received = 0;
  uint32_t abortCode = 0;
  uint16_t status = BusReadSdo(static_cast<uint8_t>(nodeId), static_cast<uint16_t>(e->Index),
                               static_cast<uint8_t>(e->SubIndex), received, buffer.data(), abortCode);
  const int32_t length = SdoTypeLength(e->Type);
  // An answer beyond the buffer, or too short for its type, never reaches the caller as a number.
  if (status == VX_OK && (received > VX_SDO_MAX_DATA || static_cast<int64_t>(received) < length))
    status = VX_ERR_PROTOCOL;
  // The trace shows the received length, capped at the buffer size.
  const uint32_t shownLength = std::min<uint32_t>(received, VX_SDO_MAX_DATA);
  std::string trace = Format("SdoRd:  %d %.4x %d %d ", nodeId, e->Index, e->SubIndex, shownLength);
  // Zeroed before the status check, so every failure from here returns 0.
  value = 0.0;
  if (status != VX_OK) {
    ModuleErrorStatus(-2, Format("SDO Read %d %x ", status, abortCode) + trace);
    return status;
  }
  const char* label = Label(Class.Labels->Read, e->Type);
  if (label == nullptr || length == 0 || e->Type >= kSdoBytes8) {
    ModuleErrorStatus(2, Format("Invalid CAN data type %d ", e->Type) + trace);
    return kNotInTable;
  }
  const uint8_t* p = buffer.data();
  std::string shown;
  switch (e->Type) {
    case kSdoBool:
      value = p[0] != 0 ? 1.0 : 0.0;
      break;
    case kSdoInt8:
      // Signed types reinterpret the raw bits: byte 0xFF gives -1 for kSdoInt8 and 255 for
      // kSdoUInt8.
      value = static_cast<int8_t>(p[0]);
      break;
    case kSdoInt16:
      value = static_cast<int16_t>(GetU16(p));
      break;
    case kSdoInt32:
      value = static_cast<int32_t>(GetU32(p));
      break;
    case kSdoUInt8:
      value = p[0];
      break;
    case kSdoUInt16:
      value = GetU16(p);
      break;
    case kSdoUInt32:
      value = GetU32(p);
      break;
    case kSdoReal32: {
      const float raw = GetReal32(p);
      value = static_cast<double>(raw) / SdoScaleFactor(e->ScaleOrLength);
      shown = FormatReal32(raw);
      break;
    }
    default:
      break;
  }
  // Reals are traced as their raw unscaled value; every other type as the decoded number.
  if (shown.empty()) shown = FormatG(value);
  Trace(tracetype, trace + label + shown);
  return 0;
}

// entry is non-null only when a transfer should follow. A simulated module returns 0 with a null
// entry, so callers do nothing and report success. The write label is required for reads as well.
int32_t TModule::BlockTransferCheck(int32_t param, const TSdoEntry*& entry) const {
  entry = nullptr;
  if (!BusOpen()) return kBusNotOpen;
  if (IsSimulated()) return 0;
  entry = FindParameter(param);
  if (entry == nullptr || !IsBlockType(entry->Type) || !NodeOk(nodeId) ||
      Label(Class.Labels->Write, entry->Type) == nullptr) {
    entry = nullptr;
    return kNotInTable;
  }
  return 0;
}

int32_t TModule::ReadBlock(int32_t param, std::vector<uint8_t>& block) {
  block.clear();
  const TSdoEntry* e = nullptr;
  if (const int32_t gate = BlockTransferCheck(param, e); e == nullptr) return gate;
  std::array<uint8_t, VX_SDO_MAX_DATA> buffer{};
  uint32_t received = 0;
  uint32_t abortCode = 0;
  uint16_t status = BusReadSdo(static_cast<uint8_t>(nodeId), static_cast<uint16_t>(e->Index),
                               static_cast<uint8_t>(e->SubIndex), received, buffer.data(), abortCode);
  if (status == VX_OK && received > VX_SDO_MAX_DATA) status = VX_ERR_PROTOCOL;
  const uint32_t shownLength = std::min<uint32_t>(received, VX_SDO_MAX_DATA);
  const std::string trace = Format("SdoRd:  %d %.4x %d %d ", nodeId, e->Index, e->SubIndex, shownLength);
  if (status != VX_OK) {
    ModuleErrorStatus(-2, Format("SDO Read %d %x ", status, abortCode) + trace);
    return status;
  }
  // Exactly the received bytes are kept; an empty answer gives an empty block.
  block.assign(buffer.begin(), buffer.begin() + received);
  const char* label = Label(Class.Labels->Read, e->Type);
  Trace(tracetype, trace + (label ? label : ""));
  return 0;
}

int32_t TModule::ReadRecord(int32_t param, std::span<uint8_t> out) {
  std::fill(out.begin(), out.end(), uint8_t{0});
  std::vector<uint8_t> block;
  const int32_t status = ReadBlock(param, block);
  // On failure, simulation or a closed bus, out stays zeroed and the status passes through
  // unchecked.
  if (status != 0 || IsSimulated() || !BusOpen()) return status;
  // A shorter answer fails with a protocol error; a longer one is cut to out.size().
  if (block.size() < out.size()) {
    ModuleErrorStatus(-2, Format("SDO Read %d: %d of %d bytes for parameter %d", VX_ERR_PROTOCOL,
                                 block.size(), out.size(), param));
    return VX_ERR_PROTOCOL;
  }
  std::copy_n(block.begin(), out.size(), out.begin());
  return 0;
}

int32_t TModule::ReadText(int32_t param, std::string& text) {
  std::vector<uint8_t> block;
  const int32_t status = ReadBlock(param, block);
  // The text is built even after a failure, from the empty block.
  text = BlockText(block.data(), block.size());
  return status;
}

int32_t TModule::SendBlock(int32_t param, std::span<const uint8_t> block) {
  const TSdoEntry* e = nullptr;
  if (const int32_t gate = BlockTransferCheck(param, e); e == nullptr) return gate;
  size_t length = 0;
  // A domain sends the table's fixed length, clamped to 0..255: ScaleOrLength 16 with a 4-byte
  // block sends those 4 bytes and 12 zeros. The 255-byte type sends the block's own length and
  // refuses more than 255.
  if (e->Type == kSdoDomain) {
    length = static_cast<size_t>(std::clamp(e->ScaleOrLength, 0, static_cast<int32_t>(VX_SDO_MAX_DATA)));
  } else {
    if (block.size() > VX_SDO_MAX_DATA) return VX_ERR_ARGUMENT;
    length = block.size();
  }
  std::array<uint8_t, VX_SDO_MAX_DATA> buffer{};
  std::copy_n(block.begin(), std::min(length, block.size()), buffer.begin());
  const std::string trace = Format("SdoWr:  %d %.4x %d %d ", nodeId, e->Index, e->SubIndex, length) +
                            Label(Class.Labels->Write, e->Type);
  Trace(tracetype, trace);
  uint32_t abortCode = 0;
  const uint16_t status =
      BusWriteSdo(static_cast<uint8_t>(nodeId), static_cast<uint16_t>(e->Index),
                  static_cast<uint8_t>(e->SubIndex), static_cast<uint32_t>(length), buffer.data(), abortCode);
  if (status != VX_OK) ModuleErrorStatus(-2, Format("SDO Write %d ", status) + trace);
  return status;
}
