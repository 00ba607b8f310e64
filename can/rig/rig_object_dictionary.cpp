/*
 * Keeps a simulated node's objects in a map ordered by index and then subindex, each holding its
 * value as the little-endian bytes that cross the bus. Add creates an object with a zeroed value.
 * The node's own setters and getters skip access rules and hooks. Upload, CheckDownload and
 * Download check existence, access and length, run the object's OnRead or OnWrite hook, and return
 * 0 or an abort code. RigEncodeNumber and RigDecodeNumber convert numbers to and from bytes,
 * saturating instead of wrapping.
 */
#include "can/rig/rig_object_dictionary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

size_t RigTypeSize(TRigType type) {
  switch (type) {
    case TRigType::Bool:
    case TRigType::U8:
    case TRigType::I8:
      return 1;
    case TRigType::U16:
    case TRigType::I16:
      return 2;
    case TRigType::U32:
    case TRigType::I32:
    case TRigType::R32:
      return 4;
    case TRigType::R64:
      return 8;
    case TRigType::String:
    case TRigType::Domain:
      return 0;
  }
  return 0;
}

const char* RigTypeName(TRigType type) {
  switch (type) {
    case TRigType::Bool:
      return "bool";
    case TRigType::U8:
      return "u8";
    case TRigType::U16:
      return "u16";
    case TRigType::U32:
      return "u32";
    case TRigType::I8:
      return "i8";
    case TRigType::I16:
      return "i16";
    case TRigType::I32:
      return "i32";
    case TRigType::R32:
      return "r32";
    case TRigType::R64:
      return "r64";
    case TRigType::String:
      return "string";
    case TRigType::Domain:
      return "domain";
  }
  return "?";
}

