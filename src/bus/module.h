#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bus/sdo_types.h"

// What tells one module class from another for the module base: constant data, one instance per class.
struct TModuleClass {
  const char* ModuleName = "";
  std::span<const TSdoEntry> Table;  // ends with kSdoTableEnd (or after 256 rows)
  int32_t SimType = 0;               // SimulationMask bit that simulates the module (0: never simulated)
  uint32_t TraceType = 0;            // trace category of its parameter traffic
  const TSdoLabels* Labels = &kBaseSdoLabels;
};

// The base of every hardware module: turns a parameter number and a plain number into a typed SDO
// transfer through the class's table, keeps a simulated value for every parameter, and reads the two
// lists a module stores about itself (emergency descriptions and calibration memory).
//
// Results: 0 success, 6 bus not open, 3 parameter not in the table (or a type the class does not
// convert), else the library's status (12 for an answer of the wrong length).
//
// Transfers may be made from any thread; a module object is created, initialised and freed on the UI
// thread while no other thread uses it.
class TModule {
 public:
  explicit TModule(const TModuleClass& cls);
  virtual ~TModule();
  TModule(const TModule&) = delete;
  TModule& operator=(const TModule&) = delete;

  std::string ModuleName;
  std::string DeviceName;
  std::string HardwareVersion = "unknown";
  std::string SoftwareVersion = "unknown";
  std::array<int32_t, 3> SoftwareVersionNumber{};
  int32_t FwVersion = 0;
  // Description k at index k; index 0 is a placeholder, so valid numbers are 1..size()-1.
  std::vector<std::string> EmergencyDescription;
  std::vector<TSdoEntry> sdoList;  // the class's table, copied at creation
  int32_t simtype = 0;
  uint32_t tracetype = 0;
  int32_t nodeId = 0;

  // Parameter transfers. A write stores the simulated value first (unless the bus is not open); a
  // simulated module then answers 0 without a transfer. A read starts from the simulated value and,
  // unless simulated, replaces it with the module's (0 on failure). The integer read rounds.
  virtual int32_t SendSDO(int32_t param, double value);
  virtual int32_t SendSDO(int32_t param, int32_t value);
  virtual int32_t ReadSDO(int32_t param, double& value);
  virtual int32_t ReadSDO(int32_t param, int32_t& value);

  // Block parameters (type 11, and type 12 in classes that convert it). A read hands back exactly the
  // received bytes; a write sends the row's length for type 11 (the block zero-padded or cut to it) and
  // the block's own length (at most 255) for type 12. Simulated: 0, no transfer, the read block empty.
  int32_t ReadBlock(int32_t param, std::vector<uint8_t>& block);
  int32_t SendBlock(int32_t param, std::span<const uint8_t> block);
  // A block parameter read into a record of fixed size: exactly out.size() bytes are copied; a module
  // that sends fewer has failed the read (12, `out` zeroed). Records are decoded from these bytes
  // field by field, little-endian.
  int32_t ReadRecord(int32_t param, std::span<uint8_t> out);
  // A block parameter as text: the characters up to the first 0 byte.
  int32_t ReadText(int32_t param, std::string& text);

  // The simulated value of a parameter (0 for numbers outside the shared array); always 0.
  int32_t GetSimState(int32_t param, double& value) const;
  int32_t SetSimState(int32_t iParam, double dValue);

  // The module is simulated: its SimulationMask bit is set.
  virtual bool IsSimulated() const;
  // The error poll may ask this module for its stored errors (the oven only once it answered).
  virtual bool IsAlive() const { return true; }

  // The typed transfers themselves (no simulated value is stored or read): 6, 0 when simulated, 3 when
  // not in the table (or a block parameter, which goes through the block calls), else the transfer's
  // status. Module classes use them for their "direct" writes.
  int32_t TypedWrite(int32_t param, double value);
  int32_t TypedRead(int32_t param, double& value);

  // The row of a parameter number in this module's table (null when absent).
  const TSdoEntry* FindParameter(int32_t param) const;

  // Emergency descriptions of a node (object 0x2004) into `EmergencyList` (placeholder at 0). A failed
  // count read leaves only the placeholder and still returns 0.
  int32_t LoadEmcyDescription(int32_t NodeNo, std::vector<std::string>& EmergencyList);
  // The description number whose text starts with `tag` (e.g. "{8,0}"), 0 when none does.
  int32_t FindEmcyDescription(const std::string& tag) const;
  // Calibration memory `SromNo` of a node as "name=value" lines. 0 when the list ended normally.
  int32_t LoadSromData(int32_t NodeNo, int32_t SromNo, std::vector<std::string>& SromData);

  // "CAN I/O Warning, " / "CAN I/O Error, " + text through ShowStatus (posted from worker threads).
  void ModuleErrorStatus(int32_t LevelNumber, const std::string& text) const;

 protected:
  const TModuleClass& Class;

 private:
  int32_t BlockTransferCheck(int32_t param, const TSdoEntry*& entry) const;
};

// Bounds of the calibration-memory protocol.
inline constexpr double kSromWaitMs = 10000.0;   // busy and memory-ready waits, each
inline constexpr double kSromPollStepMs = 20.0;  // pause between two polls of those waits
inline constexpr int32_t kSromMinPolls = 5;      // polls before a passed deadline ends a wait
inline constexpr double kSromFirstItemWaitMs = 1000.0;
inline constexpr int32_t kSromMaxItems = 1024;  // a list longer than this is taken as broken
