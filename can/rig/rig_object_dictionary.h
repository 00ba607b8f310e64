#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The object dictionary of one simulated CANopen node: every object the node answers for, keyed by
// index and subindex, with its CANopen type, its access and its current value as the bytes that
// cross the bus (little-endian, as CANopen sends them).

enum class TRigType : uint8_t { Bool, U8, U16, U32, I8, I16, I32, R32, R64, String, Domain };
enum class TRigAccess : uint8_t { ReadOnly, WriteOnly, ReadWrite };

// Transfer size of a fixed-size type in bytes; 0 for String and Domain (variable length).
size_t RigTypeSize(TRigType type);
// "u8", "r32", "string" … as the diagnostic tools spell the types.
const char* RigTypeName(TRigType type);

// SDO abort codes (CiA 301) that the simulated nodes answer with.
namespace rig_abort {
constexpr uint32_t kToggleBit = 0x05030000;
constexpr uint32_t kTimeOut = 0x05040000;
constexpr uint32_t kCommandSpecifier = 0x05040001;
constexpr uint32_t kWriteOnly = 0x06010001;
constexpr uint32_t kReadOnly = 0x06010002;
constexpr uint32_t kNoObject = 0x06020000;
constexpr uint32_t kLengthMismatch = 0x06070010;
constexpr uint32_t kLengthTooHigh = 0x06070012;
constexpr uint32_t kLengthTooLow = 0x06070013;
constexpr uint32_t kNoSubindex = 0x06090011;
constexpr uint32_t kInvalidValue = 0x06090030;
constexpr uint32_t kGeneral = 0x08000000;
constexpr uint32_t kDeviceState = 0x08000022;
constexpr uint32_t kNoData = 0x08000024;
}  // namespace rig_abort

struct TRigObject;
// Runs before an upload; may refresh Value. Returns 0 or an abort code.
using TRigReadHook = std::function<uint32_t(TRigObject& object)>;
// Runs when a download has passed the access and length checks, before the value is stored. Returns
// 0 to store `data`, kHandled to accept without storing (the hook applied it itself), or an abort code.
using TRigWriteHook = std::function<uint32_t(TRigObject& object, const std::vector<uint8_t>& data)>;
constexpr uint32_t kRigWriteHandled = 1;

struct TRigObject {
  uint16_t Index = 0;
  uint8_t Sub = 0;
  TRigType Type = TRigType::U8;
  TRigAccess Access = TRigAccess::ReadWrite;
  size_t MaxLen = 0;  // String and Domain: most bytes a download may bring
  std::string Name;
  std::vector<uint8_t> Value;
  TRigReadHook OnRead;
  TRigWriteHook OnWrite;
};

class TRigObjectDictionary {
 public:
  // Adds (or replaces) an object with a zero value of its type. maxLen only matters for String and
  // Domain (default 255, the most one transfer of the option's library carries).
  TRigObject& Add(uint16_t index, uint8_t sub, TRigType type, TRigAccess access, std::string name,
                  size_t maxLen = 255);
  void Clear() { Objects.clear(); }

  TRigObject* Find(uint16_t index, uint8_t sub);
  const TRigObject* Find(uint16_t index, uint8_t sub) const;
  bool HasIndex(uint16_t index) const;
  const std::map<uint32_t, TRigObject>& All() const { return Objects; }

  // The node's own access (no access check, no hooks). Numbers are converted to the object's type
  // (reals rounded for integer types); a missing object is ignored (setters) or reads as 0 / empty.
  void SetNumber(uint16_t index, uint8_t sub, double value);
  void SetText(uint16_t index, uint8_t sub, const std::string& text);
  void SetBytes(uint16_t index, uint8_t sub, std::vector<uint8_t> bytes);
  double GetNumber(uint16_t index, uint8_t sub) const;
  std::vector<uint8_t> GetBytes(uint16_t index, uint8_t sub) const;

  // What an SDO client may do: an upload fills `data`; both return 0 or an abort code.
  uint32_t Upload(uint16_t index, uint8_t sub, std::vector<uint8_t>& data);
  uint32_t Download(uint16_t index, uint8_t sub, const std::vector<uint8_t>& data);
  // The checks of Download without storing anything: lets a segmented download be refused up front.
  uint32_t CheckDownload(uint16_t index, uint8_t sub, size_t size) const;

 private:
  static uint32_t Key(uint16_t index, uint8_t sub) { return (uint32_t{index} << 8) | sub; }
  std::map<uint32_t, TRigObject> Objects;
};

// Number <-> bytes of a fixed-size type (little-endian). Used by the dictionary and the tools.
std::vector<uint8_t> RigEncodeNumber(TRigType type, double value);
double RigDecodeNumber(TRigType type, const std::vector<uint8_t>& bytes);
