#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Process-wide state of the option object. Exactly one option exists per process, so its state is
// global; every other subsystem reads it. Fields shared with worker threads are atomic.

enum : int32_t { kPlatformUnknown = 0, kPlatformZnta = 1, kPlatformCalvon = 2, kPlatformGlacio = 3 };

// SimulationMask bits.
enum : int32_t {
  kSimSystem = 0x01,
  kSimCan = 0x02,
  kSimOrvx = 0x04,
  kSimMotor = 0x08,
  kSimOven = 0x10,
  kSimTcm = 0x20,
  kSimAll = 0x3F
};

// Sequence-command class indexes 1..7.
enum : int32_t {
  kClassAC = 1,
  kClassDC = 2,
  kClassDatafile = 3,
  kClassComment = 4,
  kClassLocate = 5,
  kClassHysField = 6,
  kClassHysTempr = 7,
  kClassCount = 7
};

struct TOptionGlobals {
  std::atomic<int32_t> PlatformKind{kPlatformUnknown};
  std::atomic<int32_t> NimbVariant{0};
  std::string ProductName = "ORVX II";
  std::string ProductKey = "ORVXII";
  std::string AppHeaderLine;
  std::string AboutMenuCaption;
  std::string OptionTitle;
  int32_t OptionHandle = 0;
  int64_t HostWindow = 0;
  std::atomic<int32_t> OptionState{-1};
  std::atomic<int32_t> OnlineState{1};
  std::array<std::string, 3> OnlineStateMessages;  // [1], [2] used
  std::atomic<int32_t> SimulationMask{0};
  bool DebuggerPresent = false;
  std::array<int32_t, kClassCount + 1> MeasureHandles{};  // [1..7], 0 = not registered
  std::array<std::string, kClassCount + 1> CommandKeywords;
  std::array<int32_t, kClassCount + 1> DefaultSeqCmds{};
  bool ValidationFailed = false;
  std::atomic<bool> SetTempPending{false};
  // Registry values read at install (machine key).
  int32_t ShowInstallDialog = 0;
  int32_t EnableMhMtDialogs = 0;
  // When set, used instead of the process's executable name to tell the platform (tests).
  std::string HostNameOverride;

  bool IsNimb() const { return NimbVariant.load() > 0; }
  void Reset();
};

extern TOptionGlobals gOption;
