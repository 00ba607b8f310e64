#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "orvx/option_abi.h"

// The bench host's automation object: the menus and sequence-command classes the option registers,
// the host's sequence state and holdoff, and the platform the option reads and drives.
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
  THostObject();
  const OrvxHostObject& Table() const { return Table_; }

  std::vector<TMenuEntry> Menus() const;
  std::vector<TClassEntry> Classes() const;
  // The class registered under a keyword (upper-cased compare); null when none.
  bool FindClass(const std::string& keyword, TClassEntry& out) const;

  bool Holding() const;
  void SetSequenceRunning(bool running);
  bool SequenceRunning() const;

  // Every call the option made, one line each, for the trace file and tests.
  std::vector<std::string> CallLog() const;

 private:
  static THostObject& Self(void* ctx) { return *static_cast<THostObject*>(ctx); }
  void Log(const std::string& line);

  OrvxHostObject Table_{};
  mutable std::mutex Lock_;
  std::vector<TMenuEntry> Menus_;
  std::vector<TClassEntry> Classes_;
  int32_t NextMenuId_ = 1001;
  int32_t NextMeasure_ = 101;
  bool Hold_ = false;
  bool SequenceRunning_ = false;
  int32_t TempSource_ = 0;
  std::vector<std::string> Calls_;

  friend struct THostCallbacks;
};
