// The two lists every module stores about itself: its emergency descriptions and its calibration
// memory. Both are read with raw transfers.
#include <array>

#include "bus/can_link.h"
#include "bus/module.h"
#include "common/clock.h"
#include "common/number_format.h"
#include "common/wait.h"
#include "option/option_globals.h"
#include "platform/can/can_library.h"

namespace {

constexpr int32_t kEmcyObject = 0x2004;
constexpr int32_t kSromControl = 0x2050;  // 1 status, 2 memory number, 3 memory busy (0 = ready)
constexpr int32_t kSromItem =
    0x2051;  // 1 item cursor (0 first, 1 next; reads 255 at the end), 2 name, 3 type
constexpr int32_t kSromValue = 0x2052;  // subindex = the item's type
constexpr int32_t kBusy = VX_BUSY;
// The load's own failures (broken answers, time-outs, unknown item types, an endless list).
constexpr int32_t kLoadFailed = 1;

struct TRead {
  int32_t Status = 0;
  int32_t Len = 0;
  std::array<uint8_t, VX_SDO_MAX_DATA> Data{};
};

TRead Read(int32_t node, int32_t index, int32_t sub) {
  TRead r;
  r.Status = TCAN::ReadSDO(node, index, sub, r.Len, r.Data.data(), VX_SDO_MAX_DATA);
  return r;
}

int32_t WriteValue(int32_t node, int32_t index, int32_t sub, uint32_t value, int32_t length) {
  uint8_t bytes[4];
  PutU32(bytes, value);
  return TCAN::WriteSDO(node, index, sub, length, bytes, VX_SDO_MAX_DATA);
}

bool Stopping() {
  return gOption.OptionState.load() == -1;
}

// Bytes an item value of a type needs (0: any length).
int32_t ItemLength(int32_t type) {
  switch (type) {
    case 1:
    case 4:
      return 1;
    case 2:
    case 5:
      return 2;
    case 3:
    case 6:
    case 7:
      return 4;
    case 8:
      return 8;
    default:
      return 0;
  }
}

// An item value as text by its type; false for a value too short for its type.
bool ItemValueText(int32_t type, const TRead& r, std::string& text) {
  const uint8_t* p = r.Data.data();
  const int32_t need = ItemLength(type);
  if (r.Len < need) return false;
  switch (type) {
    case 1:
      text = std::to_string(static_cast<int8_t>(p[0]));
      return true;
    case 2:
      text = std::to_string(static_cast<int16_t>(GetU16(p)));
      return true;
    case 3:
      text = std::to_string(static_cast<int32_t>(GetU32(p)));
      return true;
    case 4:
      text = std::to_string(p[0]);
      return true;
    case 5:
      text = std::to_string(GetU16(p));
      return true;
    case 6:
      text = std::to_string(GetU32(p));
      return true;
    case 7:
      text = FormatReal32(GetReal32(p));
      return true;
    case 8:
      text = FormatG(GetReal64(p));
      return true;
    case 9:
      text = BlockText(p, static_cast<size_t>(r.Len));
      return true;
    case 10:
      text.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(r.Len));
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t TModule::LoadEmcyDescription(int32_t NodeNo, std::vector<std::string>& EmergencyList) {
  EmergencyList.assign(1, std::string());
  const TRead count = Read(NodeNo, kEmcyObject, 0);
  if (count.Status != 0 || count.Len < 1) return 0;
  const int32_t n = count.Data[0];
  for (int32_t k = 1; k <= n; ++k) {
    std::string entry = "{0,0} No description available";
    const TRead r = Read(NodeNo, kEmcyObject, k);
    if (r.Status == 0 && r.Len > 0) entry = TrimmedBlockText(r.Data.data(), static_cast<size_t>(r.Len));
    EmergencyList.push_back(std::move(entry));
    PumpMessages();
  }
  return 0;
}

int32_t TModule::FindEmcyDescription(const std::string& tag) const {
  for (size_t k = 1; k < EmergencyDescription.size(); ++k)
    if (EmergencyDescription[k].starts_with(tag)) return static_cast<int32_t>(k);
  return 0;
}

int32_t TModule::LoadSromData(int32_t NodeNo, int32_t SromNo, std::vector<std::string>& SromData) {
  SromData.clear();
  int32_t status = WriteValue(NodeNo, kSromControl, 2, static_cast<uint32_t>(SromNo), 1);

  // A wait ends at its deadline only after the module was asked a few times: a caller that was held
  // up (a long message pump, a loaded machine) must not give up on a module it never asked again.
  auto waitOver = [](double deadline, int32_t polls) {
    return Stopping() || (ElapsedMilliseconds() >= deadline && polls >= kSromMinPolls);
  };
  // The module may first answer "busy" while it switches memories.
  double deadline = ElapsedMilliseconds() + kSromWaitMs;
  for (int32_t polls = 0; status == kBusy; ++polls) {
    if (waitOver(deadline, polls)) return status;
    WaitMs(kSromPollStepMs);
    status = Read(NodeNo, kSromControl, 1).Status;
  }
  if (status != 0) return status;

  // Then the memory must report ready.
  deadline = ElapsedMilliseconds() + kSromWaitMs;
  for (int32_t polls = 1;; ++polls) {
    const TRead r = Read(NodeNo, kSromControl, 3);
    if (r.Status != 0) return r.Status;
    if (r.Len < 1) return kLoadFailed;
    if (r.Data[0] == 0) break;
    if (waitOver(deadline, polls)) return kLoadFailed;
    WaitMs(kSromPollStepMs);
  }

  status = WriteValue(NodeNo, kSromItem, 1, 0, 2);
  if (status != 0) return status;
  WaitMs(kSromFirstItemWaitMs);

  for (int32_t item = 0; item < kSromMaxItems; ++item) {
    if (Stopping()) return kLoadFailed;
    const TRead name = Read(NodeNo, kSromItem, 2);
    if (name.Status != 0) return name.Status;
    const TRead type = Read(NodeNo, kSromItem, 3);
    if (type.Status != 0) return type.Status;
    if (type.Len < 1) return kLoadFailed;
    const int32_t t = type.Data[0];
    if (t < 1 || t > 10) return kLoadFailed;
    const TRead value = Read(NodeNo, kSromValue, t);
    if (value.Status != 0) return value.Status;
    std::string text;
    if (!ItemValueText(t, value, text)) return kLoadFailed;
    SromData.push_back(TrimmedBlockText(name.Data.data(), static_cast<size_t>(name.Len)) + "=" + text);

    status = WriteValue(NodeNo, kSromItem, 1, 1, 2);
    if (status != 0) return status;
    const TRead cursor = Read(NodeNo, kSromItem, 1);
    if (cursor.Status != 0) return cursor.Status;
    if (cursor.Len < 1) return kLoadFailed;
    if (cursor.Data[0] == 255) return 0;
  }
  ModuleErrorStatus(
      -2, Format("Calibration memory %d of node %d has more than %d items", SromNo, NodeNo, kSromMaxItems));
  return kLoadFailed;
}
