/*
 * Serves a module's calibration memories over dictionary objects whose read and write hooks share
 * one selection, one item cursor and one busy countdown. Selecting a memory arms the countdown and
 * rewinds the cursor. Until the countdown has run out, reads of the status give busy and item
 * reads give device-state aborts. After that, a client steps the cursor with writes, then reads
 * the name, the type and the value of the item under it.
 */
#include "can/rig/rig_calibration_memory.h"

namespace {

constexpr uint16_t kControl = 0x2050;
constexpr uint16_t kItem = 0x2051;
constexpr uint16_t kValue = 0x2052;
constexpr uint16_t kPastEnd = 0xFFFF;

// Turns a type code into the dictionary type of its value subindex. Code 10, the raw characters,
// falls to Domain.
TRigType ValueType(uint8_t code) {
  switch (code) {
    case 1:
      return TRigType::I8;
    case 2:
      return TRigType::I16;
    case 3:
      return TRigType::I32;
    case 4:
      return TRigType::U8;
    case 5:
      return TRigType::U16;
    case 6:
      return TRigType::U32;
    case 7:
      return TRigType::R32;
    case 8:
      return TRigType::R64;
    case 9:
      return TRigType::String;
    default:
      return TRigType::Domain;
  }
}

}  // namespace

// Type 9 marks a zero-ended text, read back through 0x2052/9.
TRigSromItem SromText(std::string name, std::string text) {
  TRigSromItem item;
  item.Name = std::move(name);
  item.Type = 9;
  item.Text = std::move(text);
  return item;
}

TRigSromItem SromNumber(std::string name, uint8_t type, double value) {
  TRigSromItem item;
  item.Name = std::move(name);
  item.Type = type;
  item.Number = value;
  return item;
}

// Clears the selection, the cursor and any busy reads left, but keeps the stored memories.
void TRigCalibrationMemory::Reset() {
  BusyReads = 0;
  SelectedMemory = -1;
  Item = 0;
}

const std::vector<TRigSromItem>* TRigCalibrationMemory::Selected() const {
  // Returns null with no memory selected or while busy reads remain, so item access during a load
  // aborts.
  if (SelectedMemory < 0 || BusyReads > 0) return nullptr;
  const auto it = Memories.find(static_cast<uint8_t>(SelectedMemory));
  return it == Memories.end() ? nullptr : &it->second;
}

const TRigSromItem* TRigCalibrationMemory::Current() const {
  const auto* items = Selected();
  return items && Item < items->size() ? &(*items)[Item] : nullptr;
}

void TRigCalibrationMemory::Attach(TRigObjectDictionary& od) {
  // While the module loads a memory it refuses the status read with "present device state", which
  // the option's library reports as busy.
  od.Add(kControl, 1, TRigType::U8, TRigAccess::ReadOnly, "calibration memory status").OnRead =
      [this](TRigObject& o) {
        // Each refused status read uses up one busy count. With the default of 1, the first read
        // after a select aborts and the second returns 0.
        if (BusyReads > 0) {
          --BusyReads;
          return rig_abort::kDeviceState;
        }
        o.Value = {0};
        return uint32_t{0};
      };
  od.Add(kControl, 2, TRigType::U8, TRigAccess::ReadWrite, "calibration memory select").OnWrite =
      [this](TRigObject&, const std::vector<uint8_t>& data) {
        // An unknown memory number aborts and leaves the earlier selection and cursor as they
        // were.
        if (Memories.count(data[0]) == 0) return rig_abort::kInvalidValue;
        SelectedMemory = data[0];
        BusyReads = BusyReadsAfterSelect;
        Item = 0;
        // Returning 0 here lets the dictionary store the written byte, unlike the item cursor
        // below.
        return uint32_t{0};  // stored: reads back the selection
      };
  od.Add(kControl, 3, TRigType::U8, TRigAccess::ReadOnly, "calibration memory not ready").OnRead =
      [this](TRigObject& o) {
        // This read also counts down. With one busy read, it first reports 1 and then 0, so a
        // client may poll either status object.
        o.Value = {static_cast<uint8_t>(SelectedMemory >= 0 && BusyReads == 0 ? 0 : 1)};
        if (BusyReads > 0) --BusyReads;
        return uint32_t{0};
      };
  TRigObject& cursor = od.Add(kItem, 1, TRigType::U16, TRigAccess::ReadWrite, "calibration item");
  cursor.OnWrite = [this](TRigObject&, const std::vector<uint8_t>& data) {
    const auto* items = Selected();
    if (!items) return rig_abort::kDeviceState;
    // The written u16 in little-endian order: 0 rewinds, 1 steps, and any other value aborts.
    const unsigned step = data[0] | (data[1] << 8);
    if (step == 0) {
      Item = 0;
    } else if (step == 1) {
      // The cursor stops at the item count, one past the last item. It never wraps, so stepping
      // there stays past the end.
      if (Item < items->size()) ++Item;
    } else {
      return rig_abort::kInvalidValue;
    }
    return kRigWriteHandled;
  };
  cursor.OnRead = [this](TRigObject& o) {
    const auto* items = Selected();
    if (!items) return rig_abort::kDeviceState;
    // Past the end the cursor reads 0xFFFF, which tells a client the list is over.
    o.Value = RigEncodeNumber(TRigType::U16, Item < items->size() ? static_cast<double>(Item) : kPastEnd);
    return uint32_t{0};
  };
  od.Add(kItem, 2, TRigType::String, TRigAccess::ReadOnly, "calibration item name").OnRead =
      [this](TRigObject& o) {
        const TRigSromItem* item = Current();
        // With a memory ready but the cursor past its end, the read gives no-data. Without a ready
        // memory it gives device-state.
        if (!item) return Selected() ? rig_abort::kNoData : rig_abort::kDeviceState;
        o.Value.assign(item->Name.begin(), item->Name.end());
        o.Value.push_back(0);
        return uint32_t{0};
      };
  od.Add(kItem, 3, TRigType::U8, TRigAccess::ReadOnly, "calibration item type").OnRead =
      [this](TRigObject& o) {
        const TRigSromItem* item = Current();
        if (!item) return Selected() ? rig_abort::kNoData : rig_abort::kDeviceState;
        o.Value = {item->Type};
        return uint32_t{0};
      };
  // Adds one value subindex per type code 1..10, so each item's value is read at the subindex
  // equal to its type.
  for (uint8_t type = 1; type <= 10; ++type) {
    const TRigType valueType = ValueType(type);
    od.Add(kValue, type, valueType, TRigAccess::ReadOnly, "calibration item value").OnRead =
        [this, type, valueType](TRigObject& o) {
          const TRigSromItem* item = Current();
          if (!item) return Selected() ? rig_abort::kNoData : rig_abort::kDeviceState;
          // For example, an r32 item (type 7) read at 0x2052/4 aborts with no-subindex and is only
          // read at 0x2052/7.
          if (item->Type != type) return rig_abort::kNoSubindex;
          if (type <= 8) {
            o.Value = RigEncodeNumber(valueType, item->Number);
          } else {
            o.Value.assign(item->Text.begin(), item->Text.end());
            // Type 9 gets a terminating zero byte; type 10 is sent as its raw characters only.
            if (type == 9) o.Value.push_back(0);
          }
          return uint32_t{0};
        };
  }
}
