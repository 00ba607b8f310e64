#pragma once
#include <cstdint>

#include "can/rig/rig_object_dictionary.h"

// One row of a module's parameter table as the rig declares it: object, CANopen type, power-on value.
struct TRigParameterRow {
  uint16_t Index;
  uint8_t Sub;
  TRigType Type;
  double Value;
  const char* Name;
};

// Abbreviations that keep the tables readable.
namespace rig_types {
constexpr TRigType B8 = TRigType::Bool;
constexpr TRigType U8 = TRigType::U8;
constexpr TRigType U16 = TRigType::U16;
constexpr TRigType U32 = TRigType::U32;
constexpr TRigType I16 = TRigType::I16;
constexpr TRigType I32 = TRigType::I32;
constexpr TRigType R32 = TRigType::R32;
}  // namespace rig_types
