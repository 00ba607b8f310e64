#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "can/rig/rig_object_dictionary.h"

// One item of a module's calibration memory as the maker stores it: a name ("HEADER:SERIAL_NUMBER"),
// a type code (1 i8, 2 i16, 3 i32, 4 u8, 5 u16, 6 u32, 7 r32, 8 r64, 9 zero-ended text, 10 raw
// characters) and its value (Number for 1..8, Text for 9 and 10).
struct TRigSromItem {
  std::string Name;
  uint8_t Type = 9;
  double Number = 0.0;
  std::string Text;
};

TRigSromItem SromText(std::string name, std::string text);
TRigSromItem SromNumber(std::string name, uint8_t type, double value);

// The calibration-memory protocol of a module on objects 0x2050..0x2052:
//   0x2050/2 (u8, write)  selects memory n and starts loading it;
//   0x2050/1 (u8, read)   0; refused with abort 0x08000022 (busy) while the module loads the memory;
//   0x2050/3 (u8, read)   first byte 0 once the memory is ready;
//   0x2051/1 (u16)        write 0 = first item, 1 = next item; reads the item number, 0xFFFF past the end;
//   0x2051/2 (string)     the item's name;   0x2051/3 (u8) its type code;
//   0x2052/t              the item's value, read with the subindex equal to its type code.
class TRigCalibrationMemory {
 public:
  void SetMemory(uint8_t number, std::vector<TRigSromItem> items) { Memories[number] = std::move(items); }
  // How many status reads report "busy" after a selection (lets tests exercise the client's wait).
  void SetBusyReads(int reads) { BusyReadsAfterSelect = reads; }
  // Adds the protocol's objects to the dictionary (the hooks refer to this object, which must
  // outlive the dictionary's use).
  void Attach(TRigObjectDictionary& dictionary);
  void Reset();

 private:
  const std::vector<TRigSromItem>* Selected() const;
  const TRigSromItem* Current() const;

  std::map<uint8_t, std::vector<TRigSromItem>> Memories;
  int BusyReadsAfterSelect = 1;
  int BusyReads = 0;
  int SelectedMemory = -1;
  size_t Item = 0;
};
