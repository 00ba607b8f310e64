#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "orvx/option_abi.h"
#include "platform_model.h"

// The bench host's automation object: the menus and sequence-command classes the option registers,
// and the host's platform calls, answered from the platform model (which also keeps the host's
// sequence state and holdoff).
struct TMenuEntry {
  int32_t Id;
  std::string Caption;
};

struct TClassEntry {
  int32_t HMeasure;
  std::string Keyword;
  std::string Group;
  int32_t Kind;
  int32_t DefaultSeqCmd = 0;
};

class THostObject {
 public:
  explicit THostObject(TPlatformModel& platform);
  const OrvxHostObject& Table() const { return Table_; }

  std::vector<TMenuEntry> Menus() const;
  std::vector<TClassEntry> Classes() const;
  // The class registered under a keyword (upper-cased compare); null when none.
  bool FindClass(const std::string& keyword, TClassEntry& out) const;

  bool Holding() const;
  void SetSequenceRunning(bool running);
  bool SequenceRunning() const;
  // The platform's temperature source as the option set it: 1 while the option (its oven) is it.
  int32_t TempSource() const;
  // The mode of the option's last temperature-limits request (-1: none yet). The oven asks for its own
  // limits when it starts and gives the platform's back when it stops, so this says whether the
  // platform's temperature is the oven's now.
  int32_t TempLimitsMode() const;
  TPlatformModel& Platform() { return Platform_; }
  // On ZNTA the platform controller runs the host's sequences: GetMacroState then reports none and
  // the option learns of the sequence from the controller ("SEQSTAT?") and holds it there.
  void SetControllerSequences(bool controller) { ControllerSequences_ = controller; }

  // The calls the option made (all but the platform reads), one line each.
  std::vector<std::string> CallLog() const;

 private:
  static THostObject& Self(void* ctx) { return *static_cast<THostObject*>(ctx); }
  void Log(const std::string& line);

  TPlatformModel& Platform_;
  std::atomic<bool> ControllerSequences_{false};
  OrvxHostObject Table_{};
  mutable std::mutex Lock_;
  std::vector<TMenuEntry> Menus_;
  std::vector<TClassEntry> Classes_;
  int32_t NextMenuId_ = 1001;
  int32_t NextMeasure_ = 101;
  int32_t TempSource_ = 0;
  int32_t TempLimitsMode_ = -1;
  // The latest calls only: a long soak or install loop must not grow the host's memory.
  static constexpr size_t kMaxCalls = 1000;
  void LogLocked(const std::string& line);  // Lock_ held
  std::deque<std::string> Calls_;

  friend struct THostCallbacks;
};