namespace {

template <typename T>
std::vector<uint8_t> Le(T value) {
  std::vector<uint8_t> out(sizeof(T));
  std::memcpy(out.data(), &value, sizeof(T));  // x86 and ARM targets of this project are little-endian
  return out;
}

// Copies up to sizeof(T) bytes into a zeroed value, so a short vector fills only the low bytes:
// U16 from {0x34} gives 52, and an empty vector gives 0.
template <typename T>
T FromLe(const std::vector<uint8_t>& bytes) {
  T value{};
  if (!bytes.empty()) std::memcpy(&value, bytes.data(), std::min(sizeof(T), bytes.size()));
  return value;
}

// Saturating conversion: a simulated node never wraps a value it cannot hold.
template <typename T>
T Clamp(double value) {
  // NaN becomes 0; otherwise the value is rounded half away from zero and then pinned to the
  // type's range, so for uint8_t 2.5 gives 3, 300.4 gives 255 and -3.6 gives 0.
  if (std::isnan(value)) return T{0};
  const double v = std::round(value);
  if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

}  // namespace

std::vector<uint8_t> RigEncodeNumber(TRigType type, double value) {
  switch (type) {
    case TRigType::Bool:
      // Any nonzero value, negative or NaN included, encodes as the single byte 255.
      return {static_cast<uint8_t>(value != 0.0 ? 255 : 0)};
    case TRigType::U8:
      return Le(Clamp<uint8_t>(value));
    case TRigType::U16:
      return Le(Clamp<uint16_t>(value));
    case TRigType::U32:
      return Le(Clamp<uint32_t>(value));
    case TRigType::I8:
      return Le(Clamp<int8_t>(value));
    case TRigType::I16:
      return Le(Clamp<int16_t>(value));
    case TRigType::I32:
      return Le(Clamp<int32_t>(value));
    case TRigType::R32:
      // Reals are only narrowed to float, without clamping; String and Domain have no numeric
      // encoding and give an empty vector.
      return Le(static_cast<float>(value));
    case TRigType::R64:
      return Le(value);
    case TRigType::String:
    case TRigType::Domain:
      break;
  }
  return {};
}

double RigDecodeNumber(TRigType type, const std::vector<uint8_t>& bytes) {
  switch (type) {
    case TRigType::Bool:
      return !bytes.empty() && bytes[0] != 0 ? 1.0 : 0.0;
    case TRigType::U8:
      return FromLe<uint8_t>(bytes);
    case TRigType::U16:
      return FromLe<uint16_t>(bytes);
    case TRigType::U32:
      return FromLe<uint32_t>(bytes);
    case TRigType::I8:
      return FromLe<int8_t>(bytes);
    case TRigType::I16:
      return FromLe<int16_t>(bytes);
    case TRigType::I32:
      return FromLe<int32_t>(bytes);
    case TRigType::R32:
      return FromLe<float>(bytes);
    case TRigType::R64:
      return FromLe<double>(bytes);
    case TRigType::String:
    case TRigType::Domain:
      break;
  }
  return 0.0;
}

// Builds the whole object first and then assigns it into the map slot, so adding an existing index
// and subindex replaces its type and value and drops its hooks. Fixed types get MaxLen equal to
// their size and a zero value of that size; String and Domain keep the given maxLen and start
// empty.
TRigObject& TRigObjectDictionary::Add(uint16_t index, uint8_t sub, TRigType type, TRigAccess access,
                                      std::string name, size_t maxLen) {
  TRigObject object;
  object.Index = index;
  object.Sub = sub;
  object.Type = type;
  object.Access = access;
  object.Name = std::move(name);
  const size_t size = RigTypeSize(type);
  object.MaxLen = size > 0 ? size : maxLen;
  object.Value.assign(size, 0);
  TRigObject& slot = Objects[Key(index, sub)];
  slot = std::move(object);
  return slot;
}

TRigObject* TRigObjectDictionary::Find(uint16_t index, uint8_t sub) {
  const auto it = Objects.find(Key(index, sub));
  return it == Objects.end() ? nullptr : &it->second;
}

const TRigObject* TRigObjectDictionary::Find(uint16_t index, uint8_t sub) const {
  const auto it = Objects.find(Key(index, sub));
  return it == Objects.end() ? nullptr : &it->second;
}

bool TRigObjectDictionary::HasIndex(uint16_t index) const {
  // Keys sort by index first, so the first key at or above (index, 0) belongs to this index
  // exactly when some subindex of it exists: for index 0x2000 the search starts at key 0x200000
  // and may land on 0x200003 or on the next index.
  const auto it = Objects.lower_bound(Key(index, 0));
  return it != Objects.end() && it->second.Index == index;
}

void TRigObjectDictionary::SetNumber(uint16_t index, uint8_t sub, double value) {
  // Only fixed-size objects take numbers; a String or Domain object is left unchanged, like a
  // missing one.
  if (TRigObject* object = Find(index, sub); object && RigTypeSize(object->Type) > 0) {
    object->Value = RigEncodeNumber(object->Type, value);
  }
}

void TRigObjectDictionary::SetText(uint16_t index, uint8_t sub, const std::string& text) {
  SetBytes(index, sub, std::vector<uint8_t>(text.begin(), text.end()));
}

void TRigObjectDictionary::SetBytes(uint16_t index, uint8_t sub, std::vector<uint8_t> bytes) {
  if (TRigObject* object = Find(index, sub)) object->Value = std::move(bytes);
}

double TRigObjectDictionary::GetNumber(uint16_t index, uint8_t sub) const {
  const TRigObject* object = Find(index, sub);
  return object ? RigDecodeNumber(object->Type, object->Value) : 0.0;
}

std::vector<uint8_t> TRigObjectDictionary::GetBytes(uint16_t index, uint8_t sub) const {
  const TRigObject* object = Find(index, sub);
  return object ? object->Value : std::vector<uint8_t>{};
}

uint32_t TRigObjectDictionary::Upload(uint16_t index, uint8_t sub, std::vector<uint8_t>& data) {
  TRigObject* object = Find(index, sub);
  // A missing object is told apart from a missing subindex of an existing index, and the two get
  // different abort codes.
  if (!object) return HasIndex(index) ? rig_abort::kNoSubindex : rig_abort::kNoObject;
  if (object->Access == TRigAccess::WriteOnly) return rig_abort::kWriteOnly;
  // The hook runs after the access check and may change Value before it is copied out; a nonzero
  // return aborts with that code and hands out nothing.
  if (object->OnRead) {
    if (const uint32_t abort = object->OnRead(*object); abort != 0) return abort;
  }
  data = object->Value;
  return 0;
}

uint32_t TRigObjectDictionary::CheckDownload(uint16_t index, uint8_t sub, size_t size) const {
  const TRigObject* object = Find(index, sub);
  if (!object) return HasIndex(index) ? rig_abort::kNoSubindex : rig_abort::kNoObject;
  if (object->Access == TRigAccess::ReadOnly) return rig_abort::kReadOnly;
  // Fixed types need exactly their size, so 3 bytes sent to a U32 are too low and 5 are too high;
  // variable types take anything from 0 to MaxLen bytes.
  const size_t fixed = RigTypeSize(object->Type);
  if (fixed > 0) {
    if (size > fixed) return rig_abort::kLengthTooHigh;
    if (size < fixed) return rig_abort::kLengthTooLow;
  } else if (size > object->MaxLen) {
    return rig_abort::kLengthTooHigh;
  }
  return 0;
}

uint32_t TRigObjectDictionary::Download(uint16_t index, uint8_t sub, const std::vector<uint8_t>& data) {
  if (const uint32_t abort = CheckDownload(index, sub, data.size()); abort != 0) return abort;
  TRigObject& object = *Find(index, sub);
  if (object.OnWrite) {
    const uint32_t result = object.OnWrite(object, data);
    // kRigWriteHandled means the hook applied the data itself, so Value is left as the hook made
    // it; any other nonzero result is passed on as the abort code.
    if (result == kRigWriteHandled) return 0;
    if (result != 0) return result;
  }
  object.Value = data;
  return 0;
}
